// Host lists, statement texts, catalog commands and timestamp decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Core/ULHostList.h"
#include "DataEngine/Metadata/ULCatalogCommands.h"
#include "DataEngine/ULStatementText.h"
#include "Zelvar/ZVTimestamp.h"

using namespace Simba::RurevEduve;

// One host-list case holds the raw hosts string, whether a port is configured, the port text, and
// the string expected after AppendPortIfMissing and then RewriteHostList.
struct HostCase {
    const char* hosts;
    bool hasPort;
    const char* port;
    const char* expected;
};
class HostListTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostListTest, AppendsPortAndRewrites)
{
    const HostCase& c = GetParam();
    EXPECT_EQ(RewriteHostList(AppendPortIfMissing(c.hosts, c.hasPort, c.port)), c.expected);
}

// The port is added only after the last host, and only when that host has none; an empty
// configured port still adds ":". Commas, "?" and ".semicolon__." become ";", ".colon__." becomes
// ":", and surrounding braces are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostListTest,
    ::testing::Values(HostCase{"h1", true, "9111", "h1:9111"}, HostCase{"h1:9111", true, "9000", "h1:9111"},
                      HostCase{"h1", false, "", "h1"}, HostCase{"h1", true, "", "h1:"},
                      HostCase{"h1,h2", true, "9111", "h1;h2:9111"},
                      HostCase{"{h1:9111,h2:9112}", true, "9000", "h1:9111;h2:9112"},
                      HostCase{"h1.colon__.9111.semicolon__.h2.colon__.9112", false, "", "h1:9111;h2:9112"},
                      HostCase{"h1:9111?h2:9112", false, "", "h1:9111;h2:9112"}));

// This is the reverse direction: ";" separators go back to ",", and each host:port pair is left as
// it was.
TEST(HostListTest, DialogSemicolonsBecomeCommas)
{
    EXPECT_EQ(SemicolonsToCommas("h1:9111;h2:9112"), "h1:9111,h2:9112");
}

TEST(VersionTextTest, ServerPrefixAndClientVersion)
{
    // The prefix is stripped only when it starts the text with exactly this casing. A lower-case
    // prefix or a leading space leaves the string unchanged.
    EXPECT_EQ(StripServerPrefix("ZelvarServer 3.4.1 - rev 7"), "3.4.1 - rev 7");
    EXPECT_EQ(StripServerPrefix("zelvarserver 3.4.1"), "zelvarserver 3.4.1");
    EXPECT_EQ(StripServerPrefix(" ZelvarServer 3.4.1"), " ZelvarServer 3.4.1");
    EXPECT_EQ(MakeClientVersion(), "ODBC version: 3.9.2.0");
}

struct DropCase {
    const char* sql;
    bool dropView;
};
class DropViewTest : public ::testing::TestWithParam<DropCase> {};
TEST_P(DropViewTest, Detects) { EXPECT_EQ(IsDropView(GetParam().sql), GetParam().dropView) << GetParam().sql; }
// Matching ignores case and needs DROP at the very start. Runs of spaces, tabs, commas or line
// feeds separate the words, but a carriage return does not. VIEWS, a missing VIEW, or a separator
// with nothing after it all fail.
INSTANTIATE_TEST_SUITE_P(Cases, DropViewTest,
                         ::testing::Values(DropCase{"drop view vw", true}, DropCase{"DROP   VIEW vw", true},
                                           DropCase{"DROP,VIEW vw", true}, DropCase{"DROP\tview", true},
                                           DropCase{" DROP VIEW vw", false}, DropCase{"DROP\r\nVIEW vw", false},
                                           DropCase{"DROP", false}, DropCase{"DROP TABLE t", false},
                                           DropCase{"", false}, DropCase{"DROP VIEWS v", false},
                                           DropCase{"DROP \n", false}, DropCase{"dropview", false},
                                           DropCase{"drop\n\nview", true}));

TEST(StatementTextTest, PercentAndNul)
{
    // Every percent sign is doubled, inside quotes or not: '5%' becomes '5%%' and '%d' becomes
    // '%%d'.
    EXPECT_EQ(EscapePercent("a like '5%' %d"), "a like '5%%' %%d");
    // Building the std::string with an explicit length of 7 keeps the embedded NUL, and UpToNul
    // must return only the part before it.
    EXPECT_EQ(UpToNul(std::string("abc\0def", 7)), "abc");
}

