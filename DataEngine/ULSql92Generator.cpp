// The driver's SQL-92 generator overrides.
#include "DataEngine/ULSql92Generator.h"

#include <typeinfo>

namespace Simba {
namespace RurevEduve {

using Simba::Support::simba_wstring;
using namespace Simba::SQLEngine;

namespace {

// Equal to in_ascii ignoring the case of ASCII letters.
bool EqualsIgnoringAsciiCase(const simba_wstring& in_text, const char* in_ascii)
{
    // Walks the ASCII string and fails as soon as the text runs out or a character differs after
    // folding a to z to upper case. It then requires the text to end there too:
    // "Current_Timestamp" matches "CURRENT_TIMESTAMP", but "CURRENT_TIMESTAMPS" does not.
    const std::u16string& text = in_text.GetU16String();
    std::size_t i = 0;
    for (; in_ascii[i] != '\0'; ++i) {
        if (i >= text.size()) { return false; }
        char16_t a = text[i];
        char16_t b = static_cast<unsigned char>(in_ascii[i]);
        if ((a >= u'a') && (a <= u'z')) { a = static_cast<char16_t>(a - u'a' + u'A'); }
        if ((b >= u'a') && (b <= u'z')) { b = static_cast<char16_t>(b - u'a' + u'A'); }
        if (a != b) { return false; }
    }
    return i == text.size();
}

}  // namespace

ULSql92Generator::ULSql92Generator(bool in_flag, bool in_useLimit) : PSSql92Generator(in_flag, in_useLimit) {}

ULSql92Generator::~ULSql92Generator() {}

// True only when the object is exactly this class; any class derived from it answers false.
bool ULSql92Generator::WritesInPlace() const { return typeid(*this) == typeid(ULSql92Generator); }

simba_wstring ULSql92Generator::GenerateOuterJoinEscape(PSNonTerminalParseNode* in_node)
{
    PSParseNode* join = in_node->GetChild(PS_OUTER_JOIN_VT_JOIN);
    switch (join->GetNonTerminalType()) {
    case PS_NT_FULL_OUTER_JOIN: return GenerateFullOuterJoin(join->GetAsNonTerminalParseNode());
    case PS_NT_LEFT_OUTER_JOIN: return GenerateLeftOuterJoin(join->GetAsNonTerminalParseNode());
    // A plain outer-join node is written as a right outer join.
    case PS_NT_OUTER_JOIN: return GenerateRightOuterJoin(join->GetAsNonTerminalParseNode());
    default: return PSSql92Generator::GenerateOuterJoinEscape(in_node);
    }
}

simba_wstring ULSql92Generator::GenerateScalarOrAggrFn(PSNonTerminalParseNode* in_node)
{
    PSParseNode* nameNode = in_node->GetChild(PS_SCALAR_OR_AGGR_FN_FUNCTION)->GetChild(PS_FUNC_NAME);
    if (IsQuotedFunctionName(nameNode)) {
        // A delimited name is the application's own function.
        return PSSql92Generator::GenerateScalarOrAggrFn(in_node);
    }
    const simba_wstring name = nameNode->GetStringValue();
    // Returned as the name was written, with its case kept and no parentheses.
    if (EqualsIgnoringAsciiCase(name, "CURRENT_TIMESTAMP")) { return name; }
    simba_wstring text = PSSql92Generator::GenerateScalarOrAggrFn(in_node);
    // Only the lowercase name char is matched. The base's text loses its first four characters and
    // gains chr, so if the base writes "char(65)" the result is "chr(65)".
    if (name == simba_wstring(u"char")) { return simba_wstring(u"chr") + text.Substr(4); }
    return text;
}

// Only the literal's value node is written, so the keyword TIMESTAMP does not appear.
simba_wstring ULSql92Generator::GenerateTimestampLiteral(PSNonTerminalParseNode* in_node)
{
    // The quoted value alone, its inner quotes doubled again.
    return QuoteStoredString(in_node->GetChild(PS_ESCAPED_LITERAL_VALUE), __LINE__);
}

}  // namespace RurevEduve
}  // namespace Simba
