// Builds the "show ..." command of a catalog request, with the schema and table
// patterns when the server takes them and the arguments are plain names.
#include "DataEngine/Metadata/ULCatalogCommands.h"

#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace RurevEduve {

namespace {
// Characters beyond ASCII that are whitespace, controls, invisible format
// characters or the replacement of a malformed sequence.
bool IsBlankOrControl(char32_t c)
{
    return (c >= 0x80 && c <= 0xa0) || c == 0xad || c == 0x61c || c == 0x1680 || c == 0x180e ||
           (c >= 0x2000 && c <= 0x200f) || (c >= 0x2028 && c <= 0x202f) || (c >= 0x205f && c <= 0x206f) ||
           c == 0x3000 || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffd);
}

std::string Pattern(CatalogCommand kind, const std::string& s, const std::string& t)
{
    if (!t.empty()) return (s.empty() ? "*" : s) + "." + t;
    if (s.empty()) return std::string();
    switch (kind) {
    case CatalogCommand::Tables: return " in " + s;
    case CatalogCommand::Columns: return "in " + s;
    case CatalogCommand::PrimaryKeys: return s + ".*";
    case CatalogCommand::Schemas: break;
    }
    return std::string();
}
}  // namespace

std::string BuildCatalogCommand(CatalogCommand kind, const std::string& s, const std::string& t, bool withPatterns)
{
    const std::string prefix = kind == CatalogCommand::Tables        ? "show full tables "
                               : kind == CatalogCommand::Columns     ? "show full columns "
                               : kind == CatalogCommand::PrimaryKeys ? "show primary keys "
                                                                     : "show full schemas";
    if (!withPatterns || kind == CatalogCommand::Schemas || !IsPlainCatalogArgument(s)) return prefix;
    return prefix + Pattern(kind, s, IsPlainCatalogArgument(t) ? t : std::string());
}

bool IsPlainCatalogArgument(const std::string& arg)
{
    for (char32_t c : Simba::Support::Utf8ToUtf32(arg)) {
        if (c >= 0x80) {
            if (IsBlankOrControl(c)) return false;
        } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '%' || c == '$')) {
            return false;
        }
    }
    return true;
}

}  // namespace RurevEduve
}  // namespace Simba
