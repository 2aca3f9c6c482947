// The sections of an INI file's text as written, read without the installer.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace SetupTest {

using IniSection = std::map<std::string, std::string>;

// Lines before the first header fall into the section named by the empty string. Each key=value
// line splits at its first '=' with no trimming, and a repeated key keeps its last value. Lines
// without '=' are skipped.
inline std::map<std::string, IniSection> IniSections(const std::string& text)
{
    std::map<std::string, IniSection> result;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        // Strips the '\r' of CRLF line ends, so files written on Windows parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[') {
            // "[ODBC]" yields "ODBC". Without a ']', find returns npos, so the whole rest of the
            // line becomes the name.
            current = line.substr(1, line.find(']') - 1);
            // Creates the section even when no keys follow it.
            result[current];
        } else if (line.find('=') != std::string::npos) {
            result[current][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return result;
}

}  // namespace SetupTest
