// Tests of the kit's values: AttributeData, SettingValue and the settings
// map, SqlData, type metadata, timestamps and text output.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <memory>

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/SqlTypeMetadata.h"
#include "Kit/Support/TDWTimestamp.h"

using namespace Simba::Support;

namespace {

TEST(AttributeDataTest, GettersConvertBetweenKinds)
{
    // A UInt16 attribute reads back through the wider getters and as decimal text.
    std::unique_ptr<AttributeData> n(AttributeData::MakeNewUInt16AttributeData(256));
    EXPECT_EQ(n->GetAttributeType(), ATTR_UINT16);
    EXPECT_EQ(n->GetUInt32Value(), 256u);
    EXPECT_EQ(n->GetUInt16Value(), 256);
    EXPECT_EQ(n->GetWStringValue(), simba_wstring("256"));
    std::unique_ptr<AttributeData> s(AttributeData::MakeNewWStringAttributeData(u"Zelvar"));
    EXPECT_EQ(s->GetWStringValue(), simba_wstring("Zelvar"));
    // Text that is not a number reads as 0 through a numeric getter.
    EXPECT_EQ(s->GetUInt32Value(), 0u);
    std::unique_ptr<AttributeData> neg(AttributeData::MakeNewInt16AttributeData(-5));
    EXPECT_EQ(neg->GetInt16Value(), -5);
    // The negative value keeps its sign when widened to 32 bits.
    EXPECT_EQ(neg->GetInt32Value(), -5);
    std::unique_ptr<AttributeData> big(AttributeData::MakeNewUInt32AttributeData(0xFFFFFFFFu));
    EXPECT_EQ(big->GetUInt32Value(), 0xFFFFFFFFu);
    EXPECT_EQ(big->GetWStringValue(), simba_wstring("4294967295"));
    // Clone returns a separate object, owned here, that holds the same value.
    std::unique_ptr<AttributeData> copy(big->Clone());
    EXPECT_EQ(copy->GetUInt32Value(), 0xFFFFFFFFu);
}

TEST(SettingValueTest, AnyKindReadsAsTextAndNumber)
{
    // Wide text reads back as UTF-8, and UTF-8 text reads back as wide.
    EXPECT_EQ(SettingValue(simba_wstring(u"h\u00E9")).GetStringValue(), "h\xC3\xA9");
    EXPECT_EQ(SettingValue(std::string("h\xC3\xA9")).GetWStringValue(), simba_wstring(u"h\u00E9"));
    EXPECT_EQ(SettingValue(simba_int64(9111)).GetWStringValue(), simba_wstring("9111"));
    EXPECT_EQ(SettingValue(simba_wstring("9111")).GetInt64Value(), 9111);
    // Non-numeric text gives 0, and a null wstring reads as empty text.
    EXPECT_EQ(SettingValue(simba_wstring("x")).GetInt64Value(), 0);
    EXPECT_TRUE(SettingValue(simba_wstring()).GetWStringValue().IsEmpty());
}

TEST(SettingsMapTest, KeysIgnoreLetterCaseAndKeepFirstSpelling)
{
    DSIConnSettingRequestMap m;
    m[simba_wstring("SERVER")] = SettingValue(simba_wstring("h1"));
    EXPECT_EQ(m.count(simba_wstring("server")), 1u);
    EXPECT_EQ(m.count(simba_wstring("Server")), 1u);
    // Keys compare ignoring letter case. Assigning under "Server" updates the existing entry,
    // which keeps its first spelling "SERVER".
    m[simba_wstring("Server")] = SettingValue(simba_wstring("h2"));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, simba_wstring("SERVER"));
    EXPECT_EQ(m.begin()->second.GetWStringValue(), simba_wstring("h2"));
    DSIConnSettingResponseMap r;
    // A required entry starts with no values.
    r[simba_wstring("Host\\Server")] = ConnectionSettingEntry(u"Host\\Server", SETTING_REQUIRED);
    EXPECT_TRUE(r.begin()->second.IsRequired());
    EXPECT_TRUE(r.begin()->second.GetValues().empty());
}

