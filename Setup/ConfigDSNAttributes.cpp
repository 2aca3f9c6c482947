// Parses the installer's attribute list (NUL-ended "key=value" pairs, or one
// text of pairs separated by backslashes) into the setup's settings map.
#include "Setup/ConfigDSN.h"

namespace Simba {
namespace RurevEduve {

namespace {

// One "key=value" pair; a pair without "=" or key is dropped, one without a
// value unless asked for, and the first value of a key wins. Malformed UTF-8
// stays visible (as U+001A), so that a save refuses it.
void AddPair(const std::string& segment, DSNSettingsMap& result, bool keepEmpty)
{
    size_t eq = segment.find('=');
    if (eq != std::string::npos && eq > 0 && (keepEmpty || eq + 1 < segment.size())) {
        result.emplace(Simba::Support::simba_wstring(DSNTextFromUtf8(segment.substr(0, eq))),
                       Simba::Support::simba_wstring(DSNTextFromUtf8(segment.substr(eq + 1))));
    }
}

}  // namespace

DSNSettingsMap ParseConfigDSNAttributes(const std::string& text, bool keepEmptyValues)
{
    DSNSettingsMap result;
    // The installer's list: pairs each ended by a NUL; a backslash is a character
    // of its value.
    size_t nul = text.find('\0');
    if (nul != std::string::npos && nul + 1 < text.size()) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\0', start);
            if (end == std::string::npos) end = text.size();
            AddPair(text.substr(start, end - start), result, keepEmptyValues);
            start = end + 1;
        }
        return result;
    }
    // One text of pairs separated by backslashes.
    const std::string one = text.substr(0, nul);
    if (one.empty() || one[0] == '\\') return result;
    size_t start = 0;
    for (;;) {
        size_t end = one.find('\\', start);
        AddPair(one.substr(start, end == std::string::npos ? std::string::npos : end - start), result, keepEmptyValues);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

}  // namespace RurevEduve
}  // namespace Simba
