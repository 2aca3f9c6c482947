// PSParseTreeBuilder: the node factories of the grammar actions, the token
// texts, the limit checks and the error of a failed parse.
#include "Parser/PSParseTreeBuilder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Parser/PSGrammarSupport.h"
#include "Parser/PSSqlParser.hpp"
#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace SQLEngine {

namespace {

// Text inserted into a copy of the statement at the error position by MarkStatement, so the
// message shows where the parse stopped.
const char* const MARKER = "<<< ??? >>>";

bool IsLiteralOfType(const PSParseNode* in_node, PSLiteralType in_type)
{
    return in_node->GetDataType() == PS_DT_LITERAL && in_node->GetLiteralType() == in_type;
}

// Token text as wide text into io_value, in the buffer it has.
void WidenInto(simba_wstring& io_value, const char* in_text)
{
    // The converter writes into the string's own UTF-16 buffer, so a node's value is filled
    // without making a second wide string.
    Support::AssignUtf8ToUtf16(io_value.GetU16String(), in_text, std::strlen(in_text));
}

simba_wstring Widen(const char* in_text)
{
    simba_wstring wide(u"");
    WidenInto(wide, in_text);
    return wide;
}

// The statement as UTF-8 into out_text.
void Narrow(const simba_wstring& in_text, std::string& out_text)
{
    const std::u16string& text = in_text.GetU16String();
    Support::AssignUtf16ToUtf8(out_text, text.data(), text.size());
}

// The length in UTF-16 units of UTF-8 text: one for each character, two for
// one of four bytes.
std::size_t Utf16Length(const char* in_text, std::size_t in_length)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < in_length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(in_text[i]);
        units += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
    }
    return units;
}

bool IsLimitValue(const PSParseNode* in_value)
{
    // A TOP or LIMIT value qualifies only as an unsigned integer literal or as a "?" parameter;
    // anything else makes the callers report a syntax error.
    return IsLiteralOfType(in_value, PS_LITERAL_USINT) || in_value->GetDataType() == PS_DT_PARAMETER;
}

}  // namespace

// The delegated constructor checks the limits and reserves the text before m_statement is filled.
// TakeNodeList must run after the fill because it sizes the list from m_statement.size(); run
// earlier, it would always take the minimum of 16.
PSParseTreeBuilder::PSParseTreeBuilder(PSParserLimits* in_limits, const simba_wstring& in_statement)
    : PSParseTreeBuilder(in_limits, in_statement.size(), in_statement.size())
{
    Narrow(in_statement, m_statement);
    TakeNodeList();
}

PSParseTreeBuilder::PSParseTreeBuilder(PSParserLimits* in_limits, const char* in_utf8, std::size_t in_length)
    : PSParseTreeBuilder(in_limits, Utf16Length(in_utf8, in_length), in_length)
{
    m_statement.assign(in_utf8, in_length);
    TakeNodeList();
}

PSParseTreeBuilder::PSParseTreeBuilder(PSParserLimits* in_limits, std::size_t in_units, std::size_t in_bytes)
    : m_root(nullptr), m_limits(in_limits), m_nextParameterIndex(0), m_parameterNodes(0), m_limitMoves(0),
      m_ruleCounts(nullptr)
{
    if (in_limits == nullptr) {
        throw SEInvalidArgumentException({simba_wstring("PSParseTreeBuilder"), simba_wstring("74")});
    }
    // Room for the UTF-8 bytes plus one, taken before either public constructor assigns the
    // statement.
    m_statement = PSTakeText(in_bytes + 1);
    if (!in_limits->IsLimitsOnly()) { in_limits->CheckStatementLength(in_units); }
}

// For example, a 1000-byte statement gives 1000 / 2 + 16 = 516 slots, and no statement gets more
// than 1 << 20.
void PSParseTreeBuilder::TakeNodeList()
{
    // About one node for every two bytes of SQL, so the list rarely grows.
    m_nodes = PSTakeNodeList(std::min<std::size_t>(m_statement.size() / 2 + 16, 1 << 20));
}

