// The version tables, version text comparison, component names, and the
// 3.3.0 and 3.4.0 release checks.
#include "tools/VersionTools.h"

#include <iostream>
#include <locale>
#include <vector>

#include "tools/ZVException.h"

namespace ZelvarData {

// Ids 1 to 4 are the keys of the release tables below; getComponentId returns 0 for text that
// matches no name.
const std::unordered_map<std::string, int32_t> VersionTools::componentIds = {
    {"ZelvarClient", 1},
    {"ZelvarServer", 2},
    {"ODBC", 3},
    {"jdbc", 4},
};

const VersionTools::ReleaseTable VersionTools::versions_3_3_0 = {
    {1, "ZelvarClient 3.3.0 - rev"},
    {2, "ZelvarServer 3.3.0 - rev"},
    {3, "ODBC version: 3.3.0.0"},
    {4, "jdbc 3.3"},
};

const VersionTools::ReleaseTable VersionTools::versions_3_4_0 = {
    {1, "ZelvarClient 3.4.0 - rev"},
    {2, "ZelvarServer 3.4.0 - rev"},
    {3, "ODBC version: 3.7.0.0"},
    {4, "jdbc 3.6"},
};

const VersionTools::ReleaseTable VersionTools::versions_3_4_2 = {
    {1, "ZelvarClient 3.4.2 - rev"},
    {2, "ZelvarServer 3.4.2 - rev"},
    {3, "ODBC version: 3.9.0.0"},
    {4, "jdbc 3.8"},
};

namespace {

// A digit run, then any one character followed by digits, repeated; in "ZelvarClient 3.4.0 - rev"
// the run is "3.4.0", because after the last 0 comes " -", which has no digit.
const char* const kRunPattern = "([0-9]+(.[0-9]+)*)";

std::string versionRun(const std::string& text)
{
    const boost::regex pattern(kRunPattern);
    boost::smatch match;
    // A text without digits gives an empty run and so no groups at all.
    if (boost::regex_search(text, match, pattern)) return match[0].str();
    return std::string();
}

// Digit groups compare as numbers: leading zeros are ignored, and then the
// longer group is the greater.
int compareGroup(const std::string& a, const std::string& b)
{
    // An empty or all-zero group clamps npos to its size and has length 0, so "0", "00" and "" are
    // equal.
    const size_t za = std::min(a.find_first_not_of('0'), a.size());
    const size_t zb = std::min(b.find_first_not_of('0'), b.size());
    const size_t la = a.size() - za;
    const size_t lb = b.size() - zb;
    // More significant digits means a greater number: "212" against "2" gives 1 without comparing
    // characters.
    if (la != lb) return la < lb ? -1 : 1;
    // With the same significant length, comparing the characters gives numeric order.
    const int c = a.compare(za, la, b, zb, lb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

void VersionTools::splitVersionGroups(const std::string& run, std::vector<std::string>& groups)
{
    // Each pass takes the first digit run of the rest and continues after it, so any separator is
    // skipped; groups are appended, not cleared.
    std::string rest = run;
    for (;;) {
        const boost::regex pattern("([0-9]+)");
        boost::smatch match;
        if (!boost::regex_search(rest, match, pattern)) break;
        groups.push_back(match[0].str());
        rest = match.suffix().str();
    }
}

int32_t VersionTools::compareVersionGroups(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int c = compareGroup(a[i], b[i]);
        if (c != 0) return c;
    }
    // When the shared groups are equal, more groups is newer: "3.3" against "3.3.0" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int32_t VersionTools::CompareVersions(const std::string& a, const std::string& b)
{
    try {
        std::vector<std::string> ga;
        std::vector<std::string> gb;
        // Two texts without digits compare equal, and one without digits is older than any text
        // with a version.
        splitVersionGroups(versionRun(a), ga);
        splitVersionGroups(versionRun(b), gb);
        return compareVersionGroups(ga, gb);
    } catch (const boost::regex_error& e) {
        const std::string text =
            std::string(e.what()) + ". regex error code:" + std::to_string(static_cast<int>(e.code())) + "\n";
        throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::GENERAL, "%s", text.c_str()),
                          "ZelvarData::VersionTools::CompareVersions", "VersionTools.cpp", __LINE__);
    } catch (const ZVException&) {
        throw;
    } catch (const std::exception& e) {
        throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::GENERAL, "%s", e.what()),
                          "ZelvarData::VersionTools::CompareVersions", "VersionTools.cpp", __LINE__);
    }
}

