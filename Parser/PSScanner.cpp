// The SQL scanner: the sorted keyword table and its hash lookup, token codes,
// numbers, quoted texts and identifiers.
#include <cstring>
#include <new>

#include "Parser/PSScannerActions.h"

namespace Simba {
namespace SQLEngine {

namespace {

// One keyword: its spelling as compared with the upper-cased input, its byte length, its token
// code, and whether the scanner keeps its text as the token's value.
struct KeywordEntry {
    const char* word;
    std::size_t length;
    int token;
    bool textValued;
};

// PS_KW_##value in the macro picks one of these two from the value column of the def file.
const bool PS_KW_TEXT = true;
const bool PS_KW_NONE = false;

// Alphabetical (by byte), closed by an entry with an empty word.
constexpr KeywordEntry KEYWORDS[] = {
#define PS_KEYWORD(word, value) {#word, sizeof(#word) - 1, T_##word, PS_KW_##value},
#include "Parser/PSKeywords.def"
#undef PS_KEYWORD
    {"", 0, 0, false}};

// Minus one for the closing entry.
constexpr std::size_t KEYWORD_COUNT = sizeof(KEYWORDS) / sizeof(KEYWORDS[0]) - 1;
static_assert(KEYWORD_COUNT == 117, "117 keywords and the closing entry");

// This byte comparison runs at compile time and stops at in_a's end, so a prefix sorts below its
// longer word: "AS" against "ASC" gives '\0' minus 'C', which is negative.
constexpr int CompareWords(const char* in_a, const char* in_b)
{
    std::size_t i = 0;
    while (in_a[i] != '\0' && in_a[i] == in_b[i]) { ++i; }
    return static_cast<unsigned char>(in_a[i]) - static_cast<unsigned char>(in_b[i]);
}

// Each word must be strictly above the one before it, which rules out both misordering and
// duplicates.
constexpr bool KeywordsSorted()
{
    for (std::size_t i = 1; i < KEYWORD_COUNT; ++i) {
        if (CompareWords(KEYWORDS[i - 1].word, KEYWORDS[i].word) >= 0) { return false; }
    }
    return true;
}
static_assert(KeywordsSorted(), "the keyword list is in byte order, each word once");

// LookupKeyword uses this length to size its stack buffer and to reject longer words without
// hashing them.
constexpr std::size_t LongestKeyword()
{
    std::size_t longest = 0;
    for (std::size_t i = 0; i < KEYWORD_COUNT; ++i) {
        longest = KEYWORDS[i].length > longest ? KEYWORDS[i].length : longest;
    }
    return longest;
}
constexpr std::size_t MAX_KEYWORD_LENGTH = LongestKeyword();

// Token codes of the named tokens run from 258 to 391.
constexpr int FIRST_NAMED_TOKEN = 258;
constexpr int LAST_NAMED_TOKEN = 391;

// The table has one flag per named token; tokens that are not keywords stay false.
struct TextValuedTable {
    bool valued[LAST_NAMED_TOKEN - FIRST_NAMED_TOKEN + 1];
};

// A keyword token outside 258 to 391 would index past the array, and in this constant evaluation
// that fails to compile.
constexpr TextValuedTable MakeTextValuedTable()
{
    TextValuedTable table{};
    for (std::size_t i = 0; i < KEYWORD_COUNT; ++i) {
        table.valued[KEYWORDS[i].token - FIRST_NAMED_TOKEN] = KEYWORDS[i].textValued;
    }
    return table;
}
constexpr TextValuedTable TEXT_VALUED = MakeTextValuedTable();

// LookupSqlTypeName scans this list in order and returns the entry itself, so the token's text is
// this spelling, not the input's.
const char* const SQL_TYPE_NAMES[] = {"SQL_BIGINT",
                                      "SQL_BINARY",
                                      "SQL_BIT",
                                      "SQL_CHAR",
                                      "SQL_DATE",
                                      "SQL_DECIMAL",
                                      "SQL_DOUBLE",
                                      "SQL_FLOAT",
                                      "SQL_GUID",
                                      "SQL_INTEGER",
                                      "SQL_INTERVAL_DAY",
                                      "SQL_INTERVAL_DAY_TO_HOUR",
                                      "SQL_INTERVAL_DAY_TO_MINUTE",
                                      "SQL_INTERVAL_DAY_TO_SECOND",
                                      "SQL_INTERVAL_HOUR",
                                      "SQL_INTERVAL_HOUR_TO_MINUTE",
                                      "SQL_INTERVAL_HOUR_TO_SECOND",
                                      "SQL_INTERVAL_MINUTE",
                                      "SQL_INTERVAL_MINUTE_TO_SECOND",
                                      "SQL_INTERVAL_MONTH",
                                      "SQL_INTERVAL_SECOND",
                                      "SQL_INTERVAL_YEAR",
                                      "SQL_INTERVAL_YEAR_TO_MONTH",
                                      "SQL_LONGVARBINARY",
                                      "SQL_LONGVARCHAR",
                                      "SQL_NUMERIC",
                                      "SQL_REAL",
                                      "SQL_SMALLINT",
                                      "SQL_TIME",
                                      "SQL_TIMESTAMP",
                                      "SQL_TYPE_DATE",
                                      "SQL_TYPE_TIME",
                                      "SQL_TYPE_TIMESTAMP",
                                      "SQL_TINYINT",
                                      "SQL_VARBINARY",
                                      "SQL_VARCHAR",
                                      "SQL_WCHAR",
                                      "SQL_WLONGVARCHAR",
                                      "SQL_WVARCHAR"};

static_assert(sizeof(SQL_TYPE_NAMES) / sizeof(SQL_TYPE_NAMES[0]) == 39, "39 data type names");

const char* const TSI_NAMES[] = {"SQL_TSI_DAY",    "SQL_TSI_HOUR",  "SQL_TSI_FRAC_SECOND",
                                 "SQL_TSI_MINUTE", "SQL_TSI_MONTH", "SQL_TSI_QUARTER",
                                 "SQL_TSI_SECOND", "SQL_TSI_WEEK",  "SQL_TSI_YEAR"};

// Longest number text a token may hold (its buffer is one byte more).
const std::size_t MAX_NUMBER_LENGTH = 1100;

// Only ASCII letters change; the bytes of multibyte UTF-8 characters pass through untouched.
char AsciiUpper(char in_c) { return (in_c >= 'a' && in_c <= 'z') ? static_cast<char>(in_c - 'a' + 'A') : in_c; }

// This is true only when in_text, ignoring case, is the whole of in_word: "sql_bit" matches
// "SQL_BIT", but "SQL_BI" and "SQL_BITS" do not.
bool EqualsIgnoreCase(const char* in_text, std::size_t in_length, const char* in_word)
{
    std::size_t i = 0;
    for (; i < in_length; ++i) {
        if (in_word[i] == '\0' || AsciiUpper(in_text[i]) != AsciiUpper(in_word[i])) { return false; }
    }
    return in_word[i] == '\0';
}

simba_wstring Wide(const char* in_text, std::size_t in_length) { return simba_wstring::FromUTF8(in_text, in_length); }

// Copies in place, keeping one byte of each doubled in_a or in_b. With '[' and ']', a]]b[[c
// becomes a]b[c and 5 is returned; the NUL written at the new end needs the buffer to have a byte
// at index in_length.
std::size_t Collapse(char* io_text, std::size_t in_length, char in_a, char in_b)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < in_length; ++i) {
        // out never passes i, so no byte is overwritten before it is read.
        io_text[out++] = io_text[i];
        if ((io_text[i] == in_a || io_text[i] == in_b) && i + 1 < in_length && io_text[i + 1] == io_text[i]) { ++i; }
    }
    io_text[out] = '\0';
    return out;
}

}  // namespace