PSParseTreeBuilder::~PSParseTreeBuilder()
{
    // Nodes are built with placement new in the node arena, so each one is only destroyed here and
    // never deleted. After a successful Parse the list has been moved to the holder and cleared,
    // so nothing the holder owns is destroyed.
    for (PSParseNode* node : m_nodes) { node->~PSParseNode(); }
    PSKeepNodeList(std::move(m_nodes));
    PSScannerStop(m_scanner);
    ReleaseArena();
    // Any parser stack still held is freed here, including the stacks left behind when a parse
    // unwinds by exception.
    for (void* block : m_parserStacks) { std::free(block); }
    PSKeepText(std::move(m_scannerText));
    PSKeepText(std::move(m_statement));
}

void PSParseTreeBuilder::ReleaseArena() { m_textArena.Release(); }

PSRootParseNode* PSParseTreeBuilder::Parse()
{
    try {
        // The scanner reads its own copy of the text, up to the first NUL,
        // in place: the copy ends in the two NULs the scanner needs there.
        const std::size_t length = std::strlen(m_statement.c_str());
        // Keeps length + 2, the size of the copy with its two NULs, within INT_MAX.
        if (length > static_cast<std::size_t>(INT_MAX) - 2) {
            throw PSParserLogicException(simba_wstring("LexerScannerInitFail"));
        }
        m_scannerText = PSTakeText(length + 2);
        m_scannerText.assign(m_statement.c_str(), length);
        m_scannerText.append(2, '\0');
        m_scanner = PSScannerStartInPlace(&m_scannerText[0], m_scannerText.size(), &m_scannerMemory);
    } catch (...) {
        throw PSParserLogicException(simba_wstring("LexerScannerInitFail"));
    }
    if (m_scanner.scanner == nullptr || m_scanner.buffer == nullptr) {
        throw PSParserLogicException(simba_wstring("LexerScannerInitFail"));
    }

    int result;
    try {
        // Token texts from m_textArena are needed only while yyparse runs, so the arena is
        // released on every path out, both normal and exceptional.
        result = yyparse(this, m_scanner.scanner, m_limits);
    } catch (const std::bad_alloc&) {
        ReleaseArena();
        throw SESqlEngineException(SE_DIAG_MEMORY_ALLOCATION_ERROR, simba_wstring("MemAllocErr"));
    } catch (...) {
        ReleaseArena();
        throw;
    }
    ReleaseArena();

    // Set through yyerror and ReportError. The exception carries the message and the statement
    // with MARKER placed at the recorded column.
    if (m_errorInfo.failed) {
        std::vector<simba_wstring> parameters;
        parameters.push_back(m_errorInfo.message);
        parameters.push_back(simba_wstring(MarkStatement(m_errorInfo.errorColumn)));
        throw PSParserException(m_errorInfo, simba_wstring("ParsingFailure"), parameters);
    }
    // A nonzero result with no recorded error (for example, an abort from a grammar action) still
    // fails, under its own key.
    if (result != 0) { throw PSParserLogicException(simba_wstring("UknownParsingFailure")); }
    if (m_root == nullptr) { return nullptr; }
    // A tree can only be that deep with more nodes than levels, and only
    // when the root's height, with a level for each limit moved, says so.
    const bool mayBeDeep =
        m_root->GetDataType() == PS_DT_NONTERMINAL &&
        1 + static_cast<const PSNonTerminalParseNode*>(m_root)->Height() + m_limitMoves > PS_MAX_TREE_DEPTH;
    // The node count and the height test are cheap filters, so the full MaxDepth walk runs only
    // when both allow a tree past PS_MAX_TREE_DEPTH.
    if (m_nodes.size() > PS_MAX_TREE_DEPTH && mayBeDeep && MaxDepth() > PS_MAX_TREE_DEPTH) {
        PSParserErrorInfo info = m_errorInfo;
        info.failed = true;
        info.message = simba_wstring("statement nested too deeply");
        // MarkStatement subtracts one, so this column puts the marker after the last byte. For
        // example, a 10-byte statement gives column 11, which becomes position 10.
        info.errorColumn = static_cast<simba_int32>(std::min<std::size_t>(m_statement.size() + 1, INT_MAX));
        throw PSParserException(info, simba_wstring("ParsingFailure"),
                                {info.message, simba_wstring(MarkStatement(info.errorColumn))});
    }
    // A root that is not a nonterminal yields a holder with a null tree.
    PSNonTerminalParseNode* root =
        m_root->GetDataType() == PS_DT_NONTERMINAL ? m_root->GetAsNonTerminalParseNode() : nullptr;
    // Every parameter node the grammar makes joins the tree; one taken out
    // again is no longer in the node list.
    const bool parameters =
        m_parameterNodes != 0 && std::any_of(m_nodes.begin(), m_nodes.end(), [](const PSParseNode* in_node) {
            // The m_parameterNodes test skips this scan for statements that never made a
            // parameter.
            return in_node->GetDataType() == PS_DT_PARAMETER;
        });
    // The node list and the node arena pass to the holder. Clearing the list and the root below
    // keeps the destructor from destroying nodes that the holder now owns.
    PSRootParseNode* holder = new PSRootParseNode(root, std::move(m_nodes), std::move(m_nodeArena), parameters);
    m_nodes.clear();
    m_root = nullptr;
    return holder;
}

