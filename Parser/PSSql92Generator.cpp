// SQL-92 text generator.
#include "Parser/PSSql92Generator.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

#include "Parser/PSArena.h"
#include "Parser/PSParseTreeSqlVisitor.h"
#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

namespace {

// Component name passed with the caller's line to every invalid-argument, invalid-operation and
// invalid-parse-tree error raised here, so an error names where the check failed.
const char* const SOURCE = "PSSql92Generator";

// Keyword and punctuation texts, built once.
struct Keywords {
    // Each text is built once as a simba_wstring, so callers append it without converting from a
    // literal on every use.
    const simba_wstring BLANK{u" "};
    const simba_wstring DOT{u"."};
    const simba_wstring COMMA{u","};
    const simba_wstring COMMA_BLANK{u", "};
    const simba_wstring LPAREN{u"("};
    const simba_wstring RPAREN{u")"};
    const simba_wstring LBRACE{u"{"};
    const simba_wstring RBRACE{u"}"};
    const simba_wstring STAR{u"*"};
    const simba_wstring DQUOTE{u"\""};
    const simba_wstring SQUOTE{u"'"};

    const simba_wstring SELECT{u"SELECT"};
    const simba_wstring TOP{u"TOP"};
    const simba_wstring LIMIT{u"LIMIT"};
    const simba_wstring PERCENT{u"PERCENT"};
    const simba_wstring FROM{u"FROM"};
    const simba_wstring WHERE{u"WHERE"};
    const simba_wstring GROUP_BY{u"GROUP BY"};
    const simba_wstring HAVING{u"HAVING"};
    const simba_wstring ORDER_BY{u"ORDER BY"};
    const simba_wstring CROSS_JOIN{u"CROSS JOIN"};
    const simba_wstring ON{u"ON"};
    const simba_wstring OJ{u"OJ"};
    const simba_wstring EXCEPT{u"EXCEPT"};
    const simba_wstring EXCEPT_ALL{u"EXCEPT ALL"};
    const simba_wstring UNION{u"UNION"};
    const simba_wstring UNION_ALL{u"UNION ALL"};

    const simba_wstring EQ{u"="};
    const simba_wstring NE{u"!="};
    const simba_wstring GT{u">"};
    const simba_wstring GE{u">="};
    const simba_wstring LT{u"<"};
    const simba_wstring LE{u"<="};
    const simba_wstring NOT{u"NOT"};
    const simba_wstring BETWEEN{u"BETWEEN"};
    const simba_wstring AND{u"AND"};
    const simba_wstring OR{u"OR"};
    const simba_wstring EXISTS{u"EXISTS"};
    const simba_wstring IN{u"IN"};
    const simba_wstring LIKE{u"LIKE"};
    const simba_wstring ESCAPE{u"ESCAPE"};
    const simba_wstring IS{u"IS"};
    const simba_wstring NULL_{u"NULL"};
    const simba_wstring NOT_NULL{u"NOT NULL"};

    const simba_wstring MINUS{u"-"};
    const simba_wstring PLUS{u"+"};
    const simba_wstring SLASH{u"/"};
    const simba_wstring AS{u"AS"};
    const simba_wstring CAST{u"CAST"};
    const simba_wstring CONVERT{u"CONVERT"};
    const simba_wstring EXTRACT{u"EXTRACT"};
    const simba_wstring COALESCE{u"COALESCE"};
    const simba_wstring NULLIF{u"NULLIF"};
    // CASE_WHEN and CASE already end in a blank, so GenerateIf and the CASE writers append the
    // next part directly after them.
    const simba_wstring CASE_WHEN{u"CASE WHEN "};
    const simba_wstring CASE{u"CASE "};
    const simba_wstring WHEN{u"WHEN"};
    const simba_wstring THEN{u"THEN"};
    const simba_wstring ELSE{u"ELSE"};
    const simba_wstring END{u"END"};
    const simba_wstring CALL{u"CALL"};
    // The return-value marker ends in a blank of its own; GenerateProcedureCall appends it only
    // when the call has a return-value child.
    const simba_wstring RETURN_VALUE{u"? = "};

    // DATE, TIME and TIMESTAMP end in a blank and INTERVAL ends in its opening quote, so each is
    // followed directly by the quoted value.
    const simba_wstring DATE{u"DATE "};
    const simba_wstring TIME{u"TIME "};
    const simba_wstring TIMESTAMP{u"TIMESTAMP "};
    const simba_wstring INTERVAL{u"INTERVAL '"};
    const simba_wstring TO{u"TO"};
    const simba_wstring YEAR{u"YEAR"};
    const simba_wstring MONTH{u"MONTH"};
    const simba_wstring DAY{u"DAY"};
    const simba_wstring HOUR{u"HOUR"};
    const simba_wstring MINUTE{u"MINUTE"};
    const simba_wstring SECOND{u"SECOND"};
};

// A function-local static: it is built on the first call, and the language runs that
// initialization only once even when first calls race; every later call returns the same object.
const Keywords& KW()
{
    static const Keywords keywords;
    return keywords;
}

// Built at load so that the texts exist before the first statement.
const Keywords& g_keywordsAtLoad = KW();

// An absent optional child (a null placeholder).
inline bool IsAbsent(const PSParseNode* in_node)
{
    // A missing child and a child whose data type is PS_DT_NULL both count as absent, so optional
    // clauses are skipped in either case.
    return (nullptr == in_node) || (PS_DT_NULL == in_node->GetDataType());
}

// Checks IsNonTerminalNode before the static_cast, so GetKind is only ever called on a real
// non-terminal; a null node or a terminal yields false.
inline bool IsNonTerminalOfKind(const PSParseNode* in_node, PSNonTerminalType in_kind)
{
    return (nullptr != in_node) && in_node->IsNonTerminalNode() &&
           (in_kind == static_cast<const PSNonTerminalParseNode*>(in_node)->GetKind());
}

// Throws an invalid-argument error that carries SOURCE and the caller's line when the node is
// null, a terminal, or a non-terminal of another kind.
inline void CheckKind(const PSParseNode* in_node, PSNonTerminalType in_kind, int in_line)
{
    if (!IsNonTerminalOfKind(in_node, in_kind)) { ThrowInvalidArgument(SOURCE, in_line); }
}

inline void CheckNotNull(const PSParseNode* in_node, int in_line)
{
    if (nullptr == in_node) { ThrowInvalidArgument(SOURCE, in_line); }
}

// Unlike ThrowInvalidArgument, this raises SEInvalidParseTreeException with two parameters, the
// component name and the line as text. It is used where a node's children have the wrong shape,
// such as BETWEEN bounds or function parameter counts.
[[noreturn]] void ThrowInvalidParseTree(int in_line)
{
    std::vector<simba_wstring> params;
    params.push_back(simba_wstring(SOURCE));
    params.push_back(simba_wstring::IntToString(in_line));
    throw SEInvalidParseTreeException(params);
}

// The null check turns a missing required child into an invalid-argument error instead of a null
// dereference in GetAsNonTerminalParseNode.
inline PSNonTerminalParseNode* AsNonTerminal(PSParseNode* in_node, int in_line)
{
    CheckNotNull(in_node, in_line);
    return in_node->GetAsNonTerminalParseNode();
}

// The statements that parse but are not written.
bool IsUnsupportedStatement(PSNonTerminalType in_kind)
{
    // DDL, DML, grant, revoke and set-catalog or set-schema statements. GenerateSqlStatement
    // throws FeatureNotSupported for them, and GenerateSubTree sends them there so they fail the
    // same way.
    switch (in_kind) {
    case PS_NT_ALTER_TABLE_STATEMENT:
    case PS_NT_CREATE_INDEX_STATEMENT:
    case PS_NT_CREATE_TABLE_STATEMENT:
    case PS_NT_CREATE_VIEW_STATEMENT:
    case PS_NT_DELETE_STATEMENT_SEARCHED:
    case PS_NT_DROP_INDEX_STATEMENT:
    case PS_NT_DROP_TABLE_STATEMENT:
    case PS_NT_DROP_VIEW_STATEMENT:
    case PS_NT_GRANT_STATEMENT:
    case PS_NT_INSERT_STATEMENT:
    case PS_NT_MERGE_STATEMENT:
    case PS_NT_REVOKE_STATEMENT:
    case PS_NT_SET_CATALOG:
    case PS_NT_SET_SCHEMA:
    case PS_NT_UPDATE_STATEMENT_SEARCHED: return true;
    default: return false;
    }
}

// How a chain operator writes itself around its two operands.
struct ChainOperator {
    // The link's text is open + left + separator + right + close. The views refer to string
    // literals, which live for the whole program.
    std::u16string_view open;
    std::u16string_view separator;
    std::u16string_view close;
    // Arithmetic: a concatenation operand keeps its grouping in parentheses.
    bool arithmetic;
};

// Returns null for a node that IsChainOperator rejects. Any chain operator not named in the switch
// maps to CONCAT_OP, which writes " + " with no parentheses, so a concatenation of a and b comes
// out as "a + b".
const ChainOperator* ChainOperatorOf(const PSParseNode* in_node)
{
    // Function-local statics, so the returned pointers stay valid for the program's lifetime and
    // callers may hold them.
    static const ChainOperator AND_OP{u"(", u" AND ", u")", false};
    static const ChainOperator OR_OP{u"(", u" OR ", u")", false};
    static const ChainOperator PLUS_OP{u"(", u" + ", u")", true};
    static const ChainOperator MINUS_OP{u"(", u" - ", u")", true};
    static const ChainOperator TIMES_OP{u"(", u" * ", u")", true};
    static const ChainOperator DIVIDE_OP{u"(", u" / ", u")", true};
    static const ChainOperator CONCAT_OP{u"", u" + ", u"", false};
    if (!IsChainOperator(in_node)) { return nullptr; }
    switch (in_node->GetNonTerminalType()) {
    case PS_NT_AND: return &AND_OP;
    case PS_NT_OR: return &OR_OP;
    case PS_NT_BINARY_PLUS_SIGN: return &PLUS_OP;
    case PS_NT_BINARY_MINUS_SIGN: return &MINUS_OP;
    case PS_NT_MULTIPLICATION_SIGN: return &TIMES_OP;
    case PS_NT_DIVISION_SIGN: return &DIVIDE_OP;
    default: return &CONCAT_OP;
    }
}

// The operators that read again as one left-deep chain without parentheses
// between them: the same number for those of one precedence, 0 for none.
int ChainGroupOf(const PSNonTerminalParseNode* in_node)
{
    // WriteChain drops a link's parentheses in flat mode only when both it and the link above it
    // have the same nonzero group. In (a - b) + c, minus and plus share group 3, so the left-deep
    // chain is written as a - b + c. Concatenation and all other kinds return 0 and are never
    // flattened.
    switch (in_node->GetNonTerminalType()) {
    case PS_NT_AND: return 1;
    case PS_NT_OR: return 2;
    case PS_NT_BINARY_PLUS_SIGN:
    case PS_NT_BINARY_MINUS_SIGN: return 3;
    case PS_NT_MULTIPLICATION_SIGN:
    case PS_NT_DIVISION_SIGN: return 4;
    default: return 0;
    }
}

// Appends in_text[in_from, in_end) with every occurrence of in_quote doubled.
void AppendDoubled(simba_wstring& io_out, const simba_wstring& in_text, std::size_t in_from, std::size_t in_end,
                   char16_t in_quote)
{
    // Traced with the text O'Hara, the range [0, 6) and the quote ', the output gains O''Hara. An
    // empty or inverted range appends nothing.
    const std::u16string& text = in_text.GetU16String();
    std::u16string& out = io_out.GetU16String();
    if (in_from >= in_end) { return; }
    // A text without the quote, the common case, in one copy.
    const char16_t* start = text.data() + in_from;
    // One scan of the range decides the path, and most texts take the single-copy branch without a
    // loop.
    if (std::char_traits<char16_t>::find(start, in_end - in_from, in_quote) == nullptr) {
        out.append(start, in_end - in_from);
        return;
    }
    // Runs without the quote in one copy each.
    std::size_t from = in_from;
    while (from < in_end) {
        // find searches the whole string, not only the range, so a quote found at or past in_end
        // is treated as the end of the range.
        std::size_t quote = text.find(in_quote, from);
        if (quote == std::u16string::npos || quote >= in_end) { quote = in_end; }
        out.append(text, from, quote - from);
        if (quote == in_end) { break; }
        out += in_quote;
        out += in_quote;
        from = quote + 1;
    }
}

// ASCII letters, the underscore and any code unit at or above 0x80 start a word, so every
// non-ASCII character, surrogate halves included, counts as a letter here.
inline bool IsWordStart(char16_t c)
{
    return ((c >= u'A') && (c <= u'Z')) || ((c >= u'a') && (c <= u'z')) || (c == u'_') || (c >= 0x80);
}

inline bool IsWordPart(char16_t c) { return IsWordStart(c) || ((c >= u'0') && (c <= u'9')); }

// True when the text could be written as a plain, unquoted word.
bool IsPlainWord(const simba_wstring& in_text)
{
    const std::u16string& text = in_text.GetU16String();
    if (text.empty() || !IsWordStart(text[0])) { return false; }
    for (char16_t c : text) {
        if (!IsWordPart(c)) { return false; }
    }
    return true;
}

// The operators of a left-deep chain from the top down the left operands
// (child in_leftPosition), while in_continues(left) holds; in_childCount(node)
// gives the children each link must have.
template<typename Continues, typename ChildCount>
std::vector<PSNonTerminalParseNode*> LeftChain(PSNonTerminalParseNode* in_node, std::size_t in_leftPosition,
                                               Continues in_continues, ChildCount in_childCount)
{
    // chain[0] is in_node and chain.back() is the deepest link, whose left child is the chain's
    // leftmost operand. Any link whose child count differs from in_childCount throws before it is
    // added. For (a JOIN b) JOIN c, the chain holds the outer join and then the inner one.
    std::vector<PSNonTerminalParseNode*> chain;
    PSNonTerminalParseNode* node = in_node;
    for (;;) {
        if (in_childCount(node) != node->GetChildCount()) { ThrowInvalidArgument(SOURCE, __LINE__); }
        chain.push_back(node);
        PSParseNode* left = node->GetChild(in_leftPosition);
        if (!in_continues(left)) { break; }
        node = left->GetAsNonTerminalParseNode();
    }
    return chain;
}

}  // namespace

