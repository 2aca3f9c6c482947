// The type-information source and the process-wide catalog name.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <thread>
#include <vector>

#include "DataEngine/Metadata/ULTypeInfoMetadataSource.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SqlData.h"
#include "Zelvar/ZVCurrentCatalog.h"

using namespace Simba::RurevEduve;
using namespace Simba::Support;
using namespace Simba::DSI;

namespace {
// Reads column `tag` of the current row into a wide-text SqlData and returns it as UTF-8. A null
// or unwritten cell becomes "<null>", so an absent value still compares as a distinct string.
std::string Text(ULTypeInfoMetadataSource& src, int tag)
{
    SqlData d(SQL_WVARCHAR);
    d.Reset();
    src.GetMetadata(static_cast<DSIOutputMetadataColumnTag>(tag), &d, 0, RETRIEVE_ALL_DATA);
    if (d.IsNull() || !d.HasBeenWritten()) return "<null>";
    return simba_wstring(d.GetWChars()).GetAsUTF8();
}
// Same read as Text but as a 64-bit integer, with -999 for a null or unwritten cell. `type` picks
// the SqlData type the source must fill: SQL_SMALLINT unless the caller passes another.
long long Number(ULTypeInfoMetadataSource& src, int tag, simba_int16 type = SQL_SMALLINT)
{
    SqlData d(type);
    d.Reset();
    src.GetMetadata(static_cast<DSIOutputMetadataColumnTag>(tag), &d, 0, RETRIEVE_ALL_DATA);
    if (d.IsNull() || !d.HasBeenWritten()) return -999;
    return d.GetAsInt64();
}
}  // namespace

// One instantiation holds the ODBC 3 flag handed to the source, the expected type names in row
// order, and the data type expected on the last row.
struct TypeInfoCase {
    bool odbc3;
    std::vector<std::string> names;
    long long tsType;
};
class TypeInfoTest : public ::testing::TestWithParam<TypeInfoCase> {};

TEST_P(TypeInfoTest, NineRowsInOrder)
{
    ULTypeInfoMetadataSource src(DSIMetadataRestrictions(), GetParam().odbc3);
    std::vector<std::string> names;
    std::vector<long long> userTypes, radix, minScale, unsignedAttr, autoUnique, types;
    // Move returns false after the last row, so each vector ends up with one entry per row in the
    // source's order.
    while (src.Move(DSI_DIR_NEXT, 0)) {
        names.push_back(Text(src, 16));
        userTypes.push_back(Number(src, 72));
        radix.push_back(Number(src, 20, SQL_INTEGER));
        minScale.push_back(Number(src, 62));
        unsignedAttr.push_back(Number(src, 58));
        autoUnique.push_back(Number(src, 60));
        types.push_back(Number(src, 15));
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(userTypes, (std::vector<long long>{0, 0, 0, 0, 0, 1, 0, 1, 2}));
    EXPECT_EQ(radix, (std::vector<long long>{2, 2, 2, 2, -999, -999, -999, -999, -999}));
    EXPECT_EQ(minScale, (std::vector<long long>{-999, -999, 0, 0, -999, -999, 0, 0, 0}));
    EXPECT_EQ(unsignedAttr, (std::vector<long long>{0, 0, 0, 0, -999, -999, -999, -999, -999}));
    EXPECT_EQ(autoUnique, std::vector<long long>(9, -999));
    EXPECT_EQ(types.back(), GetParam().tsType);
    // Reset rewinds before the first row, so the next Move lands on INTEGER again. Moving
    // backwards and reading an unknown tag must both throw ErrorException.
    src.Reset();
    ASSERT_TRUE(src.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(Text(src, 16), "INTEGER");
    EXPECT_THROW(src.Move(DSI_DIR_PRIOR, 0), ErrorException);
    EXPECT_THROW(Number(src, 99), ErrorException);
}

// The two runs differ only in the seventh name and in the last row's type: 93 with the ODBC 3 flag
// and 11 without.
INSTANTIATE_TEST_SUITE_P(Versions, TypeInfoTest,
                         ::testing::Values(TypeInfoCase{true,
                                                        {"INTEGER", "BIGINT", "FLOAT", "DOUBLE", "STRING", "VARCHAR",
                                                         "TYPE_TIMESTAMP", "TIMESTAMP", "TIMESTAMP32"},
                                                        93},
                                           TypeInfoCase{false,
                                                        {"INTEGER", "BIGINT", "FLOAT", "DOUBLE", "STRING", "VARCHAR",
                                                         "TIMESTAMP", "TIMESTAMP", "TIMESTAMP32"},
                                                        11}));

// Eight threads race to claim a catalog, odd indices "alpha" and even "beta". The claim is
// process-wide, so the test relies on nothing having claimed one earlier in the process.
TEST(CurrentCatalogTest, FirstClaimWinsAndRacesAgreeOnOneName)
{
    std::vector<std::thread> threads;
    std::vector<int> won(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &won] {
            simba_wstring current;
            won[i] = ClaimCurrentCatalog(simba_wstring(i % 2 ? "alpha" : "beta"), current) ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    const std::string name = GetCurrentCatalog().GetAsUTF8();
    ASSERT_TRUE(name == "alpha" || name == "beta");
    // Every thread that named the winner reports success, not just the first to arrive. Every
    // thread that named the other catalog reports failure.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(won[i], (i % 2 ? "alpha" : "beta") == name ? 1 : 0) << i;
    simba_wstring current;
    // A claim differing only in letter case is refused, and the stored name comes back through
    // `current`.
    EXPECT_FALSE(ClaimCurrentCatalog(simba_wstring(name == "alpha" ? "ALPHA" : "BETA"), current));
    EXPECT_EQ(current.GetAsUTF8(), name);
}