// For example, with "aé" (61 C3 A9) and column 3, the position is 2, which is the continuation
// byte A9. It steps back to 1, so the marker lands before "é".
std::string PSParseTreeBuilder::MarkStatement(simba_int32 in_errorColumn) const
{
    // Clamp the position to the statement, then back onto the start of a
    // UTF-8 character so the marker never splits one.
    long long position = in_errorColumn <= 0 ? 0 : static_cast<long long>(in_errorColumn) - 1;
    const long long length = static_cast<long long>(m_statement.size());
    if (position > length) { position = length; }
    while (position > 0 && position < length &&
           (static_cast<unsigned char>(m_statement[static_cast<std::size_t>(position)]) & 0xC0) == 0x80) {
        // Stops at position 0 or at the end, where position == length, and inserting there
        // appends.
        --position;
    }
    std::string marked = m_statement;
    marked.insert(static_cast<std::size_t>(position), MARKER);
    return marked;
}

std::size_t PSParseTreeBuilder::MaxDepth() const
{
    // Iterative walk: the tree may be far deeper than the call stack allows.
    if (m_root->GetDataType() != PS_DT_NONTERMINAL) { return 1; }
    std::size_t deepest = 0;
    // The thread keeps the walk's list of nonterminals for its next parses.
    thread_local std::vector<std::pair<const PSNonTerminalParseNode*, std::size_t>> t_pending;
    std::vector<std::pair<const PSNonTerminalParseNode*, std::size_t>>& pending = t_pending;
    pending.clear();
    // The vector is cleared on each call but keeps its capacity across parses; a capacity above 1
    // << 20 entries is given back so one huge tree does not pin that memory for the thread.
    if (pending.capacity() > (std::size_t(1) << 20)) { pending.shrink_to_fit(); }
    pending.emplace_back(static_cast<const PSNonTerminalParseNode*>(m_root), 1);
    while (!pending.empty()) {
        const auto [parent, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // The caller only needs to know that the limit is exceeded, so the walk stops as soon as
        // it is.
        if (deepest > PS_MAX_TREE_DEPTH) { break; }
        const PSChainKind chain = ChainOf(parent->GetKind());
        const simba_uint32 count = parent->ChildCount();
        for (simba_uint32 i = 0; i < count; ++i) {
            PSParseNode* child = parent->ChildAt(i);
            if (!child->IsNonTerminalNode()) {
                // A leaf is one level below its parent and has nothing below it.
                deepest = std::max(deepest, depth + 1);
                continue;
            }
            const PSNonTerminalParseNode* inner = static_cast<const PSNonTerminalParseNode*>(child);
            // The left operand of a chain is the chain's own continuation.
            const bool sameLevel = i == 0 && chain != PS_CHAIN_NONE && ChainOf(inner->GetKind()) == chain;
            // For example, in a AND b AND c, the outer AND is at depth 1 and its left child AND
            // stays at depth 1, so the leaves are at depth 2.
            pending.emplace_back(inner, sameLevel ? depth : depth + 1);
        }
    }
    return deepest;
}

template<typename NodeT, typename... Args>
__attribute__((always_inline)) inline NodeT* PSParseTreeBuilder::Register(Args&&... in_args)
{
    // Allocation failure returns nullptr instead of throwing, so grammar actions see a failed
    // factory as a null node. An exception from NodeT's constructor is not caught here; the
    // calling factories catch bad_alloc.
    void* memory;
    try {
        memory = m_nodeArena.Allocate(sizeof(NodeT));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    NodeT* node = new (memory) NodeT(std::forward<Args>(in_args)...);
    try {
        m_nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        // The node is destroyed if it cannot be listed, because only listed nodes are destroyed
        // later. Its arena memory is not returned here.
        node->~NodeT();
        return nullptr;
    }
    return node;
}

PSNonTerminalParseNode* PSParseTreeBuilder::CreateNonTerminalNode(PSNonTerminalType in_kind,
                                                                  std::initializer_list<PSParseNode*> in_children)
{
    for (PSParseNode* child : in_children) {
        // A null child means an inner factory ran out of memory, so the failure propagates upward
        // as nullptr without building this node.
        if (child == nullptr) { return nullptr; }
    }
    try {
        PSNonTerminalParseNode* node = Register<PSNonTerminalParseNode>(in_kind);
        if (node != nullptr) {
            // If PushChild throws bad_alloc, the node is already in m_nodes and is destroyed with
            // the others by the destructor.
            for (PSParseNode* child : in_children) { node->PushChild(child); }
        }
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PSParseNode* PSParseTreeBuilder::CreateNullNode() { return Register<PSNullParseNode>(); }

PSParseNode* PSParseTreeBuilder::CreateIdentifierNode(const char* in_text, bool in_quoted)
{
    try {
        PSIdentifierParseNode* node = Register<PSIdentifierParseNode>(in_quoted);
        if (node != nullptr) { WidenInto(node->m_value, in_text); }
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PSParseNode* PSParseTreeBuilder::CreateLiteralNode(const char* in_text, PSLiteralType in_type)
{
    try {
        PSLiteralParseNode* node = Register<PSLiteralParseNode>(in_type);
        if (node != nullptr) { WidenInto(node->m_value, in_text); }
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PSParseNode* PSParseTreeBuilder::CreateFlagNode(PSNonTerminalType in_kind, PSFlagType in_value)
{
    return Register<PSFlagParseNode>(in_kind, in_value);
}

PSParseNode* PSParseTreeBuilder::CreateScalarOrAggrFnNode(const char* in_name, bool in_quoted)
{
    try {
        return Register<PSScalarOrAggrFnParseNode>(Widen(in_name), in_quoted);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PSParseNode* PSParseTreeBuilder::CreateParameterNode(bool in_omittedArgument)
{
    // Counted before registering, so Parse's quick test may pass even if the node was never made;
    // the scan there decides.
    ++m_parameterNodes;
    if (in_omittedArgument) { return Register<PSParameterParseNode>(static_cast<simba_uint16>(0xFFFF), true); }
    PSParseNode* node = Register<PSParameterParseNode>(m_nextParameterIndex, false);
    // The index advances only when a "?" node exists, so successful "?" nodes are numbered 0, 1, 2
    // in order. Omitted arguments take no index.
    if (node != nullptr) { ++m_nextParameterIndex; }
    return node;
}

simba_uint32 PSParseTreeBuilder::ReadPrecision(PSParseNode* in_precision, simba_uint32 in_low, const char* in_rangeKey)
{
    // A missing or non-literal precision node gives the default of 9.
    if (in_precision == nullptr || in_precision->GetDataType() != PS_DT_LITERAL) { return 9; }
    // Range-checked on the digits themselves: a value is never narrowed first.
    const std::u16string& digits = in_precision->GetStringValue().GetU16String();
    simba_uint32 value = 0;
    bool inRange = !digits.empty();
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            inRange = false;
            break;
        }
        value = value * 10 + static_cast<simba_uint32>(c - u'0');
        // Stopping at 9 keeps value from ever overflowing. For example, "12" reaches 12 after its
        // second digit and is rejected; "0" fails a leading precision because in_low is 1.
        if (value > 9) {
            inRange = false;
            break;
        }
    }
    // This PSParserException is not caught by the interval factories, so a range error leaves the
    // grammar action as an exception.
    if (!inRange || value < in_low) { throw PSParserException(m_errorInfo, simba_wstring(in_rangeKey)); }
    return value;
}

PSParseNode* PSParseTreeBuilder::CreateIntervalDataTypeNode(PSIntervalType in_type, PSParseNode* in_leading,
                                                            PSParseNode* in_fractional)
{
    const simba_uint32 leading = ReadPrecision(in_leading, 1, "LeadingPrecisionRangeError");
    const simba_uint32 fractional = ReadPrecision(in_fractional, 0, "FractionalPrecisionRangeError");
    PSParseNode* type = Register<PSIntervalDataTypeParseNode>(in_type, leading, fractional);
    if (type == nullptr) { return nullptr; }
    // The interval type node is wrapped in a DATA_TYPE nonterminal. If that wrap fails, the type
    // node stays listed and is destroyed with the rest.
    return CreateNonTerminalNode(PS_NT_DATA_TYPE, {type});
}

PSParseNode* PSParseTreeBuilder::CreateIntervalLiteralNode(PSLiteralType in_kind, PSParseNode* in_sign,
                                                           PSParseNode* in_string, PSParseNode* in_leading,
                                                           PSParseNode* in_fractional)
{
    try {
        simba_wstring text = in_string->GetStringValue();
        if (text.GetLength() > 1) {
            // Drops the first and last characters of the string token, then trims. For example, "'
            // 1-2 '" becomes 1-2, and with a sign literal of "-" it becomes -1-2.
            text = text.Substr(1, text.GetLength() - 2);
            text.Trim();
        }
        if (in_sign != nullptr && in_sign->GetDataType() == PS_DT_LITERAL) { text = in_sign->GetStringValue() + text; }
        const simba_uint32 leading = ReadPrecision(in_leading, 1, "LeadingPrecisionRangeError");
        const simba_uint32 fractional = ReadPrecision(in_fractional, 0, "FractionalPrecisionRangeError");
        return Register<PSIntervalLiteralParseNode>(in_kind, text, leading, fractional);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PSParseTreeBuilder::DeleteNode(PSParseNode* in_node)
{
    // The search runs from the back, where the most recently made nodes are. std::next(it).base()
    // is the forward iterator to the same element.
    auto it = std::find(m_nodes.rbegin(), m_nodes.rend(), in_node);
    if (it != m_nodes.rend()) {
        m_nodes.erase(std::next(it).base());
        // A node that is not in the list is left alone. A listed node is destroyed in place, and
        // its arena memory is not returned.
        in_node->~PSParseNode();
    }
}

char* PSParseTreeBuilder::AllocateTokenText(std::size_t in_size)
{
    try {
        char* text = m_textArena.AllocateText(in_size);
        std::memset(text, 0, in_size);
        return text;
    } catch (const std::bad_alloc&) {
        // Unlike the node factories, text allocation failure throws at once as an engine memory
        // error.
        throw SESqlEngineException(SE_DIAG_MEMORY_ALLOCATION_ERROR, simba_wstring("MemAllocErr"));
    }
}

char* PSParseTreeBuilder::CopyTokenText(const char* in_text, std::size_t in_length, bool in_quoted)
{
    // Every byte is written below, so the buffer needs no zero fill.
    char* text;
    try {
        // Two extra bytes are taken: the mark byte in front of the text and the NUL after it. The
        // returned pointer is one past the mark, which is why IsQuotedTokenText reads text[-1].
        text = m_textArena.AllocateText(in_length + 2) + 1;
    } catch (const std::bad_alloc&) {
        throw SESqlEngineException(SE_DIAG_MEMORY_ALLOCATION_ERROR, simba_wstring("MemAllocErr"));
    }
    text[-1] = in_quoted ? QUOTED_TEXT_MARK : PLAIN_TEXT_MARK;
    std::memcpy(text, in_text, in_length);
    text[in_length] = '\0';
    return text;
}

void PSParseTreeBuilder::ReportError(const PSLocation* in_location, const char* in_message)
{
    m_errorInfo.message = simba_wstring(in_message);
    // The root is dropped, and Parse then throws because failed is set. If several errors are
    // reported, the last one's message and column are kept.
    m_root = nullptr;
    m_errorInfo.errorColumn = in_location->last_column;
    m_errorInfo.failed = true;
}

void PSParseTreeBuilder::MoveErrorColumnBack(PSLocation* io_location, std::size_t in_columns)
{
    // Both the step and the result are clamped so the int column cannot overflow. For example,
    // column 20 moved back 5 gives 15.
    long long column = static_cast<long long>(io_location->last_column) -
                       static_cast<long long>(std::min<std::size_t>(in_columns, INT_MAX));
    io_location->last_column = static_cast<int>(std::max<long long>(column, INT_MIN));
}

bool PSParseTreeBuilder::CheckLimitValue(PSParseNode* in_limit, std::size_t& out_back)
{
    PSParseNode* value = in_limit->GetChild(PS_LIMIT_VALUE);
    if (IsLimitValue(value)) { return true; }
    // On failure, out_back is the length of the value's text, which the caller can pass to
    // MoveErrorColumnBack.
    out_back = value->GetStringValue().size();
    return false;
}

PSParseTreeBuilder::LimitMoveResult PSParseTreeBuilder::MoveLimit(PSParseNode* in_limit, PSParseNode* in_target,
                                                                  std::size_t& out_back)
{
    // A null limit part means there was no LIMIT, so there is nothing to move.
    if (in_limit->GetDataType() == PS_DT_NULL) { return LIMIT_OK; }
    if (in_target->GetDataType() != PS_DT_NONTERMINAL || in_target->GetNonTerminalType() != PS_NT_SELECT_STATEMENT) {
        // Out_back covers the value's text plus six more columns.
        out_back = in_limit->GetChild(PS_LIMIT_VALUE)->GetStringValue().size() + 6;
        return LIMIT_SYNTAX_ERROR;
    }
    if (in_target->GetChild(PS_SELECT_STATEMENT_LIMIT)->GetDataType() != PS_DT_NULL) {
        // A select that already has a row limit from TOP cannot take a LIMIT as well.
        ThrowSqlError(SE_ERR_TopAndLimit);
    }
    PSParseNode* value = in_limit->GetChild(PS_LIMIT_VALUE);
    if (!IsLimitValue(value)) {
        out_back = value->GetStringValue().size();
        return LIMIT_SYNTAX_ERROR;
    }
    PSParseNode* percent = CreateNullNode();
    // LIMIT_ABORT means a node could not be made for lack of memory.
    if (percent == nullptr) { return LIMIT_ABORT; }
    PSParseNode* rowLimit = CreateNonTerminalNode(PS_NT_SELECT_LIMIT, {value, percent});
    if (rowLimit == nullptr) { return LIMIT_ABORT; }
    // The select's old null limit child is removed from the list before it is replaced. The value
    // node is reused inside rowLimit, and then the emptied LIMIT node itself is deleted.
    DeleteNode(in_target->GetChild(PS_SELECT_STATEMENT_LIMIT));
    in_target->SetChild(PS_SELECT_STATEMENT_LIMIT, rowLimit);
    // Counted so that Parse's height test allows for the extra level this move may add.
    ++m_limitMoves;
    DeleteNode(in_limit);
    return LIMIT_OK;
}

void* PSParseTreeBuilder::AllocateParserStack(std::size_t in_size)
{
    try {
        // Reserving first means the push_back after malloc cannot throw, so a block is never
        // allocated without also being recorded.
        m_parserStacks.reserve(m_parserStacks.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* block = std::malloc(in_size);
    if (block != nullptr) { m_parserStacks.push_back(block); }
    return block;
}

void PSParseTreeBuilder::FreeParserStack(void* in_block)
{
    auto it = std::find(m_parserStacks.begin(), m_parserStacks.end(), in_block);
    if (it != m_parserStacks.end()) { m_parserStacks.erase(it); }
    // The block is freed even if it is not in the list.
    std::free(in_block);
}

}  // namespace SQLEngine
}  // namespace Simba

void yyerror(Simba::SQLEngine::PSLocation* location, Simba::SQLEngine::PSParseTreeBuilder* builder, void*,
             Simba::SQLEngine::PSParserLimits*, const char* message)
{
    // The scanner and the limits are not needed here; the builder records the message and the
    // location's last column.
    builder->ReportError(location, message);
}