// A case holds the command kind, the two name arguments, the patterns flag and the exact command
// text expected from BuildCatalogCommand.
struct CmdCase {
    CatalogCommand kind;
    const char* s;
    const char* t;
    bool patterns;
    const char* expected;
};
class CatalogCommandTest : public ::testing::TestWithParam<CmdCase> {};
TEST_P(CatalogCommandTest, Builds)
{
    const CmdCase& c = GetParam();
    EXPECT_EQ(BuildCatalogCommand(c.kind, c.s, c.t, c.patterns), c.expected);
}
// Worked forms: both names give "sales.orders", and an empty first name becomes "*". The first
// name alone gives " in sales" after the prefix's trailing space, hence two spaces. Empty names or
// patterns false leave the bare prefix. Columns writes "in sales" after one space, PrimaryKeys
// writes "sales.*", and Schemas ignores its arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogCommandTest,
    ::testing::Values(CmdCase{CatalogCommand::Tables, "sales", "orders", true, "show full tables sales.orders"},
                      CmdCase{CatalogCommand::Tables, "", "orders", true, "show full tables *.orders"},
                      CmdCase{CatalogCommand::Tables, "sales", "", true, "show full tables  in sales"},
                      CmdCase{CatalogCommand::Tables, "", "", true, "show full tables "},
                      CmdCase{CatalogCommand::Tables, "sales", "orders", false, "show full tables "},
                      CmdCase{CatalogCommand::Columns, "sales", "", true, "show full columns in sales"},
                      CmdCase{CatalogCommand::Columns, "", "ord%", true, "show full columns *.ord%"},
                      CmdCase{CatalogCommand::Columns, "sales", "orders", false, "show full columns "},
                      CmdCase{CatalogCommand::PrimaryKeys, "sales", "", true, "show primary keys sales.*"},
                      CmdCase{CatalogCommand::PrimaryKeys, "", "orders", true, "show primary keys *.orders"},
                      CmdCase{CatalogCommand::PrimaryKeys, "sales", "orders", true, "show primary keys sales.orders"},
                      CmdCase{CatalogCommand::PrimaryKeys, "", "", false, "show primary keys "},
                      CmdCase{CatalogCommand::Schemas, "sales", "orders", true, "show full schemas"},
                      // Arguments the command cannot carry: the table falls back to the
                      // schema-only form, the schema to the bare prefix.
                      CmdCase{CatalogCommand::Tables, "sales", "my table", true, "show full tables  in sales"},
                      CmdCase{CatalogCommand::Tables, "", "o'neil", true, "show full tables "},
                      CmdCase{CatalogCommand::Tables, "my schema", "orders", true, "show full tables "},
                      CmdCase{CatalogCommand::Tables, "s.t", "", true, "show full tables "},
                      CmdCase{CatalogCommand::Columns, "sales", "a\\_b", true, "show full columns in sales"},
                      CmdCase{CatalogCommand::Columns, "", "*", true, "show full columns "},
                      CmdCase{CatalogCommand::PrimaryKeys, "sales", "x;y", true, "show primary keys sales.*"},
                      CmdCase{CatalogCommand::PrimaryKeys, "*", "orders", true, "show primary keys "},
                      CmdCase{CatalogCommand::PrimaryKeys, "", "s.t", true, "show primary keys "}));