// A null text is false; otherwise the whole text must equal the word, ignoring case.
bool PSTextEqualsIgnoreCase(const char* in_text, const char* in_word)
{
    return in_text != nullptr && EqualsIgnoreCase(in_text, std::strlen(in_text), in_word);
}

void PSScannerFatalError(const char*)
{
    // flex stops only when it cannot get memory for its buffers.
    throw SESqlEngineException(SE_DIAG_MEMORY_ALLOCATION_ERROR, simba_wstring("MemAllocErr"));
}

namespace {

// The keywords in an open-addressed table keyed by a hash of the upper-case
// word: a word is found, or found absent, in a probe or two.
const std::size_t KEYWORD_SLOTS = 512;
static_assert(KEYWORD_SLOTS >= 4 * KEYWORD_COUNT, "a sparse table");

// The hash is seeded with the length; for the word "AS": (2*31+65)*31+83 = 4020, which lands in
// slot 4020 % 512 = 436.
std::size_t HashWord(const char* in_upper, std::size_t in_length)
{
    std::size_t hash = in_length;
    for (std::size_t i = 0; i < in_length; ++i) { hash = hash * 31 + static_cast<unsigned char>(in_upper[i]); }
    return hash;
}

struct KeywordTable {
    // Index + 1 into KEYWORDS, 0 for an empty slot.
    unsigned char slots[KEYWORD_SLOTS];

