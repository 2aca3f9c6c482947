// Connection strings as the Driver Manager reads them: "key=value" pairs
// separated by ";", blanks around keys skipped, values in braces may hold
// ";" and "}" (written "}}"); the first occurrence of a key wins, and of
// DSN and DRIVER only the first one present counts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Simba {
namespace ODBC {

struct ConnAttr {
    std::string key;
    std::string value;
    bool braced = false;
};

class ConnectionString {
public:
    // Returns false (with a reason) on an unterminated brace.
    static bool Parse(const std::string& text, std::vector<ConnAttr>& out, std::string& error);

    // Quotes a value when it needs it (";", braces, "=", edge blanks).
    static std::string Quote(const std::string& value);

    static std::string Build(const std::vector<ConnAttr>& attrs);
};

}  // namespace ODBC
}  // namespace Simba