// Accepted are letters, digits, %, _, $, multi-byte UTF-8 text and the empty string. Refused are
// whitespace, quotes, backquote, backslash, ';', '.', '*', '-', parentheses, control bytes,
// several multi-byte sequences and malformed UTF-8.
TEST(CatalogArgumentTest, OnlyPlainNameCharactersReachTheCommand)
{
    for (const char* ok : {"sales", "ord%", "o_rders", "A$1", "\xc3\xa9t\xc3\xa9", "\xe6\x9d\xb1\xe4\xba\xac", ""})
        EXPECT_TRUE(IsPlainCatalogArgument(ok)) << ok;
    // Literals such as "a\xe2\x80\x83" "b" are split because a hex escape swallows every following
    // hex digit. Without the split, "\x83b" would parse as one escape instead of the byte 0x83
    // followed by 'b'.
    for (const char* bad : {"a b",
                            "a'b",
                            "a\"b",
                            "a;drop",
                            "a\\b",
                            "a\tb",
                            "a\nb",
                            "a`b",
                            "a\x7f",
                            "s.t",
                            "*",
                            "a-b",
                            "a(b)",
                            "my\xc2\xa0table",
                            "a\xe2\x80\x83"
                            "b",
                            "a\xe3\x80\x80"
                            "b",
                            "a\xe2\x80\x8b"
                            "b",
                            "a\xef\xbb\xbf",
                            "a\xc2\x85"
                            "b",
                            "a\xc3",
                            "a\xff"})
        EXPECT_FALSE(IsPlainCatalogArgument(bad)) << bad;
}

// `level` 2 selects Julian-day microseconds; any other value selects the epoch form, with seconds
// above the low 32 bits and microseconds in them. frac is the expected fraction in nanoseconds.
struct TsCase {
    int level;
    int64_t v;
    int y, mo, d, h, mi, s;
    uint32_t frac;
};
class TimestampTest : public ::testing::TestWithParam<TsCase> {};
TEST_P(TimestampTest, Decodes)
{
    const TsCase& c = GetParam();
    ZVTimestampFields f;
    std::string err;
    ASSERT_TRUE(c.level == 2 ? DecodeJulianMicros(c.v, f, err) : DecodeEpochSecondsMicros(c.v, f, err)) << err;
    EXPECT_EQ(f.year, c.y);
    EXPECT_EQ(f.month, (uint32_t)c.mo);
    EXPECT_EQ(f.day, (uint32_t)c.d);
    EXPECT_EQ(f.hour, (uint32_t)c.h);
    EXPECT_EQ(f.minute, (uint32_t)c.mi);
    EXPECT_EQ(f.second, (uint32_t)c.s);
    EXPECT_EQ(f.fraction, c.frac);
}
// 4294967296 + 500 decodes as 1 second and 500 microseconds, fraction 500000 ns. 4295467296 is
// 2^32 + 500000, half a second. Julian day 2440588 at midnight is 1970-01-01. 211813533000250000
// is day 2451545 plus 45000.25 seconds, giving 2000-01-01 12:30:00.25.
INSTANTIATE_TEST_SUITE_P(Cases, TimestampTest,
                         ::testing::Values(TsCase{1, 4294967296LL + 500, 1970, 1, 1, 0, 0, 1, 500000},
                                           TsCase{1, 4295467296LL, 1970, 1, 1, 0, 0, 1, 500000000},
                                           TsCase{2, 2440588LL * 86400000000LL, 1970, 1, 1, 0, 0, 0, 0},
                                           TsCase{2, 211813533000250000LL, 2000, 1, 1, 12, 30, 0, 250000000}));

TEST(TimestampTest, RefusesOutOfRange)
{
    ZVTimestampFields f;
    std::string err;
    // Day 1000 falls far before 1400 and gets the range message. -5 lies before day 0. Epoch value
    // 1000000 has zero seconds and 1000000 in the microsecond part, which must stay below one
    // million.
    EXPECT_FALSE(DecodeJulianMicros(1000LL * 86400000000LL, f, err));
    EXPECT_NE(err.find("Year is out of valid range"), std::string::npos) << err;
    EXPECT_FALSE(DecodeJulianMicros(-5, f, err));
    EXPECT_FALSE(DecodeEpochSecondsMicros(1000000, f, err));  // microseconds >= 1e6
    // Whichever end of the range, one message: year 10001, year 1399, before day 0.
    for (int64_t day : {5373850LL + 1, 2232400LL - 1, -1LL}) {
        err.clear();
        EXPECT_FALSE(DecodeJulianMicros(day * 86400000000LL + (day < 0 ? -1 : 0), f, err)) << day;
        // The whole message must equal kTimestampYearRange, not merely contain it.
        EXPECT_EQ(kTimestampYearRange, err) << day;
    }
    EXPECT_EQ("Year is out of valid range: 1400..10000", std::string(kTimestampYearRange));
    EXPECT_TRUE(DecodeJulianMicros(5373484LL * 86400000000LL, f, err));  // 9999-12-31
    EXPECT_EQ(9999, f.year);
    // Year 10000 has a text form and fits the timestamp struct: up to its last microsecond.
    EXPECT_TRUE(DecodeJulianMicros(5373485LL * 86400000000LL, f, err)) << err;  // 10000-01-01
    EXPECT_EQ(10000, f.year);
    EXPECT_EQ(1u, f.month);
    EXPECT_EQ(1u, f.day);
    EXPECT_TRUE(DecodeJulianMicros(5373851LL * 86400000000LL - 1, f, err)) << err;  // 10000-12-31 23:59:59.999999
    EXPECT_EQ(10000, f.year);
    EXPECT_EQ(12u, f.month);
    EXPECT_EQ(31u, f.day);
    // The fraction is in nanoseconds, so the last microsecond, 999999, reads back as 999999000.
    EXPECT_EQ(999999000u, f.fraction);
    EXPECT_TRUE(DecodeJulianMicros(2232400LL * 86400000000LL, f, err));  // 1400-01-01
    EXPECT_EQ(1400, f.year);
}