    // Collisions move to the next free slot, wrapping at the end. With 117 words in 512 slots some
    // slot always stays empty, so each probe in LookupKeyword ends.
    KeywordTable() : slots()
    {
        for (std::size_t i = 0; i < KEYWORD_COUNT; ++i) {
            std::size_t slot = HashWord(KEYWORDS[i].word, KEYWORDS[i].length) % KEYWORD_SLOTS;
            while (slots[slot] != 0) { slot = (slot + 1) % KEYWORD_SLOTS; }
            slots[slot] = static_cast<unsigned char>(i + 1);
        }
    }
};
// Index + 1 must fit an unsigned char, with 0 reserved for an empty slot.
static_assert(KEYWORD_COUNT < 255, "keyword indexes fit a byte");

// The function-local static is built on the first call; C++11 runs that once even when first calls
// race.
const KeywordTable& Keywords()
{
    static const KeywordTable table;
    return table;
}

}  // namespace

// Returns the keyword's token code, or 0. Empty words, and words longer than any keyword, return 0
// at once, which also keeps upper within bounds.
int LookupKeyword(const char* in_text, std::size_t in_length)
{
    if (in_length == 0 || in_length > MAX_KEYWORD_LENGTH) { return 0; }
    // The upper-case word and its hash (as HashWord makes it) in one pass.
    char upper[MAX_KEYWORD_LENGTH + 1];
    // This must match HashWord on the upper-cased bytes, or a keyword would be looked for in the
    // wrong slot.
    std::size_t hash = in_length;
    for (std::size_t i = 0; i < in_length; ++i) {
        upper[i] = AsciiUpper(in_text[i]);
        hash = hash * 31 + static_cast<unsigned char>(upper[i]);
    }
    const KeywordTable& table = Keywords();
    for (std::size_t slot = hash % KEYWORD_SLOTS;; slot = (slot + 1) % KEYWORD_SLOTS) {
        const unsigned char entry = table.slots[slot];
        // An empty slot ends the chain, so the word is not a keyword.
        if (entry == 0) { return 0; }
        const KeywordEntry& keyword = KEYWORDS[entry - 1];
        // Another word hashed near this one; probing continues.
        if (keyword.length != in_length) { continue; }
        std::size_t i = 0;
        while (i < in_length && keyword.word[i] == upper[i]) { ++i; }
        if (i == in_length) { return keyword.token; }
    }
}

// Token 0, single-character tokens and anything outside the named range are never text-valued.
bool IsTextValuedKeyword(int in_token)
{
    return in_token >= FIRST_NAMED_TOKEN && in_token <= LAST_NAMED_TOKEN &&
           TEXT_VALUED.valued[in_token - FIRST_NAMED_TOKEN];
}

const char* LookupSqlTypeName(const char* in_text, std::size_t in_length)
{
    for (const char* name : SQL_TYPE_NAMES) {
        if (EqualsIgnoreCase(in_text, in_length, name)) { return name; }
    }
    return nullptr;
}

bool IsTsiIntervalName(const char* in_text, std::size_t in_length)
{
    for (const char* name : TSI_NAMES) {
        if (EqualsIgnoreCase(in_text, in_length, name)) { return true; }
    }
    return false;
}

std::size_t UnescapeBackquotes(char* io_text, std::size_t in_length) { return Collapse(io_text, in_length, '`', '`'); }
std::size_t UnescapeDoubleQuotes(char* io_text, std::size_t in_length)
{
    return Collapse(io_text, in_length, '"', '"');
}
std::size_t UnescapeBrackets(char* io_text, std::size_t in_length) { return Collapse(io_text, in_length, '[', ']'); }

// Any 18 digits fit a signed 64-bit value. With exactly 19 digits, memcmp order equals numeric
// order, so 9223372036854775807 is T_USINT_LIT and 9223372036854775808 is T_DECNUM_LIT.
int PSIntegerToken(const char* in_text, std::size_t in_length)
{
    if (in_length <= 18) { return T_USINT_LIT; }
    if (in_length == 19 && std::memcmp(in_text, "9223372036854775808", 19) < 0) { return T_USINT_LIT; }
    return T_DECNUM_LIT;
}

