#include "Setup/ConfigDSN.h"

namespace Simba {
namespace RurevEduve {

DSNSettingsMap ParseConfigDSNAttributes(const std::string& text)
{
    DSNSettingsMap result;
    if (text.empty() || text[0] == '\\') return result;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\\', start);
        std::string segment =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t eq = segment.find('=');
        if (eq != std::string::npos && eq > 0 && eq + 1 < segment.size()) {
            result.emplace(Simba::Support::FromAnsiString(segment.substr(0, eq)),
                           Simba::Support::FromAnsiString(segment.substr(eq + 1)));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

}  // namespace RurevEduve
}  // namespace Simba