// Every day of the range against a calendar counted day by day.
TEST(TimestampTest, EveryDayOfTheRange)
{
    // The counter starts at 1400-01-01, the date of day 2232400, and steps by the Gregorian leap
    // rule alongside the day number.
    int y = 1400, m = 1, d = 1;
    ZVTimestampFields f;
    std::string err;
    for (int64_t day = 2232400; day <= 5373850; ++day) {
        // Each day is decoded at its last microsecond, 86399999999 past midnight. A value spilling
        // into the next day would therefore show up as a wrong date.
        ASSERT_TRUE(DecodeJulianMicros(day * 86400000000LL + 86399999999LL, f, err)) << day << err;
        ASSERT_TRUE(f.year == y && f.month == (uint32_t)m && f.day == (uint32_t)d)
            << day << ": " << f.year << "-" << f.month << "-" << f.day << " for " << y << "-" << m << "-" << d;
        ASSERT_EQ(23u, f.hour);
        ASSERT_EQ(999999000u, f.fraction);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++d > days[m - 1]) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    // Ending on year 10001 confirms the walk ran through 10000-12-31, the last day the decoder
    // accepts.
    EXPECT_EQ(10001, y);
}

// Row sets that break the metadata's layout are refused before reading.
#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "Zelvar/ZVRowSetCheck.h"
#include <sqlext.h>

namespace {
// Builds a row set of `size` rows with `columns` columns numbered from 0. Every column gets
// nullRows isnull flags; column 0 also gets intRows value32 entries and column 1 strRows "x"
// strings; later columns hold flags only.
ZelvarDataMessage::RowSet MakeRows(int size, int intRows, int strRows, int nullRows, int columns = 2)
{
    ZelvarDataMessage::RowSet rs;
    rs.set_size(size);
    for (int c = 0; c < columns; ++c) {
        ZelvarDataMessage::Column* col = rs.add_column();
        col->set_number(c);
        for (int r = 0; r < nullRows; ++r) col->add_isnull(false);
        if (c == 0)
            for (int r = 0; r < intRows; ++r) col->add_value32(r);
        if (c == 1)
            for (int r = 0; r < strRows; ++r) col->add_valuestring("x");
    }
    return rs;
}
}  // namespace