int PSScanCharLiteral(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                      PSParserLimits* in_limits)
{
    // The check sees the raw bytes, with the quotes and any doubled quotes still in.
    in_limits->CheckCharLiteralLength(in_text, in_length);
    char* value = in_builder->CopyTokenText(in_text, in_length);
    // Inside the quotes, '' stands for one quote; the quotes themselves stay.
    std::size_t out = 1;
    // The loop runs from after the opening quote to before the closing one, and each '' keeps its
    // first half: 'it''s' (7 bytes) becomes 'it's' (6).
    for (std::size_t i = 1; i + 1 < in_length; ++i) {
        value[out++] = value[i];
        if (value[i] == '\'') { ++i; }
    }
    value[out++] = '\'';
    value[out] = '\0';
    out_value->text = value;
    return T_CHAR_STR_LIT;
}

int PSScanTsiName(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                  PSParserLimits* in_limits)
{
    // The length is checked before the name, so an over-long name reports the length error.
    in_limits->CheckIdentifierLength(in_text, in_length);
    out_value->text = in_builder->CopyTokenText(in_text, in_length);
    if (!IsTsiIntervalName(in_text, in_length)) {
        ThrowSqlError(SE_ERR_InvalidSqlDataTypeSpecified, {Wide(in_text, in_length)});
    }
    return T_TSIDATATYPE;
}

int PSScanTypeName(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParserLimits* in_limits)
{
    in_limits->CheckIdentifierLength(in_text, in_length);
    const char* name = LookupSqlTypeName(in_text, in_length);
    if (name == nullptr) { ThrowSqlError(SE_ERR_InvalidSqlDataTypeSpecified, {Wide(in_text, in_length)}); }
    // The static name needs no copy from the builder.
    out_value->text = name;
    return T_DATATYPE;
}

int PSScanNumber(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                 int in_token)
{
    // Only the length is checked; the digits are kept as text.
    if (in_length > MAX_NUMBER_LENGTH) {
        // Beyond the supported length: a syntax error at this token.
        return T_INVALID_CHAR;
    }
    out_value->text = in_builder->CopyTokenText(in_text, in_length);
    return in_token;
}

int PSScanQuotedIdentifier(const char* in_text, std::size_t in_length, char in_open, YYSTYPE* out_value,
                           PSParseTreeBuilder* in_builder, PSParserLimits* in_limits)
{
    // The copy leaves out both delimiters.
    char* value = in_builder->CopyTokenText(in_text + 1, in_length - 2, true);
    std::size_t length = in_length - 2;
    switch (in_open) {
    case '"': length = UnescapeDoubleQuotes(value, length); break;
    case '[': length = UnescapeBrackets(value, length); break;
    // Any opener other than '"' and '[' is taken to be a backquote.
    default: length = UnescapeBackquotes(value, length); break;
    }
    // The check runs after unescaping, so "a""b" counts as a"b, which is 3 bytes.
    in_limits->CheckIdentifierLength(value, length);
    out_value->text = value;
    return T_QIDENTIFIER;
}

int PSScanWord(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
               PSParserLimits* in_limits)
{
    const int keyword = LookupKeyword(in_text, in_length);
    // These three keywords keep their text, and they skip both the reserved-word check and the
    // length check.
    if (keyword == T_CURRENT_DATE || keyword == T_CURRENT_TIME || keyword == T_CURRENT_TIMESTAMP) {
        out_value->text = in_builder->CopyTokenText(in_text, in_length);
        return keyword;
    }
    // Other keywords carry no text. Text-valued keywords and plain words go on to the same checks
    // and copy.
    if (keyword != 0 && !IsTextValuedKeyword(keyword)) { return keyword; }
    // The guard avoids building the wide string when there is no set.
    if (in_limits->HasReservedWords()) { in_limits->CheckReservedWord(Wide(in_text, in_length)); }
    in_limits->CheckIdentifierLength(in_text, in_length);
    out_value->text = in_builder->CopyTokenText(in_text, in_length);
    return keyword != 0 ? keyword : T_IDENTIFIER;
}

}  // namespace SQLEngine
}  // namespace Simba