// The methods whose text is one shared emitter's, once the node is of its kind.
#define PS_GENERATE_AS(method, kind, text)                                                                             \
    simba_wstring PSSql92Generator::method(PSNonTerminalParseNode* in_node)                                            \
    {                                                                                                                  \
        CheckKind(in_node, kind, __LINE__);                                                                            \
        return text;                                                                                                   \
    }

// A construct whose text is its writer's, written into a new text.
#define PS_GENERATE_THROUGH(method, kind, writer)                                                                      \
    simba_wstring PSSql92Generator::method(PSNonTerminalParseNode* in_node)                                            \
    {                                                                                                                  \
        CheckKind(in_node, kind, __LINE__);                                                                            \
        simba_wstring out = NewText();                                                                                 \
        writer(in_node, out);                                                                                          \
        return out;                                                                                                    \
    }

// Returns the deepest parenthesis nesting outside quoted text. A doubled quote leaves and then
// re-enters the quoted text, so it needs no special case. For f((x), ')') the result is 2: the
// quoted ) is skipped. A ) at depth 0 is ignored rather than going negative.
std::size_t PSTextNesting(const std::u16string& in_text)
{
    // Names are written in double quotes and literals in single ones, an
    // inner quote doubled: each quote enters or leaves its quoted text.
    char16_t quote = 0;
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (char16_t c : in_text) {
        if (quote != 0) {
            if (c == quote) { quote = 0; }
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == u')' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// ---------------------------------------------------------------------------
// Frame.

PSSql92Generator::PSSql92Generator(bool /*in_flag*/, bool in_useLimit)
    : m_parseTree(nullptr), m_ownVisitor(this), m_visitor(&m_ownVisitor), m_useLimit(in_useLimit), m_flatChains(false),
      m_inPlace(-1)
{
    // Fills the two buffer pools that NewText and Grow draw from; the destructor hands both back
    // through PSReturnWideTexts.
    PSLendWideTexts(m_spareTexts, m_largeTexts);
}

PSSql92Generator::~PSSql92Generator()
{
    // The thread's next generator writes in these buffers again.
    PSReturnWideTexts(m_spareTexts, m_largeTexts);
}

// Only the pointer is kept; the destructor does not free the tree, so the tree must outlive every
// GenerateSql call.
void PSSql92Generator::SetParseTree(PSRootParseNode* in_tree) { m_parseTree = in_tree; }

// Without SetParseTree the tree is null and this throws invalid argument before any text is
// written.
simba_wstring PSSql92Generator::GenerateSql()
{
    if (nullptr == m_parseTree) { ThrowInvalidArgument(SOURCE, __LINE__); }
    return GenerateSqlStatement(m_parseTree->GetRoot());
}

// The returned text reuses a spare buffer's capacity, with its contents cleared. When the pool is
// empty it is a fresh empty string that allocates on first growth.
simba_wstring PSSql92Generator::NewText()
{
    // Small buffers only: the large ones are for texts that grow large.
    if (m_spareTexts.empty()) { return simba_wstring(u""); }
    std::u16string buffer = std::move(m_spareTexts.back());
    m_spareTexts.pop_back();
    buffer.clear();
    return simba_wstring(std::move(buffer));
}

// Appends a piece and then recycles the piece's buffer through KeepBuffer, so buffers of finished
// sub-texts serve later texts.
void PSSql92Generator::AppendText(simba_wstring& io_text, simba_wstring&& in_piece)
{
    std::u16string& out = io_text.GetU16String();
    std::u16string& piece = in_piece.GetU16String();
    const std::size_t needed = out.size() + piece.size();
    // All three conditions must hold: io_text would have to reallocate, the result reaches the
    // large size, and the piece already has room for both plus TEXT_SLACK.
    if ((needed > out.capacity()) && (needed >= PS_LARGE_WIDE_TEXT) && (piece.capacity() >= needed + TEXT_SLACK)) {
        // The text moves into the piece's own buffer, which has room.
        piece.insert(0, out);
        out.swap(piece);
        piece.clear();
    } else {
        MakeRoom(out, needed);
        out += piece;
    }
    KeepBuffer(std::move(piece));
}

// Below PS_LARGE_WIDE_TEXT, capacity at least doubles: with capacity 100 and 150 needed, 200 is
// reserved.
void PSSql92Generator::Grow(std::u16string& io_text, std::size_t in_needed)
{
    const std::size_t doubled = std::max(in_needed, 2 * io_text.capacity());
    if (doubled < PS_LARGE_WIDE_TEXT) {
        io_text.reserve(doubled);
        return;
    }
    // Sizes in powers of two, so that kept buffers fit later texts; room
    // for the closing parentheses and clauses that follow.
    std::size_t wanted = PS_LARGE_WIDE_TEXT;
    // For example, if in_needed + TEXT_SLACK is 2.5 times PS_LARGE_WIDE_TEXT, wanted goes from 1
    // to 2 to 4 times that size.
    while (wanted < in_needed + TEXT_SLACK) { wanted *= 2; }
    std::size_t found = m_largeTexts.size();
    // Best fit: picks the smallest kept large buffer whose capacity reaches wanted. found equal to
    // the pool size means no candidate has been seen yet.
    for (std::size_t i = 0; i < m_largeTexts.size(); ++i) {
        if (m_largeTexts[i].capacity() >= wanted &&
            (found == m_largeTexts.size() || m_largeTexts[i].capacity() < m_largeTexts[found].capacity())) {
            found = i;
        }
    }
    if (found == m_largeTexts.size()) {
        io_text.reserve(wanted);
        return;
    }
    // The chosen buffer leaves the pool, receives a copy of the text and swaps in; the text's
    // previous buffer goes back through KeepBuffer.
    std::u16string larger = std::move(m_largeTexts[found]);
    m_largeTexts.erase(m_largeTexts.begin() + static_cast<std::ptrdiff_t>(found));
    larger.assign(io_text);
    io_text.swap(larger);
    KeepBuffer(std::move(larger));
}

void PSSql92Generator::KeepBuffer(std::u16string&& io_buffer)
{
    // Only buffers of their own are worth keeping (short texts live inside the string).
    const std::size_t capacity = io_buffer.capacity();
    // A string at or below the default-constructed capacity has no buffer of its own, so there is
    // nothing to keep.
    if (capacity <= std::u16string().capacity()) { return; }
    if (capacity < PS_LARGE_WIDE_TEXT) {
        // With the small pool full, the buffer is not taken; it stays with the caller's string and
        // is freed with it.
        if (m_spareTexts.size() < MAX_SPARE_TEXTS) { m_spareTexts.push_back(std::move(io_buffer)); }
    } else {
        if (m_largeTexts.size() >= MAX_LARGE_TEXTS) {
            // The smallest kept buffer makes room for a larger one.
            auto smallest = std::min_element(
                m_largeTexts.begin(), m_largeTexts.end(),
                [](const std::u16string& a, const std::u16string& b) { return a.capacity() < b.capacity(); });
            // A full large pool keeps its buffers when the smallest of them is at least as big as
            // the new one, so the pool only ever trades up in size.
            if (smallest->capacity() >= capacity) { return; }
            m_largeTexts.erase(smallest);
        }
        m_largeTexts.push_back(std::move(io_buffer));
    }
}

// Writes ( + text + ) into a new text; GenerateNot uses this to write (NOT x).
simba_wstring PSSql92Generator::Parenthesized(simba_wstring&& in_text)
{
    simba_wstring out = NewText();
    out += u'(';
    AppendText(out, std::move(in_text));
    out += u')';
    return out;
}

// Keywords are appended through this, so each is followed by exactly one blank before the next
// part.
void PSSql92Generator::AppendWithSpace(simba_wstring& io_text, simba_wstring&& in_piece)
{
    AppendText(io_text, std::move(in_piece));
    io_text += u' ';
}

void PSSql92Generator::AppendWithDot(simba_wstring& io_text, simba_wstring&& in_piece)
{
    AppendText(io_text, std::move(in_piece));
    io_text += u'.';
}

// Everything that is not written in place goes through here. The visitor dispatches on the node,
// builds its text, and TakeSqlString hands that text back to the caller.
simba_wstring PSSql92Generator::Visit(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    in_node->Accept(m_visitor);
    return m_visitor->TakeSqlString();
}

// True only when the dynamic type is exactly PSSql92Generator, so a derived generator never takes
// the in-place paths.
bool PSSql92Generator::WritesInPlace() const { return typeid(*this) == typeid(PSSql92Generator); }

// When in-place writing is on, identifiers, the three numeric literal kinds, character strings and
// the non-terminals WriteNonTerminalInPlace knows are appended straight into io_text. Every other
// node, and every node when in-place writing is off, gets its own text from Visit, which is then
// appended.
void PSSql92Generator::Write(PSParseNode* in_node, simba_wstring& io_text)
{
    CheckNotNull(in_node, __LINE__);
    if (InPlace()) {
        if (in_node->IsNonTerminalNode()) {
            if (WriteNonTerminalInPlace(static_cast<PSNonTerminalParseNode*>(in_node), io_text)) { return; }
            AppendText(io_text, Visit(in_node));
            return;
        }
        switch (in_node->GetDataType()) {
        case PS_DT_IDENTIFIER: WriteIdentifier(in_node, io_text); return;
        case PS_DT_LITERAL:
            switch (in_node->GetLiteralType()) {
            case PS_LITERAL_APPROX_NUM:
            case PS_LITERAL_DECIMAL:
            case PS_LITERAL_USINT: WriteNumericLiteral(in_node, io_text); return;
            case PS_LITERAL_CHAR_STR: WriteStoredString(in_node, __LINE__, io_text); return;
            // Literal kinds other than numbers and character strings, such as NULL or type names,
            // leave the switch and are written through Visit.
            default: break;
            }
            break;
        default: break;
        }
    }
    AppendText(io_text, Visit(in_node));
}

// Returns false for any kind it does not write, and Write then falls back to Visit. Each kind it
// handles holds a Nesting on the visitor until its write returns or throws.
bool PSSql92Generator::WriteNonTerminalInPlace(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    const simba_wstring* comparison = nullptr;
    switch (in_node->GetKind()) {
    case PS_NT_AND:
    case PS_NT_OR:
    case PS_NT_BINARY_PLUS_SIGN:
    case PS_NT_BINARY_MINUS_SIGN:
    case PS_NT_MULTIPLICATION_SIGN:
    case PS_NT_DIVISION_SIGN:
    case PS_NT_CONCAT_SIGN: {
        PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
        WriteChain(in_node, io_text);
        return true;
    }
    case PS_NT_COLUMN_REFERENCE: {
        PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
        WriteColumnReference(in_node, io_text);
        return true;
    }
    case PS_NT_ROW_VALUE_LIST: {
        PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
        WriteRowValueList(in_node, io_text);
        return true;
    }
    case PS_NT_VALUE_LIST: {
        PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
        WriteValueList(in_node, io_text);
        return true;
    }
    case PS_NT_IN: {
        PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
        WriteIn(in_node, io_text);
        return true;
    }
    // The six comparisons differ only in their operator text, so they share WriteBinaryOperation
    // once the text is chosen.
    case PS_NT_EQUALS_OP: comparison = &KW().EQ; break;
    case PS_NT_NOT_EQUALS_OP: comparison = &KW().NE; break;
    case PS_NT_GREATER_THAN_OP: comparison = &KW().GT; break;
    case PS_NT_GREATER_THAN_OR_EQUALS_OP: comparison = &KW().GE; break;
    case PS_NT_LESS_THAN_OP: comparison = &KW().LT; break;
    case PS_NT_LESS_THAN_OR_EQUALS_OP: comparison = &KW().LE; break;
    default: return false;
    }
    PSParseTreeSqlVisitor::Nesting nesting(*m_visitor);
    WriteBinaryOperation(in_node, *comparison, io_text);
    return true;
}

// In LIMIT mode the limit follows the ORDER BY, as in SELECT a FROM t ORDER BY a LIMIT 10. In TOP
// mode GenerateSelectStatement writes it after SELECT instead, as in SELECT TOP 10 a FROM t ORDER
// BY a.
simba_wstring PSSql92Generator::GenerateSelectWithLimit(PSNonTerminalParseNode* in_select,
                                                        PSNonTerminalParseNode* in_orderBy)
{
    simba_wstring out = NewText();
    if (nullptr == in_orderBy) {
        AppendText(out, GenerateSelectStatement(in_select));
    } else {
        AppendWithSpace(out, GenerateSelectStatement(in_select));
        AppendText(out, GenerateOrderBy(in_orderBy));
    }
    if (m_useLimit) {
        // Read from the select itself, not from the ORDER BY, so a sorted and an unsorted select
        // place their limit the same way.
        PSParseNode* limit = in_select->GetChild(PS_SELECT_STATEMENT_LIMIT);
        if (!IsAbsent(limit)) {
            AppendText(out, KW().BLANK);
            AppendText(out, GenerateSelectLimit(AsNonTerminal(limit, __LINE__)));
        }
    }
    return out;
}

// A terminal root throws invalid argument, and an unsupported statement throws FeatureNotSupported
// before the switch. Any other kind outside the switch throws invalid operation.
simba_wstring PSSql92Generator::GenerateSqlStatement(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if (PS_DT_NONTERMINAL != in_node->GetDataType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    PSNonTerminalParseNode* node = in_node->GetAsNonTerminalParseNode();

    const PSNonTerminalType kind = node->GetNonTerminalType();
    if (IsUnsupportedStatement(kind)) { throw SESqlErrorException(SEErrorDescriptor(SE_ERR_FeatureNotSupported)); }
    switch (kind) {
    case PS_NT_SELECT_STATEMENT: return GenerateSelectWithLimit(node, nullptr);

    case PS_NT_TOP_LEVEL_SELECT_STATEMENT:
        // A top-level select is unwrapped into its select and its ORDER BY; AsNonTerminal makes
        // both children required.
        return GenerateSelectWithLimit(AsNonTerminal(node->GetChild(PS_SORTED_SELECT_SELECT), __LINE__),
                                       AsNonTerminal(node->GetChild(PS_SORTED_SELECT_ORDER_BY), __LINE__));

    case PS_NT_UNION: return GenerateUnion(node);
    case PS_NT_UNION_ALL: return GenerateUnionAll(node);
    case PS_NT_EXCEPT: return GenerateExcept(node);
    case PS_NT_EXCEPT_ALL: return GenerateExceptAll(node);
    case PS_NT_PROCEDURE_CALL: return GenerateProcedureCall(node);

    default: ThrowInvalidOperation("GenerateSqlStatement", SOURCE, __LINE__);
    }
}

// Accepts any node. Statements go through GenerateSqlStatement, a sorted select is unwrapped like
// a top-level one, and everything else is visited.
simba_wstring PSSql92Generator::GenerateSubTree(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    const PSNonTerminalType kind = in_node->GetNonTerminalType();
    if (IsUnsupportedStatement(kind)) { return GenerateSqlStatement(in_node); }
    switch (kind) {
    case PS_NT_PROCEDURE_CALL:
    case PS_NT_SELECT_STATEMENT:
    case PS_NT_TOP_LEVEL_SELECT_STATEMENT: return GenerateSqlStatement(in_node);

    case PS_NT_SORTED_SELECT_STATEMENT: {
        // A sorted-select kind on a node that is not a non-terminal is not unwrapped and falls
        // through to Visit.
        if (PS_DT_NONTERMINAL != in_node->GetDataType()) { break; }
        return GenerateSelectWithLimit(AsNonTerminal(in_node->GetChild(PS_SORTED_SELECT_SELECT), __LINE__),
                                       AsNonTerminal(in_node->GetChild(PS_SORTED_SELECT_ORDER_BY), __LINE__));
    }

    default: break;
    }
    return Visit(in_node);
}

// ---------------------------------------------------------------------------
// Query specification, joins and set operations.

simba_wstring PSSql92Generator::GenerateSelectStatement(PSNonTerminalParseNode* in_node)
{
    // Written in this order: SELECT, quantifier, TOP limit (TOP mode only), select list, FROM,
    // WHERE, GROUP BY, HAVING. Each absent optional part is left out together with its blank.
    CheckKind(in_node, PS_NT_SELECT_STATEMENT, __LINE__);

    simba_wstring out = NewText();
    AppendWithSpace(out, KW().SELECT);

    PSParseNode* quantifier = in_node->GetChild(PS_SELECT_STATEMENT_QUANTIFIER);
    if (!IsAbsent(quantifier)) { AppendWithSpace(out, quantifier->GetStringValue()); }

    PSParseNode* limit = in_node->GetChild(PS_SELECT_STATEMENT_LIMIT);
    // In LIMIT mode the limit is skipped here and appended by GenerateSelectWithLimit after the
    // ORDER BY.
    if (!m_useLimit && !IsAbsent(limit)) { AppendWithSpace(out, GenerateSelectLimit(AsNonTerminal(limit, __LINE__))); }

    AppendText(out, GenerateSelectList(AsNonTerminal(in_node->GetChild(PS_SELECT_STATEMENT_SELECT_LIST), __LINE__)));

    PSParseNode* from = in_node->GetChild(PS_SELECT_STATEMENT_FROM);
    if (!IsAbsent(from)) {
        AppendKeywordClause(out, KW().FROM, GenerateTableReferenceList(AsNonTerminal(from, __LINE__)));
    }

    // The optional clauses after FROM, in their order.
    static const struct {
        // A table of child index and member-function pointer, built once, so the three optional
        // clauses share one loop and keep their SQL order.
        std::size_t child;
        simba_wstring (PSSql92Generator::*write)(PSNonTerminalParseNode*);
    } CLAUSES[] = {
        {PS_SELECT_STATEMENT_WHERE, &PSSql92Generator::GenerateWhereClause},
        {PS_SELECT_STATEMENT_GROUP_BY, &PSSql92Generator::GenerateGroupBy},
        {PS_SELECT_STATEMENT_HAVING, &PSSql92Generator::GenerateHaving},
    };
    for (const auto& clause : CLAUSES) {
        PSParseNode* child = in_node->GetChild(clause.child);
        if (!IsAbsent(child)) {
            // The blank goes before each present clause, so the text never ends in a stray blank
            // when clauses are absent.
            AppendText(out, KW().BLANK);
            AppendText(out, (this->*clause.write)(AsNonTerminal(child, __LINE__)));
        }
    }
    return out;
}

// Writes LIMIT n or TOP n. PERCENT is added only in TOP mode; in LIMIT mode the percent child is
// not read.
simba_wstring PSSql92Generator::GenerateSelectLimit(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_SELECT_LIMIT, __LINE__);

    simba_wstring out = NewText();
    AppendWithSpace(out, m_useLimit ? KW().LIMIT : KW().TOP);
    Write(in_node->GetChild(PS_SELECT_LIMIT_VALUE), out);
    if (!m_useLimit && !IsAbsent(in_node->GetChild(PS_SELECT_LIMIT_PERCENT))) {
        AppendText(out, KW().BLANK);
        AppendText(out, KW().PERCENT);
    }
    return out;
}

// A select list of one item is that item's text; more items are joined by ", ".
PS_GENERATE_AS(GenerateSelectList, PS_NT_SELECT_LIST, GenerateCommaList(in_node))

simba_wstring PSSql92Generator::GenerateTableReferenceList(PSNonTerminalParseNode* in_node)
{
    // Neighbouring references are joined by CROSS JOIN. A comma is used instead next to an
    // outer-join escape, so the list a, {oj …}, d keeps its commas, while a, b becomes a CROSS
    // JOIN b.
    CheckKind(in_node, PS_NT_TABLE_REFERENCE_LIST, __LINE__);

    simba_wstring out = NewText();
    PSNodeIterator it(in_node);
    bool first = true;
    bool afterEscape = false;
    while (it.HasMore()) {
        PSParseNode* child = it.GetNext();
        simba_wstring text = Visit(child);
        // An outer-join escape written as such stands only between commas.
        const bool escape = IsNonTerminalOfKind(child, PS_NT_OUTER_JOIN_VT) && (u'{' == text.CharAt(0));
        if (!first) {
            if (escape || afterEscape) {
                AppendText(out, KW().COMMA_BLANK);
            } else {
                AppendText(out, KW().BLANK);
                AppendWithSpace(out, KW().CROSS_JOIN);
            }
        }
        first = false;
        afterEscape = escape;
        AppendText(out, std::move(text));
    }
    return out;
}

// Each clause is its keyword, a blank and the clause content, as in WHERE x = 1.
PS_GENERATE_AS(GenerateWhereClause, PS_NT_WHERE_CLAUSE, GenerateKeywordClause(in_node, KW().WHERE, PS_CLAUSE_CONTENT))
PS_GENERATE_AS(GenerateGroupBy, PS_NT_GROUP_BY, GenerateKeywordClause(in_node, KW().GROUP_BY, PS_CLAUSE_CONTENT))
PS_GENERATE_AS(GenerateHaving, PS_NT_HAVING, GenerateKeywordClause(in_node, KW().HAVING, PS_CLAUSE_CONTENT))
PS_GENERATE_AS(GenerateOrderBy, PS_NT_ORDER_BY, GenerateKeywordClause(in_node, KW().ORDER_BY, PS_CLAUSE_CONTENT))

PS_GENERATE_AS(GenerateCrossJoin, PS_NT_CROSS_JOIN, GenerateJoinChain(in_node, true))
PS_GENERATE_AS(GenerateFullOuterJoin, PS_NT_FULL_OUTER_JOIN, GenerateJoinChain(in_node, true))
PS_GENERATE_AS(GenerateInnerJoin, PS_NT_INNER_JOIN, GenerateJoinChain(in_node, true))
PS_GENERATE_AS(GenerateLeftOuterJoin, PS_NT_LEFT_OUTER_JOIN, GenerateJoinChain(in_node, true))
PS_GENERATE_AS(GenerateRightOuterJoin, PS_NT_OUTER_JOIN, GenerateJoinChain(in_node, true))

simba_wstring PSSql92Generator::GenerateJoinChain(PSNonTerminalParseNode* in_node, bool in_parenthesized)
{
    // The joins from the top down the left operands.
    const std::vector<PSNonTerminalParseNode*> chain =
        LeftChain(in_node, PS_JOIN_LEFT, IsJoinOperator, [](const PSNonTerminalParseNode* in_join) -> std::size_t {
            // A CROSS JOIN link has only left and right children; every other join also has a
            // condition, so it needs 3.
            return PS_NT_CROSS_JOIN == in_join->GetNonTerminalType() ? 2 : 3;
        });

    // Each join writes "(" left, its keyword, right, " ON " condition " ", ")";
    // written flat, the joins below the top one write neither parenthesis
    // nor the blank after their condition.
    simba_wstring text = NewText();
    std::u16string& out = text.GetU16String();
    // Not flat, each link below the top writes its own parenthesis. Traced with the join chain a
    // LEFT OUTER JOIN b, then INNER JOIN c, then CROSS JOIN d, parenthesized, this gives (((a LEFT
    // OUTER JOIN b ON x ) INNER JOIN c ON y ) CROSS JOIN d). Flat, it gives (a LEFT OUTER JOIN b
    // ON x INNER JOIN c ON y CROSS JOIN d).
    const std::size_t inner = m_flatChains ? 0 : chain.size() - 1;
    const std::size_t parentheses = in_parenthesized ? inner + 1 : inner;
    MakeRoom(out, out.size() + parentheses);
    // All opening parentheses are written up front because the chain is walked from the top, while
    // the text starts at the deepest link.
    out.append(parentheses, u'(');
    Write(chain.back()->GetChild(PS_JOIN_LEFT), text);
    for (std::size_t i = chain.size(); i-- > 0;) {
        PSNonTerminalParseNode* join = chain[i];
        const bool cross = PS_NT_CROSS_JOIN == join->GetNonTerminalType();
        AppendText(text, KW().BLANK);
        // For every join other than CROSS JOIN, the keyword text is taken from the node's own
        // string value.
        AppendWithSpace(text, cross ? KW().CROSS_JOIN : join->GetStringValue());
        Write(join->GetChild(PS_JOIN_RIGHT), text);
        if (!cross) {
            PSParseNode* condition = join->GetChild(PS_JOIN_CONDITION);
            if (!IsAbsent(condition)) {
                AppendText(text, KW().BLANK);
                AppendWithSpace(text, KW().ON);
                Write(condition, text);
                // In flat mode only the top link keeps the blank after its condition; not flat,
                // each condition is followed by a blank before its ).
                if (i == 0 || !m_flatChains) { AppendText(text, KW().BLANK); }
            }
        }
        if ((i > 0 && !m_flatChains) || (i == 0 && in_parenthesized)) {
            MakeRoom(out, out.size() + 1);
            out += u')';
        }
    }
    return text;
}

simba_wstring PSSql92Generator::GenerateSetOperationChain(PSNonTerminalParseNode* in_node)
{
    // Every set-operation link must have exactly two children.
    const std::vector<PSNonTerminalParseNode*> chain = LeftChain(
        in_node, PS_BINARY_LEFT, IsSetOperator, [](const PSNonTerminalParseNode*) -> std::size_t { return 2; });

    // UNION and UNION ALL write themselves in parentheses; EXCEPT and EXCEPT
    // ALL do not, and as the operand of another set operation get them from
    // the visitor, which is written here in its place.
    auto isUnion = [](const PSNonTerminalParseNode* in_op) {
        return PS_NT_UNION == in_op->GetNonTerminalType() || PS_NT_UNION_ALL == in_op->GetNonTerminalType();
    };
    // Written flat, only the top operation writes its parentheses.
    const std::size_t links = m_flatChains ? 1 : chain.size();
    simba_wstring text = NewText();
    std::u16string& out = text.GetU16String();
    // The top link opens a parenthesis only for UNION or UNION ALL, and every lower link opens one
    // whatever its kind. The closing test after each right operand mirrors this.
    for (std::size_t i = 0; i < links; ++i) {
        if (i > 0 && !isUnion(chain[i])) { out += u'('; }
        if (isUnion(chain[i])) { out += u'('; }
    }
    // The leftmost operand of the whole chain is written first; the walk then climbs from the
    // deepest link to the top.
    Write(chain.back()->GetChild(PS_BINARY_LEFT), text);
    for (std::size_t i = chain.size(); i-- > 0;) {
        PSNonTerminalParseNode* op = chain[i];
        const simba_wstring* keyword = &KW().UNION;
        switch (op->GetNonTerminalType()) {
        case PS_NT_UNION_ALL: keyword = &KW().UNION_ALL; break;
        case PS_NT_EXCEPT: keyword = &KW().EXCEPT; break;
        case PS_NT_EXCEPT_ALL: keyword = &KW().EXCEPT_ALL; break;
        default: break;
        }
        AppendText(text, KW().BLANK);
        AppendWithSpace(text, *keyword);
        Write(op->GetChild(PS_BINARY_RIGHT), text);
        MakeRoom(out, out.size() + 1);
        // For example, (a UNION b) EXCEPT c gives (a UNION b) EXCEPT c when not flat. Flat, only
        // the top link counts, so it gives a UNION b EXCEPT c.
        if ((isUnion(op) || i > 0) && i < links) { out += u')'; }
    }
    return text;
}

simba_wstring PSSql92Generator::GenerateOuterJoinEscape(PSNonTerminalParseNode* in_node)
{
    // Writes {OJ, a blank and the join without its outer parentheses, then }. The top join's
    // condition ends in a blank, as in {OJ a LEFT OUTER JOIN b ON x }.
    CheckKind(in_node, PS_NT_OUTER_JOIN_VT, __LINE__);
    simba_wstring out = NewText();
    AppendText(out, KW().LBRACE);
    AppendWithSpace(out, KW().OJ);
    AppendText(out, GenerateJoin(AsNonTerminal(in_node->GetChild(PS_OUTER_JOIN_VT_JOIN), __LINE__)));
    AppendText(out, KW().RBRACE);
    return out;
}

// All four set operations share one chain writer, so a mixed chain such as UNION then EXCEPT is
// written in one pass.
PS_GENERATE_AS(GenerateExcept, PS_NT_EXCEPT, GenerateSetOperationChain(in_node))
PS_GENERATE_AS(GenerateExceptAll, PS_NT_EXCEPT_ALL, GenerateSetOperationChain(in_node))
PS_GENERATE_AS(GenerateUnion, PS_NT_UNION, GenerateSetOperationChain(in_node))
PS_GENERATE_AS(GenerateUnionAll, PS_NT_UNION_ALL, GenerateSetOperationChain(in_node))

// ---------------------------------------------------------------------------
// Predicates, boolean operators, aggregates and column references.

PS_GENERATE_AS(GenerateEqualsOp, PS_NT_EQUALS_OP, GenerateBinaryOperation(in_node, KW().EQ))
PS_GENERATE_AS(GenerateNotEqualsOp, PS_NT_NOT_EQUALS_OP, GenerateBinaryOperation(in_node, KW().NE))
PS_GENERATE_AS(GenerateGreaterThanOp, PS_NT_GREATER_THAN_OP, GenerateBinaryOperation(in_node, KW().GT))
PS_GENERATE_AS(GenerateGreaterThanOrEqualsOp, PS_NT_GREATER_THAN_OR_EQUALS_OP,
               GenerateBinaryOperation(in_node, KW().GE))
PS_GENERATE_AS(GenerateLessThanOp, PS_NT_LESS_THAN_OP, GenerateBinaryOperation(in_node, KW().LT))
PS_GENERATE_AS(GenerateLessThanOrEqualsOp, PS_NT_LESS_THAN_OR_EQUALS_OP, GenerateBinaryOperation(in_node, KW().LE))
PS_GENERATE_AS(GenerateNot, PS_NT_NOT, Parenthesized(GenerateNotOperation(in_node)))

simba_wstring PSSql92Generator::GenerateBetween(PSNonTerminalParseNode* in_node)
{
    // Writes x [NOT ]BETWEEN lo AND hi. The bounds must be an AND node with exactly two children,
    // or an invalid-parse-tree error is thrown.
    CheckKind(in_node, PS_NT_BETWEEN, __LINE__);
    simba_wstring out = GeneratePredicateStart(in_node, KW().BETWEEN);

    PSParseNode* bounds = in_node->GetChild(PS_BETWEEN_BOUNDS);
    if (!IsNonTerminalOfKind(bounds, PS_NT_AND) || (2 != bounds->GetChildCount())) { ThrowInvalidParseTree(__LINE__); }
    WriteWithSpace(bounds->GetChild(PS_BINARY_LEFT), out);
    AppendWithSpace(out, KW().AND);
    Write(bounds->GetChild(PS_BINARY_RIGHT), out);
    return out;
}

// Writes EXISTS, a blank and the query's text.
PS_GENERATE_AS(GenerateExists, PS_NT_EXISTS, GenerateKeywordClause(in_node, KW().EXISTS, PS_EXISTS_QUERY))

PS_GENERATE_THROUGH(GenerateIn, PS_NT_IN, WriteIn)

void PSSql92Generator::WriteIn(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    // Writes x [NOT ]IN followed by the values; a VALUE_LIST supplies its own parentheses through
    // WriteValueList.
    WritePredicateStart(in_node, KW().IN, io_text);
    Write(in_node->GetChild(PS_IN_VALUES), io_text);
}

// Writes x [NOT ]LIKE pattern, then ESCAPE e when the escape child is present.
simba_wstring PSSql92Generator::GenerateLike(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_LIKE, __LINE__);
    simba_wstring out = GeneratePredicateStart(in_node, KW().LIKE);
    Write(in_node->GetChild(PS_LIKE_PATTERN), out);
    PSParseNode* escape = in_node->GetChild(PS_LIKE_ESCAPE);
    if (!IsAbsent(escape)) {
        AppendText(out, KW().BLANK);
        AppendWithSpace(out, KW().ESCAPE);
        Write(escape, out);
    }
    return out;
}

simba_wstring PSSql92Generator::GenerateNullPredicate(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_NULL, __LINE__);
    simba_wstring out = NewText();
    WriteWithSpace(in_node->GetChild(PS_PREDICATE_OPERAND), out);
    AppendWithSpace(out, KW().IS);
    // The IS flag writes IS NULL; any other flag value writes IS NOT NULL.
    if (PS_FLAG_IS == in_node->GetChild(PS_PREDICATE_FLAG)->GetFlagValue()) {
        AppendText(out, KW().NULL_);
    } else {
        AppendText(out, KW().NOT_NULL);
    }
    return out;
}

// The comparison node holds both operands and the operator text, and the quantifier is written
// between the operator and the right operand, as in a > ALL (…).
simba_wstring PSSql92Generator::GenerateQuantifiedComparison(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_QUANTIFIED_COMPARISON_PREDICATE, __LINE__);
    PSParseNode* comparison = in_node->GetChild(PS_QUANTIFIED_COMPARISON_OPERATOR);
    CheckNotNull(comparison, __LINE__);

    simba_wstring out = NewText();
    WriteWithSpace(comparison->GetChild(PS_BINARY_LEFT), out);
    AppendWithSpace(out, comparison->GetStringValue());
    WriteWithSpace(in_node->GetChild(PS_QUANTIFIED_COMPARISON_QUANTIFIER), out);
    Write(comparison->GetChild(PS_BINARY_RIGHT), out);
    return out;
}