struct TimestampCase {
    int y, mo, d, h, mi, s;
    // A long long, so the cases can hold fractions that don't fit in 32 bits; valid is the
    // expected IsValid result.
    long long frac;
    bool valid;
};

void PrintTo(const TimestampCase& c, std::ostream* os)
{
    *os << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << "." << c.frac;
}

class TimestampValidation : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampValidation, AcceptsOnlyRealDatesAndTimes)
{
    const TimestampCase& c = GetParam();
    EXPECT_EQ(TDWTimestamp::IsValid(c.y, c.mo, c.d, c.h, c.mi, c.s, c.frac), c.valid);
    if (c.valid) {
        TDWTimestamp t(static_cast<simba_int16>(c.y), c.mo, c.d, c.h, c.mi, c.s, static_cast<simba_uint32>(c.frac));
        EXPECT_EQ(t.Day, c.d);
    } else if (c.frac >= 0 && c.frac <= 0xFFFFFFFFll && c.y >= -32768 && c.y <= 32767 && c.mo >= 0 && c.d >= 0 &&
               c.h >= 0 && c.mi >= 0 && c.s >= 0) {
        // Only reached for an invalid case whose fields all fit the constructor's parameter types,
        // so the casts cannot change a value. Construction must then throw ErrorException with
        // SQLSTATE 22008 and message key InvalidTimestamp.
        try {
            TDWTimestamp t(static_cast<simba_int16>(c.y), static_cast<simba_uint16>(c.mo),
                           static_cast<simba_uint16>(c.d), static_cast<simba_uint16>(c.h),
                           static_cast<simba_uint16>(c.mi), static_cast<simba_uint16>(c.s),
                           static_cast<simba_uint32>(c.frac));
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "accepted an invalid timestamp";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetSqlState(), "22008");
            EXPECT_EQ(e.GetMessageKey(), simba_wstring("InvalidTimestamp"));
        }
    }
}

// 2024 and 2000 have a February 29, while 2023 and 1900 do not, since 1900 is divisible by 100 but
// not by 400. April has 30 days. Month and day start at 1, hours stay below 24, minutes and
// seconds below 60, the fraction below 1000000000, and year 0 is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampValidation,
    ::testing::Values(TimestampCase{1970, 1, 1, 0, 0, 1, 500000, true},
                      TimestampCase{2024, 2, 29, 23, 59, 59, 999999999, true},
                      TimestampCase{2023, 2, 29, 0, 0, 0, 0, false}, TimestampCase{1900, 2, 29, 0, 0, 0, 0, false},
                      TimestampCase{2000, 2, 29, 0, 0, 0, 0, true}, TimestampCase{2024, 4, 31, 0, 0, 0, 0, false},
                      TimestampCase{2024, 13, 1, 0, 0, 0, 0, false}, TimestampCase{2024, 0, 1, 0, 0, 0, 0, false},
                      TimestampCase{2024, 1, 0, 0, 0, 0, 0, false}, TimestampCase{2024, 1, 1, 24, 0, 0, 0, false},
                      TimestampCase{2024, 1, 1, 0, 60, 0, 0, false}, TimestampCase{2024, 1, 1, 0, 0, 60, 0, false},
                      TimestampCase{2024, 1, 1, 0, 0, 0, 1000000000, false}, TimestampCase{0, 1, 1, 0, 0, 0, 0, false},
                      TimestampCase{9999, 12, 31, 23, 59, 59, 0, true}),
    [](const ::testing::TestParamInfo<TimestampCase>& i) { return "case_" + std::to_string(i.index); });

TEST(TimestampText, WritesFractionWithoutTrailingZeros)
{
    // The fraction has nine digits, so 500000000 is half a second. ToString() drops trailing zeros
    // to give ".5", and ToString(6) pads to six digits.
    TDWTimestamp t(2015, 1, 31, 10, 20, 30, 500000000);
    EXPECT_EQ(t.ToString(), "2015-01-31 10:20:30.5");
    EXPECT_EQ(t.ToString(6), "2015-01-31 10:20:30.500000");
    TDWTimestamp z(2015, 1, 31, 10, 20, 30, 0);
    // A zero fraction drops the decimal point as well.
    EXPECT_EQ(z.ToString(), "2015-01-31 10:20:30");
}