namespace Simba {
namespace SQLEngine {

namespace {

// The length of the longest quoted token at in_text[in_at] closed by in_close,
// a doubled in_close standing for itself (and, for brackets, a doubled opener
// too); 0 when the delimiter is never closed.
std::size_t QuotedLength(const std::string& in_text, std::size_t in_at, char in_close, char in_open)
{
    // Records the length up to the last closer seen. For 'ab''c with nothing after, it returns 4,
    // which covers 'ab'.
    std::size_t longest = 0;
    std::size_t i = in_at + 1;
    while (i < in_text.size() && in_text[i] != '\0') {
        const char c = in_text[i];
        const char next = i + 1 < in_text.size() ? in_text[i + 1] : '\0';
        if (c == in_close) {
            longest = i + 1 - in_at;
            if (next != in_close) { break; }
            i += 2;
        } else if (in_open != '\0' && c == in_open) {
            // A lone '[' inside brackets ends the scan, returning the last closer's length, or 0.
            if (next != in_open) { break; }
            i += 2;
        } else {
            ++i;
        }
    }
    return longest;
}

// Walks the statement's bytes as the scanner splits them, up to a NUL:
// in_piece(from, to) for each quoted token, "--(*" and "*)--" whole and for
// every other byte outside comments alone; a block comment never closed is
// one piece, as it is an invalid token. Stops where in_piece returns true.
template<typename Piece> void WalkStatement(const std::string& in_text, Piece in_piece)
{
    const std::size_t size = in_text.size();
    // Past the end, this yields '\0', so the four-byte lookaheads never read out of range.
    auto at = [&in_text, size](std::size_t i) { return i < size ? in_text[i] : '\0'; };
    std::size_t i = 0;
    while (i < size && in_text[i] != '\0') {
        const char c = in_text[i];
        std::size_t next = i + 1;
        if ((c == '-' && at(i + 1) == '-' && at(i + 2) == '(' && at(i + 3) == '*') ||
            (c == '*' && at(i + 1) == ')' && at(i + 2) == '-' && at(i + 3) == '-')) {
            next = i + 4;
        } else if ((c == '-' && at(i + 1) == '-') || (c == '#' && at(i + 1) == '#')) {
            // A line comment is skipped without a piece; the newline that ends it becomes its own
            // piece next time round.
            while (i < size && in_text[i] != '\0' && in_text[i] != '\n') { ++i; }
            continue;
        } else if (c == '/' && at(i + 1) == '*') {
            std::size_t j = i + 2;
            while (j < size && in_text[j] != '\0' && !(in_text[j] == '*' && at(j + 1) == '/')) { ++j; }
            if (j < size && in_text[j] != '\0') {
                i = j + 2;
                continue;
            }
            next = j;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const std::size_t length = QuotedLength(in_text, i, c == '[' ? ']' : c, c == '[' ? '[' : '\0');
            // An unclosed quote yields a one-byte piece, so the walk carries on into its contents.
            next = i + (length == 0 ? 1 : length);
        }
        if (in_piece(i, next)) { return; }
        i = next;
    }
}

// Semicolons and the blanks that may end a statement: the scanner's
// blanks but 0x8D (a word there) and the form feed and vertical tab.
inline bool EndsStatement(char in_c)
{
    return in_c == ';' || in_c == ' ' || in_c == '\t' || in_c == '\r' || in_c == '\n' || in_c == '\f' || in_c == '\v';
}

}  // namespace

bool PSHasParameterMarker(const std::string& in_text)
{
    // Without a '?' anywhere there is nothing to look at more closely.
    if (in_text.find('?') == std::string::npos) { return false; }
    bool found = false;
    WalkStatement(in_text, [&in_text, &found](std::size_t in_from, std::size_t in_to) {
        // A '?' inside quotes or a comment is never a piece of its own, so it does not count;
        // returning true stops the walk with found still set.
        found = in_to == in_from + 1 && in_text[in_from] == '?';
        return found;
    });
    return found;
}

std::size_t PSTrimmedLength(const std::string& in_text)
{
    // Only ';' and blanks are dropped, not comments: "SELECT 1 ;\n" gives 8.
    std::size_t end = in_text.size();
    while (end > 0 && EndsStatement(in_text[end - 1])) { --end; }
    return end;
}

std::size_t PSStatementLength(const std::string& in_text)
{
    const char* text = in_text.data();
    std::size_t end = 0;
    WalkStatement(in_text, [text, &end](std::size_t in_from, std::size_t in_to) {
        // end moves past each piece except a single ending byte, so trailing semicolons, blanks
        // and comments are left out: "SELECT 1; -- x" gives 8. A quoted ';' lies inside a longer
        // piece and still counts.
        if (in_to != in_from + 1 || !EndsStatement(text[in_from])) { end = in_to; }
        return false;
    });
    return end;
}

}  // namespace SQLEngine
}  // namespace Simba