PS_GENERATE_THROUGH(GenerateValueList, PS_NT_VALUE_LIST, WriteValueList)

void PSSql92Generator::WriteValueList(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    // Parentheses are always written, even around a single value, unlike WriteRowValueList.
    Put(io_text, u'(');
    WriteCommaList(in_node, io_text);
    Put(io_text, u')');
}

// AND and OR are chains, so a run of them is written by one WriteChain call.
PS_GENERATE_AS(GenerateAnd, PS_NT_AND, GenerateChain(in_node))
PS_GENERATE_AS(GenerateOr, PS_NT_OR, GenerateChain(in_node))
PS_GENERATE_AS(GenerateAvg, PS_NT_AVG, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateCount, PS_NT_COUNT, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateMax, PS_NT_MAX, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateMin, PS_NT_MIN, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateStddev, PS_NT_STDDEV, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateStddevPop, PS_NT_STDDEV_POP, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateSum, PS_NT_SUM, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateVar, PS_NT_VAR, GenerateAggregate(in_node))
PS_GENERATE_AS(GenerateVarPop, PS_NT_VAR_POP, GenerateAggregate(in_node))

PS_GENERATE_THROUGH(GenerateColumnReference, PS_NT_COLUMN_REFERENCE, WriteColumnReference)

