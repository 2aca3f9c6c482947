// Version texts: comparison, component recognition and the release checks.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/regex.hpp>

#include "tools/VersionCheckResult.h"

namespace ZelvarData {

class VersionTools {
public:
    typedef std::unordered_map<int32_t, std::string> ReleaseTable;

    // Component name -> id (0 means no known component).
    static const std::unordered_map<std::string, int32_t> componentIds;
    // Component id -> the version text that the release requires.
    static const ReleaseTable versions_3_3_0;
    static const ReleaseTable versions_3_4_0;
    static const ReleaseTable versions_3_4_2;

    // 1 when a is newer than b, -1 when older, 0 when equal. The digit groups
    // of the first version run compare as numbers. Throws ZVException.
    static int32_t CompareVersions(const std::string& a, const std::string& b);
    // The id of the component whose name begins the text (any letter case).
    static int32_t getComponentId(const std::string& version);
    // The table's text for the text's component; empty for none.
    static std::string getRequiredVersion(const std::string& version, const ReleaseTable& table);

    static bool olderThan_3_4_2(const std::string& version);
    static VersionCheckResult checkVersion_3_4_0(const std::string& version);
    static VersionCheckResult checkVersion_3_3_0(const std::string& version);

    static std::string getClientVersion();
    static void selfTest();
    static void printMatch(const std::string& text, const boost::regex& expression, boost::smatch& match);

    // The digit groups of a version run, in order.
    static void splitVersionGroups(const std::string& run, std::vector<std::string>& groups);
    static int32_t compareVersionGroups(const std::vector<std::string>& a, const std::vector<std::string>& b);
};

}  // namespace ZelvarData