// Arguments for MakeRows, plus whether CheckRowSet must accept the result.
struct RowCase {
    int size, ints, strs, nulls, columns;
    bool ok;
};
class RowSetCheckTest : public ::testing::TestWithParam<RowCase> {};
TEST_P(RowSetCheckTest, Checks)
{
    const RowCase& c = GetParam();
    std::string reason;
    // The description is INTEGER then VARCHAR. Column 0 must therefore carry value32 entries and
    // column 1 valueString entries, each list holding at least size of them.
    EXPECT_EQ(CheckRowSet(MakeRows(c.size, c.ints, c.strs, c.nulls, c.columns),
                          {&WireTypeOf(ZelvarDataMessage::INTEGER), &WireTypeOf(ZelvarDataMessage::VARCHAR)}, reason),
              c.ok)
        << reason;
    // A refusal must always come with a reason.
    if (!c.ok) { EXPECT_FALSE(reason.empty()); }
}
// Lists longer than size and a third, undescribed column still pass. A negative size, a missing
// described column, or any list one entry short of size fails.
INSTANTIATE_TEST_SUITE_P(Cases, RowSetCheckTest,
                         ::testing::Values(RowCase{3, 3, 3, 3, 2, true}, RowCase{3, 4, 5, 3, 3, true},
                                           RowCase{0, 0, 0, 0, 0, true},  // size 0 ends the result, no columns needed
                                           RowCase{-1, 0, 0, 0, 2, false},
                                           RowCase{3, 3, 3, 3, 1, false},    // fewer columns than described
                                           RowCase{3, 2, 3, 3, 2, false},    // value32 short
                                           RowCase{3, 3, 2, 3, 2, false},    // valueString short
                                           RowCase{3, 3, 3, 2, 2, false}));  // isNull short

namespace {
using ZelvarDataMessage::Column;

// What each wire type of kWireTypes is read as: its SQL type, the value list
// a column of it holds and the value read from it.
struct WireCase {
    // sqlType is what SqlTypeOfWireType must return for the type. fill puts the case's value into
    // the list the reader should use, and same checks the cell read back.
    int16_t sqlType;
    void (*fill)(Column&);
    bool (*same)(const Simba::DSI::DSICell&);
};
const std::map<int, WireCase>& WireCases()
{
    using Simba::DSI::DSICell;
    // SMALLINT stores 70000 in value32 and expects it cut to 16 bits, 70000 - 65536 = 4464. CHAR
    // reads as SQL_VARCHAR, just as VARCHAR does.
    static const std::map<int, WireCase> cases = {
        {ZelvarDataMessage::BIGINT,
         {SQL_BIGINT, [](Column& c) { c.add_value64(-5000000000LL); },
          [](const DSICell& v) { return v.i == -5000000000LL; }}},
        {ZelvarDataMessage::INTEGER,
         {SQL_INTEGER, [](Column& c) { c.add_value32(-7); }, [](const DSICell& v) { return v.i == -7; }}},
        {ZelvarDataMessage::SMALLINT,
         {SQL_SMALLINT, [](Column& c) { c.add_value32(70000); },
          [](const DSICell& v) { return v.i == static_cast<int16_t>(70000); }}},
        {ZelvarDataMessage::REAL,
         {SQL_REAL, [](Column& c) { c.add_valuefloat(0.5f); }, [](const DSICell& v) { return v.d == 0.5; }}},
        {ZelvarDataMessage::DOUBLE,
         {SQL_DOUBLE, [](Column& c) { c.add_valuedouble(0.25); }, [](const DSICell& v) { return v.d == 0.25; }}},
        {ZelvarDataMessage::VARCHAR,
         {SQL_VARCHAR, [](Column& c) { c.add_valuestring("ab"); },
          [](const DSICell& v) { return v.s && std::string(v.s, v.n) == "ab"; }}},
        {ZelvarDataMessage::CHAR,
         {SQL_VARCHAR, [](Column& c) { c.add_valuestring("c"); },
          [](const DSICell& v) { return v.s && std::string(v.s, v.n) == "c"; }}},
        {ZelvarDataMessage::TIMESTAMP,
         {SQL_TIMESTAMP, [](Column& c) { c.add_value64(0); },  // 1970-01-01 on older servers
          [](const DSICell& v) { return v.ts.year == 1970 && v.ts.month == 1 && v.ts.day == 1; }}},
    };
    // The map is built on the first call and shared by both wire-type tests.
    return cases;
}

// One entry in every value list that `filled` leaves empty, each unlike any
// case's value: a reader that takes another list than its case fills reads
// a wrong value instead of past the end of an empty list.
void FillSentinels(Column& c, const Column& filled)
{
    if (filled.value32_size() == 0) c.add_value32(0x5e5e5e5);
    if (filled.value64_size() == 0) c.add_value64(0x5e5e5e5e5e5e5LL);
    if (filled.valuefloat_size() == 0) c.add_valuefloat(-5.5e5f);
    if (filled.valuedouble_size() == 0) c.add_valuedouble(-5.5e15);
    if (filled.valuestring_size() == 0) c.add_valuestring("sentinel");
}

std::string WireName(int wireType)
{
    // Labels a type by its number and its generated enum name, for failure messages.
    return "wire type " + std::to_string(wireType) + " (" +
           ZelvarDataMessage::ColumnType_Name(static_cast<ZelvarDataMessage::ColumnType>(wireType)) + ")";
}
}  // namespace

