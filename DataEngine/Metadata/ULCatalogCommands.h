#pragma once
// The "show ..." commands of the catalog sources.
#include <string>

namespace Simba { namespace RurevEduve {

enum class CatalogCommand { Tables, Columns, PrimaryKeys, Schemas };

// The command for schema s and table t. Patterns are appended only when
// withPatterns is set (servers of release 3.4.0 and newer).
std::string BuildCatalogCommand(CatalogCommand kind, const std::string& s,
                                const std::string& t, bool withPatterns);

// True when the argument may be placed in a command: no whitespace, quote,
// semicolon, backslash or control character.
bool IsSafeCatalogArgument(const std::string& arg);

}} // namespace Simba::RurevEduve
