// Version comparison, component recognition and the release checks.
#include <gtest/gtest.h>

#include <string>

#include "tools/VersionTools.h"

using ZelvarData::VersionTools;

namespace {

// expected holds the sign of the comparison: 1, -1 or 0.
struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

class CompareVersions : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersions, Result)
{
    EXPECT_EQ(VersionTools::CompareVersions(GetParam().a, GetParam().b), GetParam().expected)
        << GetParam().a << " vs " << GetParam().b;
}

// Digit groups compare as numbers, one group at a time, and a longer version wins when the shared
// groups are equal. Separators and text between numbers do not matter, so "v3.4" equals "v3-4".
// Text with no digits compares equal to other such text and below any version. The last row shows
// that a trailing revision number does not change the result.
INSTANTIATE_TEST_SUITE_P(Cases, CompareVersions,
                         ::testing::Values(CompareCase{"3.212.022 - rev ", "3.2.0 - rev ", 1},
                                           CompareCase{"323.22 - rev ", "3.2.0 - rev ", 1},
                                           CompareCase{"2 - rev ", "3.2.0 - rev ", -1},
                                           CompareCase{"3.1212.022 - rev ", "3.2.0 - rev ", 1},
                                           CompareCase{"3.4.0", "3.4", 1}, CompareCase{"3.4", "3.4.0", -1},
                                           CompareCase{"v3.4", "v3-4", 0}, CompareCase{"none", "nothing", 0},
                                           CompareCase{"none", "1", -1}, CompareCase{"1", "none", 1},
                                           // digit groups compare as numbers
                                           CompareCase{"3.10.0", "3.4.0", 1}, CompareCase{"3.4.0", "3.10.0", -1},
                                           CompareCase{"3.022", "3.22", 0}, CompareCase{"3.9", "3.10", -1},
                                           CompareCase{"ZelvarServer 3.4.2 - rev 77", "ZelvarServer 3.4.2 - rev", 0}));

// Each row gives a version text and the expected results of the 3.3.0 check, the 3.4.0 check and
// olderThan_3_4_2.
struct CheckCase {
    const char* version;
    ZelvarData::VersionCheckResult v330;
    ZelvarData::VersionCheckResult v340;
    bool olderThan342;
};

class ReleaseChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ReleaseChecks, AgainstTheComponentsOwnRow)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(VersionTools::checkVersion_3_3_0(c.version), c.v330) << c.version;
    EXPECT_EQ(VersionTools::checkVersion_3_4_0(c.version), c.v340) << c.version;
    EXPECT_EQ(VersionTools::olderThan_3_4_2(c.version), c.olderThan342) << c.version;
}

constexpr auto Older = ZelvarData::VersionCheckResult::Older;
constexpr auto SameOrNewer = ZelvarData::VersionCheckResult::SameOrNewer;
constexpr auto Unknown = ZelvarData::VersionCheckResult::Unknown;

// The component is recognised from the start of the text regardless of case. "Other" and the empty
// text give Unknown for both checks, yet olderThan_3_4_2 is true for them. "JDBC 3.7" passes both
// checks but still counts as older than 3.4.2.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseChecks,
                         ::testing::Values(CheckCase{"ZelvarServer 3.4.2 - rev 1234", SameOrNewer, SameOrNewer, false},
                                           CheckCase{"ZelvarServer 3.3.5 - rev 1", SameOrNewer, Older, true},
                                           CheckCase{"ZelvarServer 3.2.9 - rev 1", Older, Older, true},
                                           CheckCase{"ZelvarServer 3.10.0 - rev 1", SameOrNewer, SameOrNewer, false},
                                           CheckCase{"zelvarserver 3.4.2 - rev", SameOrNewer, SameOrNewer, false},
                                           CheckCase{"ODBC version: 3.9.2.0", SameOrNewer, SameOrNewer, false},
                                           CheckCase{"ODBC version: 3.5.0.0", SameOrNewer, Older, true},
                                           CheckCase{"JDBC 3.7", SameOrNewer, SameOrNewer, true},
                                           CheckCase{"ZelvarClient 3.7.0 P3 - rev ", SameOrNewer, SameOrNewer, false},
                                           CheckCase{"Other 9.9.9", Unknown, Unknown, true},
                                           CheckCase{"", Unknown, Unknown, true}));

TEST(VersionTools, ComponentIdsAndRequiredVersions)
{
    // The recognised prefixes map to ids 1 to 4, and anything else gives 0. The match must begin
    // at the first character, so a leading space fails, and "jdb" is too short.
    EXPECT_EQ(VersionTools::getComponentId("ZelvarClient 1"), 1);
    EXPECT_EQ(VersionTools::getComponentId("ZELVARSERVER"), 2);
    EXPECT_EQ(VersionTools::getComponentId("odbc version: 3"), 3);
    EXPECT_EQ(VersionTools::getComponentId("jdbc"), 4);
    EXPECT_EQ(VersionTools::getComponentId("jdb"), 0);
    EXPECT_EQ(VersionTools::getComponentId(" ZelvarServer"), 0);
    // getRequiredVersion looks up the component's own entry in the given table. An unrecognised
    // component gives an empty string.
    EXPECT_EQ(VersionTools::getRequiredVersion("ZelvarServer x", VersionTools::versions_3_4_0),
              "ZelvarServer 3.4.0 - rev");
    EXPECT_EQ(VersionTools::getRequiredVersion("nobody", VersionTools::versions_3_4_0), "");
}

TEST(VersionTools, ClientVersionText) { EXPECT_EQ(VersionTools::getClientVersion(), "ZelvarClient 3.7.0 P3 - rev "); }

TEST(VersionTools, SelfTestShowsTheNumericOrder)
{
    // CaptureStdout and GetCapturedStdout are gtest internals that collect selfTest's printed
    // lines.
    testing::internal::CaptureStdout();
    VersionTools::selfTest();
    const std::string out = testing::internal::GetCapturedStdout();
    // The doubled spaces appear because each version string ends in a space before " is bigger
    // than".
    EXPECT_EQ(out, "3.212.022 - rev  is bigger than 3.2.0 - rev \n"
                   "323.22 - rev  is bigger than 3.2.0 - rev \n"
                   "3.2.0 - rev  is bigger than 2 - rev \n"
                   "3.1212.022 - rev  is bigger than 3.2.0 - rev \n");
}

}  // namespace