// Every wire ColumnType has the SQL type of its case when kWireTypes reads
// it, and 0 (no description) when the table has no row for it.
TEST(WireTypeTest, MapsToSqlTypes)
{
    // ReadableWireTypes lists the wire types the driver's table can read.
    const std::vector<int> types = ReadableWireTypes();
    // The enum range may have gaps, so numbers that ColumnType_IsValid rejects are skipped.
    for (int t = ZelvarDataMessage::ColumnType_MIN; t <= ZelvarDataMessage::ColumnType_MAX; ++t) {
        if (!ZelvarDataMessage::ColumnType_IsValid(t)) continue;
        const bool read = std::find(types.begin(), types.end(), t) != types.end();
        auto it = WireCases().find(t);
        if (!read)
            EXPECT_EQ(0, SqlTypeOfWireType(t)) << WireName(t) << " has no row but an SQL type";
        else if (it == WireCases().end())
            ADD_FAILURE() << "no case for " << WireName(t);
        else
            EXPECT_EQ(it->second.sqlType, SqlTypeOfWireType(t)) << WireName(t);
    }
}

// Each wire type's reader takes the value list its row-set check asks for:
// a column holding that list (and a sentinel in every other list) passes the
// check and reads back its value, and the same column without it fails the
// check. Driven by the driver's table: a type without a case here fails.
TEST(WireTypeTest, ReaderReadsTheListTheCheckAsksFor)
{
    const std::map<int, WireCase>& cases = WireCases();
    const std::vector<int> types = ReadableWireTypes();
    ASSERT_FALSE(types.empty());
    for (int wireType : types) {
        auto it = cases.find(wireType);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case for " << WireName(wireType);
            continue;
        }
        const WireCase& k = it->second;
        const ZVWireType& type = WireTypeOf(wireType);
        ASSERT_NE(type.sqlType, 0) << WireName(wireType);
        // Both columns hold one row. `others` is built to lack exactly the list or lists the case
        // fills.
        Column full, others;
        full.add_isnull(false);
        others.add_isnull(false);
        k.fill(full);
        // Order matters: `others` takes its sentinels while `full` still has empty lists. If
        // `full` were filled first, `others` would get no list at all, and the failing check would
        // only test an empty column.
        FillSentinels(others, full);
        FillSentinels(full, full);
        // The third argument is the row count, which matches the single isnull flag and single
        // entry per list.
        EXPECT_TRUE(ColumnHasRows(full, type, 1)) << WireName(wireType) << ": the check refuses its own list";
        EXPECT_FALSE(ColumnHasRows(others, type, 1))
            << WireName(wireType) << ": the check passes a column without its list";
        Simba::DSI::DSICell cell;
        // Reads row 0 as from an older server, which makes TIMESTAMP's value 0 come back as the
        // 1970 date its case expects.
        type.read(full, 0, ZelvarData::VersionCheckResult::Older, cell);
        EXPECT_TRUE(k.same(cell)) << WireName(wireType) << ": the reader takes another list than its case fills";
    }
    // A case for a type the table does not read would test nothing.
    for (const auto& c : cases)
        EXPECT_NE(std::find(types.begin(), types.end(), c.first), types.end()) << WireName(c.first);
    // A type the driver cannot describe is refused when read.
    const ZVWireType& unknown = WireTypeOf(ZelvarDataMessage::BLOB);
    EXPECT_EQ(unknown.sqlType, 0);
    Column c;
    Simba::DSI::DSICell cell;
    // Reading an undescribed type must throw instead of yielding a cell, even for an empty column.
    EXPECT_ANY_THROW(unknown.read(c, 0, ZelvarData::VersionCheckResult::Older, cell));
}