int32_t VersionTools::getComponentId(const std::string& version)
{
    // The default locale is a copy of the global locale at call time, and the letter-case matching
    // follows it.
    const std::locale locale;
    for (const auto& entry : componentIds) {
        const std::string& name = entry.first;
        // A name longer than the text cannot begin it; otherwise the letters are compared
        // case-insensitively, so "odbc version: 3.9" gives 3 and "Driver ODBC" gives 0.
        if (name.size() > version.size()) continue;
        bool prefix = true;
        for (size_t i = 0; i < name.size() && prefix; ++i)
            prefix = std::toupper(name[i], locale) == std::toupper(version[i], locale);
        if (prefix) return entry.second;
    }
    return 0;
}

std::string VersionTools::getRequiredVersion(const std::string& version, const ReleaseTable& table)
{
    const int32_t id = getComponentId(version);
    // An unknown component or an id missing from the table both give an empty text.
    if (id == 0) return std::string();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

bool VersionTools::olderThan_3_4_2(const std::string& version)
{
    const std::string required = getRequiredVersion(version, versions_3_4_2);
    // Text with no known component counts as older than 3.4.2, while the 3.4.0 and 3.3.0 checks
    // report Unknown instead.
    if (required.empty()) return true;
    return CompareVersions(version, required) < 0;
}

VersionCheckResult VersionTools::checkVersion_3_4_0(const std::string& version)
{
    const std::string required = getRequiredVersion(version, versions_3_4_0);
    if (required.empty()) return VersionCheckResult::Unknown;
    // "jdbc 3.5" against "jdbc 3.6" gives groups 3,5 and 3,6, hence Older.
    return CompareVersions(version, required) < 0 ? VersionCheckResult::Older : VersionCheckResult::SameOrNewer;
}

VersionCheckResult VersionTools::checkVersion_3_3_0(const std::string& version)
{
    const std::string required = getRequiredVersion(version, versions_3_3_0);
    if (required.empty()) return VersionCheckResult::Unknown;
    return CompareVersions(version, required) < 0 ? VersionCheckResult::Older : VersionCheckResult::SameOrNewer;
}

// The text is recognised as component 1, and its run "3.7.0" compares newer than the client entry
// of every release table.
std::string VersionTools::getClientVersion() { return std::string("ZelvarClient ") + "3.7.0 P3 - rev" + " "; }

void VersionTools::selfTest()
{
    const std::string b = "3.2.0 - rev ";
    // The expected lines: 3.212.022 and 3.1212.022 are bigger because their second groups exceed
    // 2, 323.22 is bigger because 323 > 3, and 3.2.0 is bigger than 2.
    for (const char* a : {"3.212.022 - rev ", "323.22 - rev ", "2 - rev ", "3.1212.022 - rev "}) {
        const int32_t r = CompareVersions(a, b);
        if (r == 1)
            std::cout << a << " is bigger than " << b << "\n";
        else if (r == -1)
            std::cout << b << " is bigger than " << a << "\n";
        else
            std::cout << b << " equal to " << a << "\n";
    }
}

void VersionTools::printMatch(const std::string& text, const boost::regex& expression, boost::smatch& match)
{
    // Prints only when the search matches; match holds the search result either way.
    if (boost::regex_search(text, match, expression)) std::cout << "match[0] = " << match[0].str() << "\n";
}

}  // namespace ZelvarData