struct ChunkCase {
    const char* name;
    simba_int16 bufferType;
    // Offset and maxSize count bytes of the buffer's own encoding: UTF-8 for narrow buffers,
    // two-byte units for wide ones.
    simba_signed_native offset;
    simba_signed_native maxSize;
    std::u16string expected;
    bool more;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class OutputChunks : public ::testing::TestWithParam<ChunkCase> {};

// "h\u00E9llo" is 6 bytes in UTF-8, 5 units (10 bytes) in UTF-16.
TEST_P(OutputChunks, WritesThePieceAndReportsWhatRemains)
{
    const ChunkCase& c = GetParam();
    SqlData data(c.bufferType);
    // The return value is true while data remains beyond the piece just written.
    bool more = DSITypeUtilities::OutputString(std::string("h\xC3\xA9llo"), &data, c.offset, c.maxSize);
    EXPECT_EQ(more, c.more);
    EXPECT_FALSE(data.IsNull());
    // Wide buffers are compared directly. Narrow ones are decoded to UTF-16 so both kinds of
    // buffer share one expected value.
    if (data.IsWideCharacterData())
        EXPECT_EQ(data.GetWChars(), c.expected);
    else
        EXPECT_EQ(simba_wstring(data.GetChars()).GetU16String(), c.expected);
    SqlData wdata(c.bufferType);
    // Writing the same piece from wide input must give the same stored length as from UTF-8, so
    // both paths agree on where chunks end.
    bool wmore = DSITypeUtilities::OutputWString(simba_wstring(u"h\u00E9llo"), &wdata, c.offset, c.maxSize);
    EXPECT_EQ(wmore, c.more);
    EXPECT_EQ(wdata.GetLength(), data.GetLength());
}

// Narrow: 3 bytes end after "hé" (1+2), offset 3 returns "llo", and offset 10 lies past the 6
// bytes. Wide: each unit is 2 bytes, so 4 bytes hold "hé" and offset 4 begins at "l"; an odd limit
// of 5 still stops after two units.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputChunks,
    ::testing::Values(ChunkCase{"narrow_all", SQL_VARCHAR, 0, RETRIEVE_ALL_DATA, u"h\u00E9llo", false},
                      ChunkCase{"narrow_first3", SQL_VARCHAR, 0, 3, u"h\u00E9", true},
                      ChunkCase{"narrow_rest", SQL_VARCHAR, 3, 100, u"llo", false},
                      ChunkCase{"narrow_exact", SQL_VARCHAR, 0, 6, u"h\u00E9llo", false},
                      ChunkCase{"narrow_past_end", SQL_VARCHAR, 10, 4, u"", false},
                      ChunkCase{"wide_all", SQL_WVARCHAR, 0, RETRIEVE_ALL_DATA, u"h\u00E9llo", false},
                      ChunkCase{"wide_first2", SQL_WVARCHAR, 0, 4, u"h\u00E9", true},
                      ChunkCase{"wide_rest", SQL_WVARCHAR, 4, 6, u"llo", false},
                      ChunkCase{"wide_odd_max", SQL_WVARCHAR, 0, 5, u"h\u00E9", true}),
    [](const ::testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

TEST(OutputWStringTest, NullTextIsNull)
{
    SqlData data(SQL_WVARCHAR);
    // A null wstring stores a null value, returns false, and counts as written.
    EXPECT_FALSE(DSITypeUtilities::OutputWString(simba_wstring(), &data));
    EXPECT_TRUE(data.IsNull());
    EXPECT_TRUE(data.HasBeenWritten());
}

struct TypeCase {
    simba_int16 type;
    const char* name;
    simba_int16 verbose;
    simba_int16 subcode;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TypeHelpers : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeHelpers, NamesVerboseTypesAndSubcodes)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(DSITypeUtilities::GetTypeName(c.type), simba_wstring(c.name));
    EXPECT_EQ(DSITypeUtilities::SqlConciseToVerboseType(c.type), c.verbose);
    // Old and new date/time codes map to SQL_DATETIME with subcode 1 for date, 2 for time and 3
    // for timestamp. Other types give 0, and intervals give their SQL_CODE_* value under
    // SQL_INTERVAL.
    EXPECT_EQ(DSITypeUtilities::SqlTypeToDateTimeIntervalCode(c.type), c.subcode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeHelpers,
    ::testing::Values(
        TypeCase{SQL_INTEGER, "SQL_INTEGER", SQL_INTEGER, 0}, TypeCase{SQL_BIGINT, "SQL_BIGINT", SQL_BIGINT, 0},
        TypeCase{SQL_FLOAT, "SQL_FLOAT", SQL_FLOAT, 0}, TypeCase{SQL_DOUBLE, "SQL_DOUBLE", SQL_DOUBLE, 0},
        TypeCase{SQL_VARCHAR, "SQL_VARCHAR", SQL_VARCHAR, 0}, TypeCase{SQL_WVARCHAR, "SQL_WVARCHAR", SQL_WVARCHAR, 0},
        TypeCase{SQL_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP", SQL_DATETIME, 3},
        TypeCase{SQL_TIMESTAMP, "SQL_TIMESTAMP", SQL_DATETIME, 3},
        TypeCase{SQL_TYPE_DATE, "SQL_TYPE_DATE", SQL_DATETIME, 1}, TypeCase{SQL_TIME, "SQL_TIME", SQL_DATETIME, 2},
        TypeCase{SQL_INTERVAL_DAY_TO_SECOND, "SQL_INTERVAL_DAY_TO_SECOND", SQL_INTERVAL, SQL_CODE_DAY_TO_SECOND}),
    [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.name); });

TEST(TypeClasses, ClassifyTheCodesTheCatalogSourcesAsk)
{
    for (simba_int16 t : {SQL_FLOAT, SQL_REAL, SQL_DOUBLE}) EXPECT_TRUE(DSITypeUtilities::IsApproximateNumericType(t));
    for (simba_int16 t : {SQL_TINYINT, SQL_BIGINT, SQL_INTEGER, SQL_SMALLINT})
        EXPECT_TRUE(DSITypeUtilities::IsIntegerType(t));
    for (simba_int16 t : {SQL_NUMERIC, SQL_DECIMAL}) EXPECT_TRUE(DSITypeUtilities::IsExactNumericType(t));
    EXPECT_FALSE(DSITypeUtilities::IsIntegerType(SQL_VARCHAR));
    EXPECT_FALSE(DSITypeUtilities::IsApproximateNumericType(SQL_TYPE_TIMESTAMP));
}

TEST(SqlTypeMetadataTest, FactoryDefaultsAndRejectsUnknownTypes)
{
    std::unique_ptr<SqlTypeMetadata> ts(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(SQL_TIMESTAMP));
    // SQL_TIMESTAMP has column size 29 and verbose type SQL_DATETIME.
    EXPECT_EQ(ts->GetColumnSize(), 29u);
    EXPECT_EQ(ts->GetVerboseType(), SQL_DATETIME);
    EXPECT_EQ(ts->GetTypeName(), simba_wstring("TIMESTAMP"));
    // The texts and the wide forms agree; a type without a literal prefix has a null one.
    struct {
        simba_int16 type;
        const char *name, *prefix, *suffix;
    } const names[] = {{SQL_TYPE_TIMESTAMP, "TIMESTAMP", "'", "'"},
                       {SQL_VARCHAR, "VARCHAR", "'", "'"},
                       {SQL_WVARCHAR, "WVARCHAR", "N'", "'"},
                       {SQL_VARBINARY, "VARBINARY", "0x", ""},
                       {SQL_INTEGER, "INTEGER", "", ""},
                       {SQL_INTERVAL_DAY, "INTERVAL_DAY", "", ""}};
    for (const auto& n : names) {
        std::unique_ptr<SqlTypeMetadata> md(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(n.type));
        EXPECT_STREQ(md->GetTypeNameText(), n.name);
        EXPECT_STREQ(md->GetLiteralPrefixText(), n.prefix);
        EXPECT_STREQ(md->GetLiteralSuffixText(), n.suffix);
        EXPECT_EQ(md->GetTypeName(), simba_wstring(n.name));
        // VARBINARY has a prefix but no suffix, so only one of its wide forms is null. INTEGER and
        // INTERVAL_DAY have neither.
        EXPECT_EQ(md->GetLiteralPrefix().IsNull(), *n.prefix == 0);
        EXPECT_EQ(md->GetLiteralSuffix().IsNull(), *n.suffix == 0);
    }
    std::unique_ptr<SqlTypeMetadata> bi(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(SQL_BIGINT));
    // BIGINT reports column size 19 with radix 2.
    EXPECT_EQ(bi->GetColumnSize(), 19u);
    EXPECT_EQ(bi->GetNumPrecRadix(), 2);
    // A code that is not a known SQL type throws instead of returning an object.
    EXPECT_THROW(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(12345), ErrorException);
}

TEST(SqlDataTest, NumbersReadBackWhateverWidthTheyWereWrittenWith)
{
    SqlData small(SQL_SMALLINT);
    small.SetInt16(-5);
    EXPECT_EQ(small.GetAsInt64(), -5);
    SqlData wide(SQL_INTEGER);
    wide.SetInt16(-5);  // a 16-bit value in a 32-bit column
    EXPECT_EQ(wide.GetInt32(), -5);
    // A 64-bit write into an INTEGER column reads back through the 32-bit getter.
    wide.SetInt64(4096);
    EXPECT_EQ(wide.GetInt32(), 4096);
    SqlData viaBuffer(SQL_BIGINT);
    *static_cast<simba_int64*>(viaBuffer.GetBuffer()) = -1234567890123ll;
    EXPECT_EQ(viaBuffer.GetInt64(), -1234567890123ll);
    EXPECT_TRUE(viaBuffer.HasBeenWritten());
    SqlData real(SQL_REAL);
    real.SetFloat(1.5f);
    EXPECT_DOUBLE_EQ(real.GetDouble(), 1.5);
}

TEST(SqlDataTest, ResetForgetsTheValueAndTheNullFlag)
{
    SqlData d(SQL_VARCHAR);
    EXPECT_FALSE(d.HasBeenWritten());
    d.SetNull(true);
    EXPECT_TRUE(d.IsNull());
    // Reset clears the null flag along with the written flag.
    d.Reset();
    EXPECT_FALSE(d.IsNull());
    EXPECT_FALSE(d.HasBeenWritten());
    d.SetChars("abc");
    EXPECT_EQ(d.GetLength(), 3u);
    SqlData t(SQL_TIMESTAMP);
    t.SetTimestamp(TDWTimestamp(1970, 1, 1, 0, 0, 1, 500000));
    EXPECT_EQ(t.GetTimestamp().Second, 1);
}

// Whatever a buffer was written through, a reset leaves every form of the
// value zero or empty, also when the buffer is reset and written again.
TEST(SqlDataTest, ResetClearsEveryFormAfterAnyWrite)
{
    struct Case {
        const char* label;
        simba_int16 type;
        // The captureless lambdas below convert to this plain function pointer.
        void (*write)(SqlData&);
    };
    const Case cases[] = {
        {"date", SQL_TYPE_DATE, [](SqlData& d) { d.SetDate(TDWDate(2024, 2, 29)); }},
        {"time", SQL_TYPE_TIME, [](SqlData& d) { d.SetTime(TDWTime(23, 59, 58, 7)); }},
        {"timestamp", SQL_TYPE_TIMESTAMP, [](SqlData& d) { d.SetTimestamp(TDWTimestamp(1999, 12, 31, 1, 2, 3, 4)); }},
        {"date buffer", SQL_TYPE_DATE, [](SqlData& d) { static_cast<TDWDate*>(d.GetBuffer())->Year = 7; }},
        {"chars", SQL_VARCHAR, [](SqlData& d) { d.SetChars("abc"); }},
        {"appended", SQL_VARCHAR, [](SqlData& d) { d.AppendChars("xy", 2); }},
        {"wide", SQL_WVARCHAR, [](SqlData& d) { d.SetWChars(u"w\u00e9"); }},
        {"wide appended", SQL_WVARCHAR, [](SqlData& d) { d.AppendWChars(u"z", 1); }},
        {"integer", SQL_INTEGER, [](SqlData& d) { d.SetInt32(-5); }},
        {"assigned", SQL_TYPE_TIMESTAMP,
         [](SqlData& d) {
             // Assignment from a value that holds both a timestamp and chars must also be fully
             // undone by Reset.
             SqlData other(SQL_TYPE_TIMESTAMP);
             other.SetTimestamp(TDWTimestamp(2000, 1, 2, 3, 4, 5, 6));
             other.SetChars("kept");
             d = other;
         }},
    };
    for (const Case& c : cases) {
        SqlData d(c.type);
        // The second round writes into a buffer that has already been reset once, and must end
        // just as clean.
        for (int round = 0; round < 2; ++round) {
            c.write(d);
            EXPECT_TRUE(d.HasBeenWritten()) << c.label;
            d.Reset();
            EXPECT_FALSE(d.HasBeenWritten()) << c.label;
            EXPECT_EQ(d.GetDate().Year, 0) << c.label;
            EXPECT_EQ(d.GetTime().Fraction, 0u) << c.label;
            EXPECT_EQ(d.GetTime().Hour, 0) << c.label;
            EXPECT_EQ(d.GetTimestamp().Year, 0) << c.label;
            EXPECT_EQ(d.GetTimestamp().Fraction, 0u) << c.label;
            EXPECT_EQ(d.GetChars(), "") << c.label;
            EXPECT_EQ(d.GetWChars(), u"") << c.label;
            EXPECT_EQ(d.GetAsInt64(), 0) << c.label;
        }
    }
}

// Text left in the store's storage: read in place, owned by every copy and
// before any change, so nothing reads the storage once it is gone.
TEST(SqlDataTest, ViewedTextIsCopiedOutBeforeItsStorageGoes)
{
    std::string store = "name-0000001";
    SqlData d(SQL_VARCHAR);
    // SetCharsView needs AllowCharsView to be on; the view then points into store itself, as the
    // pointer check shows.
    d.AllowCharsView(true);
    d.SetCharsView(store.data(), store.size());
    EXPECT_EQ(d.GetCharsView().data(), store.data());
    EXPECT_EQ(d.GetLength(), store.size());
    EXPECT_TRUE(d.HasBeenWritten());
    // The copy, the assignment and the append all happen while store still holds its text. After
    // store is overwritten with 'x', each still shows the old text, so each holds its own copy.
    SqlData copied(d);
    SqlData assigned(SQL_VARCHAR);
    assigned = d;
    SqlData appended(d);
    appended.AllowCharsView(true);
    appended.SetCharsView(store.data(), 4);
    // Appending to a view of the first 4 bytes copies them first and gives "name!".
    appended.AppendChars("!", 1);
    store.assign(store.size(), 'x');
    EXPECT_EQ(copied.GetCharsView(), "name-0000001");
    EXPECT_EQ(copied.GetChars(), "name-0000001");
    // A copy does not carry over the permission to view.
    EXPECT_FALSE(copied.IsCharsViewAllowed());
    EXPECT_EQ(assigned.GetCharsView(), "name-0000001");
    EXPECT_EQ(appended.GetCharsView(), "name!");
    // Reset empties the view but leaves viewing allowed.
    d.Reset();
    EXPECT_EQ(d.GetCharsView(), "");
    EXPECT_TRUE(d.IsCharsViewAllowed());
}

}  // namespace