void PSSql92Generator::WriteColumnReference(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    // start marks where this reference begins, so AppendNameQualifier can tell whether a part was
    // already written before an absent one.
    const std::size_t start = io_text.size();
    // Iterates every child index from the catalog to the table part inclusive. With catalog c,
    // schema absent, table t and column x this gives c..t.x, each name as WriteName writes it.
    for (std::size_t i = PS_COLUMN_REFERENCE_CATALOG; i <= PS_COLUMN_REFERENCE_TABLE; ++i) {
        AppendNameQualifier(io_text, in_node->GetChild(i), start);
    }

    PSParseNode* column = in_node->GetChild(PS_COLUMN_REFERENCE_COLUMN);
    CheckNotNull(column, __LINE__);
    if (PS_DT_FLAG == column->GetDataType()) {
        if (PS_FLAG_STAR != column->GetFlagValue()) { ThrowInvalidArgument(SOURCE, __LINE__); }
        // A star flag is the only flag accepted, giving t.* for a qualified star; any other flag
        // or data type throws invalid argument.
        Put(io_text, u'*');
    } else if (PS_DT_IDENTIFIER == column->GetDataType()) {
        WriteName(column, io_text);
    } else {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
}

// ---------------------------------------------------------------------------
// Shared emitters.

simba_wstring PSSql92Generator::GenerateBinaryOperation(PSNonTerminalParseNode* in_node,
                                                        const simba_wstring& in_operator)
{
    simba_wstring out = NewText();
    WriteBinaryOperation(in_node, in_operator, out);
    return out;
}

// Exactly two children are required. The result is left op right with single blanks and no
// parentheses of its own.
void PSSql92Generator::WriteBinaryOperation(PSNonTerminalParseNode* in_node, const simba_wstring& in_operator,
                                            simba_wstring& io_text)
{
    CheckNotNull(in_node, __LINE__);
    if (2 != in_node->GetChildCount()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    WriteWithSpace(in_node->GetChild(PS_BINARY_LEFT), io_text);
    AppendWithSpace(io_text, in_operator);
    Write(in_node->GetChild(PS_BINARY_RIGHT), io_text);
}

// Exactly one child is required. The result is NOT x; GenerateNot then wraps it as (NOT x).
simba_wstring PSSql92Generator::GenerateNotOperation(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if (1 != in_node->GetChildCount()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    return GenerateKeywordClause(in_node, KW().NOT, PS_UNARY_OPERAND);
}

simba_wstring PSSql92Generator::GenerateKeywordClause(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword,
                                                      std::size_t in_child)
{
    simba_wstring out = NewText();
    WriteKeywordClause(in_node, in_keyword, in_child, out);
    return out;
}

void PSSql92Generator::WriteKeywordClause(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword,
                                          std::size_t in_child, simba_wstring& io_text)
{
    AppendWithSpace(io_text, in_keyword);
    Write(in_node->GetChild(in_child), io_text);
}

// Writes a blank, the keyword, a blank and the text; FROM and AS are appended this way after what
// precedes them.
void PSSql92Generator::AppendKeywordClause(simba_wstring& io_text, const simba_wstring& in_keyword,
                                           simba_wstring&& in_text)
{
    AppendText(io_text, KW().BLANK);
    AppendWithSpace(io_text, in_keyword);
    AppendText(io_text, std::move(in_text));
}

simba_wstring PSSql92Generator::GeneratePredicateStart(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword)
{
    simba_wstring out = NewText();
    WritePredicateStart(in_node, in_keyword, out);
    return out;
}

// Writes the operand, then NOT if the flag says so, then the keyword, each followed by a blank;
// BETWEEN, IN and LIKE share this start.
void PSSql92Generator::WritePredicateStart(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword,
                                           simba_wstring& io_text)
{
    WriteWithSpace(in_node->GetChild(PS_PREDICATE_OPERAND), io_text);
    if (PS_FLAG_NOT == in_node->GetChild(PS_PREDICATE_FLAG)->GetFlagValue()) { AppendWithSpace(io_text, KW().NOT); }
    AppendWithSpace(io_text, in_keyword);
}

// Refuses CROSS JOIN and any join without three children, then writes the chain without its outer
// parentheses for the outer-join escape.
simba_wstring PSSql92Generator::GenerateJoin(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if (3 != in_node->GetChildCount() || PS_NT_CROSS_JOIN == in_node->GetNonTerminalType()) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
    return GenerateJoinChain(in_node, false);
}

// A comma list the generator writes; any other node is refused.
void PSSql92Generator::CheckCommaList(PSNonTerminalParseNode* in_node)
{
    // Only these eight list kinds are accepted; any other kind throws invalid argument before
    // items are written.
    CheckNotNull(in_node, __LINE__);
    switch (in_node->GetNonTerminalType()) {
    case PS_NT_COALESCE_LIST:
    case PS_NT_COLUMN_NAME_LIST:
    case PS_NT_GROUPBY_EXPRESSION_LIST:
    case PS_NT_PARAMETER_LIST:
    case PS_NT_ROW_VALUE_LIST:
    case PS_NT_SELECT_LIST:
    case PS_NT_SORT_SPECIFICATION_LIST:
    case PS_NT_VALUE_LIST: break;
    default: ThrowInvalidArgument(SOURCE, __LINE__);
    }
}

// A single item is returned as its own visited text with no copy; no items give an empty text
// through WriteCommaList.
simba_wstring PSSql92Generator::GenerateCommaList(PSNonTerminalParseNode* in_node)
{
    CheckCommaList(in_node);
    const std::size_t count = in_node->GetChildCount();
    // One item is its own text.
    if (1 == count) { return Visit(in_node->GetChild(0)); }
    simba_wstring out = NewText();
    WriteCommaList(in_node, out);
    return out;
}

void PSSql92Generator::WriteCommaList(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    CheckCommaList(in_node);
    const std::size_t count = in_node->GetChildCount();
    for (std::size_t i = 0; i < count; ++i) {
        // Items are separated by a comma and a blank, with none before the first item or after the
        // last.
        if (0 != i) { Put(io_text, u", ", 2); }
        Write(in_node->GetChild(i), io_text);
    }
}

// Writes the node's own name text, (, the quantifier followed by a blank if present, the argument
// if the node has one, and ). With no argument child the parentheses stay empty.
simba_wstring PSSql92Generator::GenerateAggregate(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    simba_wstring out = NewText();
    AppendText(out, in_node->GetStringValue());
    AppendText(out, KW().LPAREN);
    PSParseNode* quantifier = in_node->GetChild(PS_AGGREGATE_QUANTIFIER);
    if (!IsAbsent(quantifier)) { AppendWithSpace(out, quantifier->GetStringValue()); }
    if (PS_AGGREGATE_ARGUMENT < in_node->GetChildCount()) { Write(in_node->GetChild(PS_AGGREGATE_ARGUMENT), out); }
    AppendText(out, KW().RPAREN);
    return out;
}

// An absent part writes nothing when nothing has been written since in_start, so a missing leading
// catalog leaves no dot. Any part that is neither absent nor an identifier throws.
void PSSql92Generator::AppendNameQualifier(simba_wstring& io_text, PSParseNode* in_part, std::size_t in_start)
{
    if (IsAbsent(in_part)) {
        // An absent part between written ones keeps its dot ("c..t").
        if (io_text.size() != in_start) { Put(io_text, u'.'); }
        return;
    }
    if (PS_DT_IDENTIFIER != in_part->GetDataType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    WriteName(in_part, io_text);
    Put(io_text, u'.');
}

// Only table and procedure names are accepted. The optional schema child holds catalog and schema
// parts, giving c.s.n, and the final name part is required to be an identifier.
simba_wstring PSSql92Generator::GenerateQualifiedName(PSNonTerminalParseNode* in_node)
{
    if (!IsNonTerminalOfKind(in_node, PS_NT_TABLE_NAME) && !IsNonTerminalOfKind(in_node, PS_NT_PROCEDURE_NAME)) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }

    simba_wstring out = NewText();
    PSParseNode* qualifier = in_node->GetChild(PS_QUALIFIED_NAME_SCHEMA);
    if (!IsAbsent(qualifier)) {
        AppendNameQualifier(out, qualifier->GetChild(PS_SCHEMA_NAME_CATALOG));
        AppendNameQualifier(out, qualifier->GetChild(PS_SCHEMA_NAME_SCHEMA));
    }

    PSParseNode* name = in_node->GetChild(PS_QUALIFIED_NAME_NAME);
    if ((nullptr == name) || (PS_DT_IDENTIFIER != name->GetDataType())) { ThrowInvalidArgument(SOURCE, __LINE__); }
    WriteName(name, out);
    return out;
}

// ---------------------------------------------------------------------------
// Names and literals.

PS_GENERATE_AS(GenerateTableName, PS_NT_TABLE_NAME, GenerateQualifiedName(in_node))
PS_GENERATE_AS(GenerateProcedureName, PS_NT_PROCEDURE_NAME, GenerateQualifiedName(in_node))

simba_wstring PSSql92Generator::GenerateIdentifier(PSParseNode* in_node)
{
    simba_wstring out = NewText();
    WriteIdentifier(in_node, out);
    return out;
}

// Always writes the name in double quotes with each inner " doubled, so a"b becomes "a""b". The
// reserved room, twice the length plus 2, covers the case where every character is a quote.
void PSSql92Generator::WriteIdentifier(PSParseNode* in_node, simba_wstring& io_text)
{
    CheckNotNull(in_node, __LINE__);
    const simba_wstring& name = in_node->GetStringValue();
    std::u16string& out = io_text.GetU16String();
    // Room for the quotes and every character doubled.
    MakeRoom(out, out.size() + 2 * name.size() + 2);
    out += u'"';
    AppendDoubled(io_text, name, 0, name.size(), u'"');
    out += u'"';
}

simba_wstring PSSql92Generator::QuoteStoredString(PSParseNode* in_literal, int in_line)
{
    simba_wstring out = NewText();
    WriteStoredString(in_literal, in_line, out);
    return out;
}

// The stored value must carry its own surrounding single quotes and be at least 2 characters long.
// Only the text between them is copied, with its quotes doubled: a stored 'O'Hara' of 8 characters
// yields 'O''Hara'.
void PSSql92Generator::WriteStoredString(PSParseNode* in_literal, int in_line, simba_wstring& io_text)
{
    CheckNotNull(in_literal, in_line);
    const simba_wstring& stored = in_literal->GetStringValue();
    const simba_int32 length = stored.GetLength();
    if ((length < 2) || (u'\'' != stored.CharAt(0)) || (u'\'' != stored.CharAt(length - 1))) {
        ThrowInvalidArgument(SOURCE, in_line);
    }
    std::u16string& out = io_text.GetU16String();
    MakeRoom(out, out.size() + 2 * static_cast<std::size_t>(length));
    out += u'\'';
    AppendDoubled(io_text, stored, 1, static_cast<std::size_t>(length - 1), u'\'');
    out += u'\'';
}

// Only approximate, decimal and unsigned-integer literals are accepted; any other literal type
// throws invalid argument.
simba_wstring PSSql92Generator::GenerateNumericLiteral(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if (PS_DT_LITERAL != in_node->GetDataType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    const PSLiteralType type = in_node->GetLiteralType();
    if ((PS_LITERAL_APPROX_NUM != type) && (PS_LITERAL_DECIMAL != type) && (PS_LITERAL_USINT != type)) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
    simba_wstring out = NewText();
    WriteNumericLiteral(in_node, out);
    return out;
}

simba_wstring PSSql92Generator::GenerateCharacterLiteral(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if ((PS_DT_LITERAL != in_node->GetDataType()) || (PS_LITERAL_CHAR_STR != in_node->GetLiteralType())) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
    return QuoteStoredString(in_node, __LINE__);
}

// A type-name literal is written exactly as stored, without quoting.
simba_wstring PSSql92Generator::GenerateTsiTypeLiteral(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if ((PS_DT_LITERAL != in_node->GetDataType()) || (PS_LITERAL_TYPE_NAME != in_node->GetLiteralType())) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
    return in_node->GetStringValue();
}

simba_wstring PSSql92Generator::GenerateNullLiteral(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    if ((PS_DT_LITERAL != in_node->GetDataType()) || (PS_LITERAL_NULL != in_node->GetLiteralType())) {
        ThrowInvalidArgument(SOURCE, __LINE__);
    }
    return KW().NULL_;
}

// The value of a date, time or timestamp literal is written as a quoted
// string with its inner quotes doubled again, so that it stays one literal.
PS_GENERATE_AS(GenerateDateLiteral, PS_NT_DATE_LITERAL_STR,
               KW().DATE + QuoteStoredString(in_node->GetChild(PS_ESCAPED_LITERAL_VALUE), __LINE__))
PS_GENERATE_AS(GenerateTimeLiteral, PS_NT_TIME_LITERAL,
               KW().TIME + QuoteStoredString(in_node->GetChild(PS_ESCAPED_LITERAL_VALUE), __LINE__))
PS_GENERATE_AS(GenerateTimestampLiteral, PS_NT_TIMESTAMP_LITERAL,
               KW().TIMESTAMP + QuoteStoredString(in_node->GetChild(PS_ESCAPED_LITERAL_VALUE), __LINE__))

simba_wstring PSSql92Generator::GenerateIntervalLiteral(PSParseNode* in_node)
{
    // For example, the value 3, type DAY TO SECOND, leading precision 2 and fractional precision 6
    // give INTERVAL '3' DAY(2) TO SECOND(6). SECOND alone gives SECOND(p, f), and any other type
    // throws invalid operation.
    CheckNotNull(in_node, __LINE__);
    if (PS_DT_INTERVAL_LITERAL != in_node->GetDataType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    PSIntervalLiteralParseNode* node = static_cast<PSIntervalLiteralParseNode*>(in_node);
    const simba_wstring p = simba_wstring::UIntToString(node->GetLeadingPrecision());
    const simba_wstring f = simba_wstring::UIntToString(node->GetFractionalSecondsPrecision());
    const Keywords& kw = KW();

    simba_wstring out = NewText();
    AppendText(out, kw.INTERVAL);
    // The stored value carries no quotes of its own; its single quotes are doubled between the
    // written ones.
    AppendDoubled(out, node->GetStringValue(), 0, node->GetStringValue().size(), u'\'');
    AppendText(out, kw.SQUOTE);
    AppendText(out, kw.BLANK);

    const simba_wstring leadPrecision = kw.LPAREN + p + kw.RPAREN;
    const simba_wstring to = kw.BLANK + kw.TO + kw.BLANK;
    const simba_wstring secondWithFraction = kw.SECOND + kw.LPAREN + f + kw.RPAREN;
    switch (node->GetLiteralType()) {
    case PS_LITERAL_INTERVAL_YEAR: out += kw.YEAR + leadPrecision; break;
    case PS_LITERAL_INTERVAL_YEAR_TO_MONTH: out += kw.YEAR + leadPrecision + to + kw.MONTH; break;
    case PS_LITERAL_INTERVAL_MONTH: out += kw.MONTH + leadPrecision; break;
    case PS_LITERAL_INTERVAL_DAY: out += kw.DAY + leadPrecision; break;
    case PS_LITERAL_INTERVAL_DAY_TO_HOUR: out += kw.DAY + leadPrecision + to + kw.HOUR; break;
    case PS_LITERAL_INTERVAL_DAY_TO_MINUTE: out += kw.DAY + leadPrecision + to + kw.MINUTE; break;
    case PS_LITERAL_INTERVAL_DAY_TO_SECOND: out += kw.DAY + leadPrecision + to + secondWithFraction; break;
    case PS_LITERAL_INTERVAL_HOUR: out += kw.HOUR + leadPrecision; break;
    case PS_LITERAL_INTERVAL_HOUR_TO_MINUTE: out += kw.HOUR + leadPrecision + to + kw.MINUTE; break;
    case PS_LITERAL_INTERVAL_HOUR_TO_SECOND: out += kw.HOUR + leadPrecision + to + secondWithFraction; break;
    case PS_LITERAL_INTERVAL_MINUTE: out += kw.MINUTE + leadPrecision; break;
    case PS_LITERAL_INTERVAL_MINUTE_TO_SECOND: out += kw.MINUTE + leadPrecision + to + secondWithFraction; break;
    case PS_LITERAL_INTERVAL_SECOND: out += kw.SECOND + kw.LPAREN + p + kw.COMMA + kw.BLANK + f + kw.RPAREN; break;
    default: ThrowInvalidOperation("GenerateIntervalLiteral", SOURCE, __LINE__);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Value expressions and functions.

simba_wstring PSSql92Generator::GenerateChain(PSNonTerminalParseNode* in_node)
{
    simba_wstring text = NewText();
    WriteChain(in_node, text);
    return text;
}

// m_chainLinks is one stack shared by nested chains, and this call's links sit above base. The
// loops index the stack instead of holding iterators, because the Write calls inside them can push
// nested chains and reallocate the vector.
void PSSql92Generator::WriteChain(PSNonTerminalParseNode* in_node, simba_wstring& io_text)
{
    // The chain's operators from the top down the left operands, above the
    // links of the chains around it.
    const std::size_t base = m_chainLinks.size();
    struct Unwind {
        std::vector<PSNonTerminalParseNode*>& links;
        std::size_t size;
        // Unwind restores the stack size on return and on a throw, so the enclosing chain's links
        // stay where its indices expect them.
        ~Unwind() { links.resize(size); }
    } unwind{m_chainLinks, base};
    PSNonTerminalParseNode* node = in_node;
    for (;;) {
        // Every link must have exactly two children; the walk down the left operands stops at the
        // first operand that is not a chain operator.
        if (2 != node->GetChildCount()) { ThrowInvalidArgument(SOURCE, __LINE__); }
        m_chainLinks.push_back(node);
        PSParseNode* left = node->GetChild(PS_BINARY_LEFT);
        if (!IsChainOperator(left)) { break; }
        node = left->GetAsNonTerminalParseNode();
    }
    const std::size_t end = m_chainLinks.size();

    // Each operator writes open, left, separator, right, close; an arithmetic
    // operator wraps a concatenation operand in parentheses. Written flat
    // (SetFlatChains), a link of its parent's group writes neither open nor close.
    auto flat = [this, base](std::size_t in_link) {
        if (!m_flatChains || in_link == base) { return false; }
        const int group = ChainGroupOf(m_chainLinks[in_link]);
        return group != 0 && group == ChainGroupOf(m_chainLinks[in_link - 1]);
    };
    // For example, (a || b) + c gives the chain plus, then concatenation, and this loop writes ((a
    // + b) + c). Not flat, (a + b) * c gives ((a + b) * c); flat, a - b + c gives (a - b + c).
    for (std::size_t i = base; i < end; ++i) {
        PSNonTerminalParseNode* op = m_chainLinks[i];
        const ChainOperator* how = ChainOperatorOf(op);
        if (!flat(i)) { Put(io_text, how->open.data(), how->open.size()); }
        if (how->arithmetic && IsNonTerminalOfKind(op->GetChild(PS_BINARY_LEFT), PS_NT_CONCAT_SIGN)) {
            Put(io_text, u'(');
        }
    }
    // The leftmost operand of the deepest link is written first, then each link's separator and
    // right operand in order back up to the top.
    Write(m_chainLinks[end - 1]->GetChild(PS_BINARY_LEFT), io_text);
    for (std::size_t i = end; i-- > base;) {
        PSNonTerminalParseNode* op = m_chainLinks[i];
        const ChainOperator* how = ChainOperatorOf(op);
        if (how->arithmetic && IsNonTerminalOfKind(op->GetChild(PS_BINARY_LEFT), PS_NT_CONCAT_SIGN)) {
            Put(io_text, u')');
        }
        Put(io_text, how->separator.data(), how->separator.size());
        PSParseNode* right = op->GetChild(PS_BINARY_RIGHT);
        // A concatenation as the right operand of an arithmetic operator is wrapped here, because
        // it is not part of this chain's left-deep walk.
        const bool wrap = how->arithmetic && IsNonTerminalOfKind(right, PS_NT_CONCAT_SIGN);
        if (wrap) { Put(io_text, u'('); }
        Write(right, io_text);
        if (wrap) { Put(io_text, u')'); }
        if (!flat(i)) { Put(io_text, how->close.data(), how->close.size()); }
    }
}

// Used by the unary plus and minus writers, which do not go through WriteChain.
simba_wstring PSSql92Generator::GenerateArithmeticOperand(PSParseNode* in_node)
{
    // Concatenation is written as "+" without parentheses; as the operand of
    // an arithmetic operator it keeps its grouping through parentheses.
    if (IsNonTerminalOfKind(in_node, PS_NT_CONCAT_SIGN)) { return Parenthesized(Visit(in_node)); }
    return Visit(in_node);
}

PS_GENERATE_AS(GenerateBinaryMinus, PS_NT_BINARY_MINUS_SIGN, GenerateChain(in_node))
PS_GENERATE_AS(GenerateBinaryPlus, PS_NT_BINARY_PLUS_SIGN, GenerateChain(in_node))
PS_GENERATE_AS(GenerateConcat, PS_NT_CONCAT_SIGN, GenerateChain(in_node))
PS_GENERATE_AS(GenerateDivision, PS_NT_DIVISION_SIGN, GenerateChain(in_node))
PS_GENERATE_AS(GenerateMultiplication, PS_NT_MULTIPLICATION_SIGN, GenerateChain(in_node))

simba_wstring PSSql92Generator::GenerateUnaryMinus(PSNonTerminalParseNode* in_node)
{
    // For example, the operand -5 gives -(-5) rather than --5, and the operand 5 gives -5.
    CheckKind(in_node, PS_NT_UNARY_MINUS_SIGN, __LINE__);
    simba_wstring operand = GenerateArithmeticOperand(in_node->GetChild(PS_UNARY_OPERAND));
    // A second minus sign right after the first would start a line comment.
    if (u'-' == operand.CharAt(0)) { return KW().MINUS + KW().LPAREN + operand + KW().RPAREN; }
    return KW().MINUS + operand;
}

// Unary plus writes + directly before its operand, with no check on the operand's first character.
PS_GENERATE_AS(GenerateUnaryPlus, PS_NT_UNARY_PLUS_SIGN,
               KW().PLUS + GenerateArithmeticOperand(in_node->GetChild(PS_UNARY_OPERAND)))

simba_wstring PSSql92Generator::GenerateScalarOrAggrFn(PSNonTerminalParseNode* in_node)
{
    // The name is written bare only when the statement did not delimit it and it is a plain word;
    // otherwise it goes through GenerateIdentifier, so a name like my fn becomes "my fn"(…).
    CheckKind(in_node, PS_NT_SCALAR_OR_AGGR_FN, __LINE__);
    PSParseNode* function = in_node->GetChild(PS_SCALAR_OR_AGGR_FN_FUNCTION);
    CheckNotNull(function, __LINE__);
    const simba_wstring& name = function->GetChild(PS_FUNC_NAME)->GetStringValue();

    simba_wstring out = NewText();
    // A name the statement delimited, or one that is not a plain word, is
    // written delimited, so that its text cannot become SQL of its own.
    if (!IsQuotedFunctionName(function->GetChild(PS_FUNC_NAME)) && IsPlainWord(name)) {
        AppendText(out, name);
    } else {
        AppendText(out, GenerateIdentifier(function->GetChild(PS_FUNC_NAME)));
    }
    AppendText(out, KW().LPAREN);
    // A custom aggregate requires a parameter list and may carry a quantifier; other functions may
    // omit their parameters, which gives NAME().
    if (IsNonTerminalOfKind(function, PS_NT_CUSTOM_AGGR)) {
        PSParseNode* quantifier = function->GetChild(PS_CUSTOM_AGGR_QUANTIFIER);
        if (!IsAbsent(quantifier)) { AppendWithSpace(out, quantifier->GetStringValue()); }
        AppendText(out, GenerateParameterList(AsNonTerminal(function->GetChild(PS_CUSTOM_AGGR_PARAMETERS), __LINE__)));
    } else {
        PSParseNode* parameters = function->GetChild(PS_FUNC_PARAMETERS);
        if (!IsAbsent(parameters)) { AppendText(out, GenerateParameterList(AsNonTerminal(parameters, __LINE__))); }
    }
    AppendText(out, KW().RPAREN);
    return out;
}

namespace {

// The parameter list of CAST, CONVERT or EXTRACT, checked.
PSParseNode* TypeFunctionParameters(PSNonTerminalParseNode* in_node, const simba_wstring& in_name, bool in_exactlyTwo,
                                    int in_line)
{
    // The stored function name must equal the keyword text exactly. EXTRACT needs exactly two
    // parameters, while CAST and CONVERT need at least two; a wrong count throws an
    // invalid-parse-tree error.
    CheckKind(in_node, PS_NT_SCALAR_OR_AGGR_FN, in_line);
    PSParseNode* function = in_node->GetChild(PS_SCALAR_OR_AGGR_FN_FUNCTION);
    CheckNotNull(function, in_line);
    if (function->GetChild(PS_FUNC_NAME)->GetStringValue() != in_name) { ThrowInvalidArgument(SOURCE, in_line); }
    PSParseNode* parameters = function->GetChild(PS_FUNC_PARAMETERS);
    if (!IsNonTerminalOfKind(parameters, PS_NT_PARAMETER_LIST)) { ThrowInvalidParseTree(in_line); }
    const std::size_t count = parameters->GetChildCount();
    if (in_exactlyTwo ? (2 != count) : (count < 2)) { ThrowInvalidParseTree(in_line); }
    return parameters;
}

}  // namespace

namespace {

// The static_cast is reached only after the data-type check confirms an identifier node.
bool IsUnquotedIdentifier(PSParseNode* in_node)
{
    if (PS_DT_IDENTIFIER != in_node->GetDataType()) { return false; }
    PSIdentifierParseNode* identifier = static_cast<PSIdentifierParseNode*>(in_node);
    return !identifier->IsQuoted();
}

bool IsNumericLiteral(PSParseNode* in_node)
{
    if (PS_DT_LITERAL != in_node->GetDataType()) { return false; }
    const PSLiteralType type = in_node->GetLiteralType();
    return (PS_LITERAL_APPROX_NUM == type) || (PS_LITERAL_DECIMAL == type) || (PS_LITERAL_USINT == type);
}

}  // namespace

// Type attributes of CAST and CONVERT: "(a, b)" after the type, or nothing.
// A plain word or number is written as stored; anything else (a delimited
// name, a string, a signed number) is written through the visitor so that it
// keeps its quoting.
void PSSql92Generator::AppendTypeAttributes(simba_wstring& io_text, PSParseNode* in_parameters)
{
    // For the parameters x, DECIMAL, 10 and 2, this appends (10, 2). Absent attributes are
    // skipped, and when every attribute is absent nothing is written, not even ().
    bool written = false;
    const std::size_t count = in_parameters->GetChildCount();
    for (std::size_t i = PS_TYPE_FUNCTION_FIRST_ATTRIBUTE; i < count; ++i) {
        PSParseNode* attribute = in_parameters->GetChild(i);
        if (IsAbsent(attribute)) { continue; }
        AppendText(io_text, written ? KW().COMMA_BLANK : KW().LPAREN);
        written = true;
        if (IsUnquotedIdentifier(attribute) || IsNumericLiteral(attribute)) {
            AppendText(io_text, attribute->GetStringValue());
        } else {
            Write(attribute, io_text);
        }
    }
    if (written) { AppendText(io_text, KW().RPAREN); }
}

// Writes CAST(value AS type), as in CAST(x AS DECIMAL(10, 2)). An unquoted type name is written as
// stored, and anything else goes through Write.
simba_wstring PSSql92Generator::GenerateCast(PSNonTerminalParseNode* in_node)
{
    PSParseNode* parameters = TypeFunctionParameters(in_node, KW().CAST, false, __LINE__);

    simba_wstring out = NewText();
    AppendText(out, KW().CAST);
    AppendText(out, KW().LPAREN);
    WriteWithSpace(parameters->GetChild(PS_TYPE_FUNCTION_VALUE), out);
    AppendWithSpace(out, KW().AS);
    PSParseNode* type = parameters->GetChild(PS_TYPE_FUNCTION_TYPE);
    if (IsUnquotedIdentifier(type)) {
        AppendText(out, type->GetStringValue());
    } else {
        Write(type, out);
    }
    AppendTypeAttributes(out, parameters);
    AppendText(out, KW().RPAREN);
    return out;
}

// Writes CONVERT(value, type), followed by the type's attributes; the type is always written
// through Write.
simba_wstring PSSql92Generator::GenerateConvert(PSNonTerminalParseNode* in_node)
{
    PSParseNode* parameters = TypeFunctionParameters(in_node, KW().CONVERT, false, __LINE__);

    simba_wstring out = NewText();
    AppendText(out, KW().CONVERT);
    AppendText(out, KW().LPAREN);
    Write(parameters->GetChild(PS_TYPE_FUNCTION_VALUE), out);
    AppendText(out, KW().COMMA_BLANK);
    Write(parameters->GetChild(PS_TYPE_FUNCTION_TYPE), out);
    AppendTypeAttributes(out, parameters);
    AppendText(out, KW().RPAREN);
    return out;
}

// Writes EXTRACT(field FROM source); the parameter check allows exactly these two children.
simba_wstring PSSql92Generator::GenerateExtract(PSNonTerminalParseNode* in_node)
{
    PSParseNode* parameters = TypeFunctionParameters(in_node, KW().EXTRACT, true, __LINE__);

    simba_wstring out = NewText();
    AppendWithSpace(out, KW().EXTRACT);
    AppendText(out, KW().LPAREN);
    WriteWithSpace(parameters->GetChild(PS_EXTRACT_FIELD), out);
    AppendWithSpace(out, KW().FROM);
    Write(parameters->GetChild(PS_EXTRACT_SOURCE), out);
    AppendText(out, KW().RPAREN);
    return out;
}

simba_wstring PSSql92Generator::GenerateParameterList(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    return GenerateCommaList(in_node);
}

simba_wstring PSSql92Generator::GenerateRowValueList(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    simba_wstring out = NewText();
    WriteRowValueList(in_node, out);
    return out;
}

// One value is written bare, with no parentheses. An empty list writes nothing, and two or more
// values are written as (a, b).
__attribute__((always_inline)) inline void PSSql92Generator::WriteRowValueList(PSNonTerminalParseNode* in_node,
                                                                               simba_wstring& io_text)
{
    // One value, the common case, is its own text.
    if (1 == in_node->ChildCount()) {
        Write(in_node->ChildAt(0), io_text);
        return;
    }
    if (in_node->GetChildCount() < 2) {
        WriteCommaList(in_node, io_text);
        return;
    }
    Put(io_text, u'(');
    WriteCommaList(in_node, io_text);
    Put(io_text, u')');
}

simba_wstring PSSql92Generator::GenerateSetQuantifier(PSParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    // Only a set-quantifier node is accepted, and its stored text is returned as is.
    if (PS_NT_SET_QUANTIFIER != in_node->GetNonTerminalType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    return in_node->GetStringValue();
}

simba_wstring PSSql92Generator::GenerateCoalesce(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_COALESCE, __LINE__);
    PSParseNode* list = in_node->GetChild(PS_COALESCE_LIST);
    // The list child must be a COALESCE_LIST; the result is COALESCE(a, b, …).
    CheckKind(list, PS_NT_COALESCE_LIST, __LINE__);
    return KW().COALESCE + KW().LPAREN + GenerateCommaList(list->GetAsNonTerminalParseNode()) + KW().RPAREN;
}

simba_wstring PSSql92Generator::GenerateNullIf(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_NULLIF, __LINE__);
    // Writes NULLIF(a, b), with both operands visited separately.
    return KW().NULLIF + KW().LPAREN + Visit(in_node->GetChild(PS_NULLIF_VALUE)) + KW().COMMA_BLANK +
           Visit(in_node->GetChild(PS_NULLIF_COMPARED)) + KW().RPAREN;
}

simba_wstring PSSql92Generator::GenerateIf(PSNonTerminalParseNode* in_node)
{
    // IF is written as a searched CASE: CASE WHEN c THEN x ELSE y END.
    CheckKind(in_node, PS_NT_IF, __LINE__);
    const Keywords& kw = KW();
    simba_wstring out = NewText();
    AppendText(out, kw.CASE_WHEN);
    WriteWithSpace(in_node->GetChild(PS_IF_CONDITION), out);
    AppendWithSpace(out, kw.THEN);
    WriteWithSpace(in_node->GetChild(PS_IF_THEN), out);
    AppendWithSpace(out, kw.ELSE);
    WriteWithSpace(in_node->GetChild(PS_IF_ELSE), out);
    AppendText(out, kw.END);
    return out;
}

namespace {

// The clauses of a CASE: the list of kind in_listKind, each of in_clauseKind.
PSParseNode* CaseClauses(PSParseNode* in_node, std::size_t in_index, PSNonTerminalType in_listKind, int in_line)
{
    // A missing child index, a list of the wrong kind or an empty list throws invalid argument, so
    // a CASE is never written without a WHEN.
    if (in_node->GetChildCount() <= in_index) { ThrowInvalidArgument(SOURCE, in_line); }
    PSParseNode* list = in_node->GetChild(in_index);
    if (!IsNonTerminalOfKind(list, in_listKind) || (0 == list->GetChildCount())) {
        ThrowInvalidArgument(SOURCE, in_line);
    }
    return list;
}

}  // namespace

simba_wstring PSSql92Generator::GenerateSearchedCase(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_SEARCHED_CASE, __LINE__);
    simba_wstring out = NewText();
    AppendText(out, KW().CASE);
    AppendCaseClauses(out, in_node, PS_SEARCHED_CASE_CLAUSES, PS_NT_SEARCHED_WHEN_CLAUSE_LIST,
                      PS_NT_SEARCHED_WHEN_CLAUSE, PS_SEARCHED_CASE_ELSE);
    return out;
}

simba_wstring PSSql92Generator::GenerateSimpleCase(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_SIMPLE_CASE, __LINE__);
    simba_wstring out = NewText();
    AppendText(out, KW().CASE);
    WriteWithSpace(in_node->GetChild(PS_SIMPLE_CASE_OPERAND), out);
    AppendCaseClauses(out, in_node, PS_SIMPLE_CASE_CLAUSES, PS_NT_SIMPLE_WHEN_CLAUSE_LIST, PS_NT_SIMPLE_WHEN_CLAUSE,
                      PS_SIMPLE_CASE_ELSE);
    return out;
}

// Each clause is kind-checked and written as WHEN w THEN t. The else slot must exist as a child
// but may be absent, and END always closes the text.
void PSSql92Generator::AppendCaseClauses(simba_wstring& io_text, PSNonTerminalParseNode* in_node,
                                         std::size_t in_clauses, PSNonTerminalType in_listKind,
                                         PSNonTerminalType in_clauseKind, std::size_t in_else)
{
    const Keywords& kw = KW();
    PSParseNode* clauses = CaseClauses(in_node, in_clauses, in_listKind, __LINE__);
    const std::size_t count = clauses->GetChildCount();
    for (std::size_t i = 0; i < count; ++i) {
        PSParseNode* clause = clauses->GetChild(i);
        CheckKind(clause, in_clauseKind, __LINE__);
        AppendWithSpace(io_text, kw.WHEN);
        WriteWithSpace(clause->GetChild(PS_WHEN_CLAUSE_WHEN), io_text);
        AppendWithSpace(io_text, kw.THEN);
        WriteWithSpace(clause->GetChild(PS_WHEN_CLAUSE_THEN), io_text);
    }

    if (in_node->GetChildCount() <= in_else) { ThrowInvalidArgument(SOURCE, __LINE__); }
    PSParseNode* elseClause = in_node->GetChild(in_else);
    if (!IsAbsent(elseClause)) {
        CheckKind(elseClause, PS_NT_ELSE_CLAUSE, __LINE__);
        AppendWithSpace(io_text, kw.ELSE);
        WriteWithSpace(elseClause->GetChild(PS_ELSE_CLAUSE_VALUE), io_text);
    }
    AppendText(io_text, kw.END);
}

// ---------------------------------------------------------------------------
// Select items, table references, sort keys and procedure calls.

simba_wstring PSSql92Generator::GenerateDerivedColumn(PSNonTerminalParseNode* in_node)
{
    // Writes value, then AS "alias" when an alias is present; an alias that is not an identifier
    // throws.
    CheckKind(in_node, PS_NT_DERIVED_COLUMN, __LINE__);
    simba_wstring out = NewText();
    Write(in_node->GetChild(PS_DERIVED_COLUMN_VALUE), out);
    PSParseNode* alias = in_node->GetChild(PS_DERIVED_COLUMN_ALIAS);
    if (IsAbsent(alias)) { return out; }
    if (PS_DT_IDENTIFIER != alias->GetDataType()) { ThrowInvalidArgument(SOURCE, __LINE__); }
    AppendKeywordClause(out, KW().AS, GenerateIdentifier(alias));
    return out;
}

simba_wstring PSSql92Generator::GenerateTableReference(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_TABLE_REFERENCE, __LINE__);
    simba_wstring out = NewText();
    Write(in_node->GetChild(PS_TABLE_REFERENCE_TABLE), out);
    PSParseNode* correlation = in_node->GetChild(PS_TABLE_REFERENCE_CORRELATION);
    // Without a correlation name the column list child is never read, so columns are written only
    // after AS name, as in t AS "x"(a, b).
    if (IsAbsent(correlation)) { return out; }
    AppendKeywordClause(out, KW().AS, GenerateIdentifier(correlation));
    PSParseNode* columns = in_node->GetChild(PS_TABLE_REFERENCE_COLUMNS);
    if (!IsAbsent(columns)) {
        AppendText(out, KW().LPAREN);
        AppendText(out, GenerateCommaList(AsNonTerminal(columns, __LINE__)));
        AppendText(out, KW().RPAREN);
    }
    return out;
}

simba_wstring PSSql92Generator::GenerateSortSpecificationList(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    return GenerateCommaList(in_node);
}

simba_wstring PSSql92Generator::GenerateSortSpecification(PSNonTerminalParseNode* in_node)
{
    CheckKind(in_node, PS_NT_SORT_SPECIFICATION, __LINE__);
    // Exactly two children are required; the result is the key, then a blank and the ordering when
    // one is present.
    if (2 != in_node->GetChildCount()) { ThrowInvalidParseTree(__LINE__); }
    simba_wstring out = NewText();
    Write(in_node->GetChild(PS_SORT_SPECIFICATION_KEY), out);
    PSParseNode* ordering = in_node->GetChild(PS_SORT_SPECIFICATION_ORDERING);
    if (!IsAbsent(ordering)) {
        AppendText(out, KW().BLANK);
        Write(ordering, out);
    }
    return out;
}

simba_wstring PSSql92Generator::GenerateGroupByExpressionList(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    return GenerateCommaList(in_node);
}

simba_wstring PSSql92Generator::GenerateProcedureCall(PSNonTerminalParseNode* in_node)
{
    // Writes {, the return-value marker if present, CALL, the name, the parameters and }, so a
    // call without a return value reads {CALL p (1, 2) }.
    CheckKind(in_node, PS_NT_PROCEDURE_CALL, __LINE__);
    const Keywords& kw = KW();
    simba_wstring out = NewText();
    AppendText(out, kw.LBRACE);
    if (!IsAbsent(in_node->GetChild(PS_PROCEDURE_CALL_RETURN_VALUE))) {
        AppendText(out, kw.RETURN_VALUE);
        AppendText(out, kw.BLANK);
    }
    AppendWithSpace(out, kw.CALL);

    PSParseNode* procedure = in_node->GetChild(PS_PROCEDURE_CALL_PROCEDURE);
    CheckNotNull(procedure, __LINE__);
    AppendWithSpace(out, GenerateProcedureName(AsNonTerminal(procedure->GetChild(PS_PROCEDURE_NAME), __LINE__)));
    PSParseNode* parameters = procedure->GetChild(PS_PROCEDURE_PARAMETERS);
    if (!IsAbsent(parameters)) {
        AppendWithSpace(out, GenerateProcedureParameters(AsNonTerminal(parameters, __LINE__)));
    }
    AppendText(out, kw.RBRACE);
    return out;
}

simba_wstring PSSql92Generator::GenerateProcedureParameters(PSNonTerminalParseNode* in_node)
{
    CheckNotNull(in_node, __LINE__);
    // Parameters are always parenthesized, even a single one, unlike a row value list.
    return Parenthesized(GenerateCommaList(in_node));
}

#undef PS_GENERATE_AS

}  // namespace SQLEngine
}  // namespace Simba
