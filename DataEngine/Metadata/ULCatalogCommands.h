#pragma once
// The "show ..." commands of the catalog sources.
#include <string>

namespace Simba {
namespace RurevEduve {

enum class CatalogCommand { Tables, Columns, PrimaryKeys, Schemas };

// The command for schema s and table t. Patterns are appended only when
// withPatterns is set (servers of release 3.4.0 and newer), and only from
// plain arguments: a schema that is not plain leaves the bare prefix, a
// table that is not plain the schema-only form (or the bare prefix). The
// kit's filter then narrows the rows.
std::string BuildCatalogCommand(CatalogCommand kind, const std::string& s, const std::string& t, bool withPatterns);

// True when the UTF-8 argument holds only plain name characters: ASCII
// letters, digits, '_', '%', '$', and characters beyond ASCII that are not
// whitespace, control or format characters. Anything else (blanks, quotes,
// ';', '\\', '.', '*', ...) could change how the server reads the command.
bool IsPlainCatalogArgument(const std::string& arg);

}  // namespace RurevEduve
}  // namespace Simba
