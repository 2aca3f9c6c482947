// Tests of the kit's DSI bases: connection defaults and properties, settings,
// the driver singleton, metadata sources, columns and simple results.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <thread>
#include <vector>

#include "Kit/DSI/DSIConnection.h"
#include "Kit/DSI/DSIDataEngine.h"
#include "Kit/DSI/DSIDriver.h"
#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIEnvironment.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/DSISimpleResultSet.h"
#include "Kit/DSI/DSIStatement.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/QueryResults.h"
#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/ErrorException.h"

using namespace Simba::DSI;
using namespace Simba::Support;

namespace {

// A connection that adds to the base only its DBMS name, set in the constructor and again in
// Reset, and a count of resets, so tests can tell the base's defaults from the driver's own value;
// Connect, Disconnect and the prompt do nothing, and CreateStatement gives null.
class TestConnection : public DSIConnection {
public:
    explicit TestConnection(IEnvironment* env) : DSIConnection(env, true)
    {
        // Set in the constructor so the property holds the driver's value from the start; Reset
        // sets it again because a reset first restores the base defaults, which would otherwise
        // stand.
        SetProperty(DSI_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(u"Zelvar"));
    }
    void Connect(const DSIConnSettingRequestMap&) override {}
    IStatement* CreateStatement() override { return nullptr; }
    void Disconnect() override {}
    bool PromptDialog(DSIConnSettingResponseMap&, DSIConnSettingRequestMap&, simba_handle, DSIPromptType) override
    {
        return false;
    }
    // Checks the password, then the user id, both with an empty value accepted (the last argument
    // true); each missing one adds an entry to out, as the VerifyRequired cases show.
    void UpdateConnectionSettings(const DSIConnSettingRequestMap& in, DSIConnSettingResponseMap& out) override
    {
        VerifyRequiredSetting(u"PWD", in, out, true);
        VerifyRequiredSetting(u"UID", in, out, true);
    }
    // The reset hook re-applies the driver's own property.
    void Reset() override
    {
        ++resets;
        SetProperty(DSI_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(u"Zelvar"));
    }
    // Counts calls to Reset; ResetRestoresDefaultsThenCallsTheHook expects exactly one per
    // ResetConnection.
    int resets = 0;
};

// One row of the defaults table: the property id, the attribute type it must have, and the value
// it must hold.
struct DefaultCase {
    simba_int32 id;
    AttributeType type;
    const char* text;  // wide text value, or null for a number
    simba_uint32 number;
};

// Lets gtest print a failing case by its id instead of its raw bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << "id " << c.id; }

class ConnectionDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(ConnectionDefaults, HoldEveryIdThatIsRead)
{
    const DefaultCase& c = GetParam();
    // A fresh connection with no environment for each case, so each default is seen just as the
    // constructor leaves it.
    TestConnection conn(nullptr);
    AttributeData* a = conn.GetProperty(c.id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetAttributeType(), c.type) << "id " << c.id;
    // A null text selects the numeric comparison; an empty text, as for ids 62 and 102, still
    // compares as a wide string.
    if (c.text)
        EXPECT_EQ(a->GetWStringValue(), simba_wstring(c.text)) << "id " << c.id;
    else
        EXPECT_EQ(a->GetUInt32Value(), c.number) << "id " << c.id;
}

// The defaults the driver keeps, and the parser's limits (ids 62, 65 to 85).
// clang-format off
const DefaultCase kDefaultCases[] = {
    {40, ATTR_WSTRING, "Y", 0}, {42, ATTR_WSTRING, "00.00.0000", 0}, {4, ATTR_UINT32, nullptr, 127}, {90, ATTR_UINT32, nullptr, 0xFFFFFF},
    {91, ATTR_INT16, nullptr, 1}, {104, ATTR_UINT32, nullptr, 0x77FFF}, {133, ATTR_UINT32, nullptr, 0x1FF}, {134, ATTR_UINT32, nullptr, 0x1FF},
    {135, ATTR_UINT32, nullptr, 0xFFFFF}, {43, ATTR_UINT32, nullptr, 0xFFFF}, {131, ATTR_UINT32, nullptr, 7}, {164, ATTR_UINT32, nullptr, 13},
    {163, ATTR_UINT32, nullptr, 6}, {154, ATTR_UINT32, nullptr, 7}, {92, ATTR_UINT32, nullptr, 127}, {160, ATTR_UINT32, nullptr, 346},
    {158, ATTR_UINT32, nullptr, 16135}, {27, ATTR_UINT32, nullptr, 3}, {18, ATTR_UINT32, nullptr, 1}, {16, ATTR_UINT32, nullptr, 0},
    {102, ATTR_WSTRING, "", 0}, {34, ATTR_UINT32, nullptr, 0}, {52, ATTR_UINT32, nullptr, 0}, {60, ATTR_UINT32, nullptr, 7},
    {98, ATTR_UINT16, nullptr, 3}, {57, ATTR_UINT16, nullptr, 4}, {62, ATTR_WSTRING, "", 0}, {65, ATTR_UINT32, nullptr, 0},
    {66, ATTR_UINT16, nullptr, 0}, {67, ATTR_UINT32, nullptr, 0}, {68, ATTR_UINT16, nullptr, 0}, {69, ATTR_UINT16, nullptr, 0},
    {70, ATTR_UINT16, nullptr, 0}, {71, ATTR_UINT16, nullptr, 0}, {72, ATTR_UINT16, nullptr, 0}, {73, ATTR_UINT16, nullptr, 0},
    {74, ATTR_UINT16, nullptr, 0}, {75, ATTR_UINT16, nullptr, 0}, {76, ATTR_UINT16, nullptr, 255}, {77, ATTR_UINT32, nullptr, 0},
    {78, ATTR_UINT16, nullptr, 0}, {79, ATTR_UINT32, nullptr, 0}, {80, ATTR_WSTRING, "N", 0}, {81, ATTR_UINT16, nullptr, 256},
    {82, ATTR_UINT32, nullptr, 0}, {83, ATTR_UINT16, nullptr, 0}, {84, ATTR_UINT16, nullptr, 0}, {85, ATTR_UINT16, nullptr, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ConnectionDefaults, ::testing::ValuesIn(kDefaultCases),
                         [](const ::testing::TestParamInfo<DefaultCase>& i) {
                             // Names each instance "id_" plus the id, for example id_40, so a
                             // failing default is named in the test list.
                             return std::string("id_") + std::to_string(i.param.id);
                         });

TEST(ConnectionProperties, EveryEnumeratedIdIsSet)
{
    TestConnection conn(nullptr);
    // Walks every id below DSI_CONN_PROPERTY_COUNT and expects each to hold a value straight after
    // construction, except the three numbers skipped next.
    for (simba_int32 id = 0; id < DSI_CONN_PROPERTY_COUNT; ++id) {
        if (id == 146 || id == 153 || id == 156) continue;  // reserved numbers
        EXPECT_TRUE(conn.IsPropertySet(id)) << "id " << id;
    }
}

TEST(ConnectionProperties, UnsetIdThrowsDSIConnPropNotFound)
{
    TestConnection conn(nullptr);
    try {
        // 5000 lies outside the ids set here; the exception must carry exactly one message
        // parameter, the id as decimal text.
        conn.GetProperty(5000);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetMessageKey(), simba_wstring("DSIConnPropNotFound"));
        ASSERT_EQ(e.GetMessageParams().size(), 1u);
        EXPECT_EQ(e.GetMessageParams()[0], simba_wstring("5000"));
    }
}

// Moves two properties off their defaults, then expects ResetConnection to put back "00.00.0000"
// and 255 and to call Reset once; since the DBMS name afterwards is the hook's value, the hook
// runs after the defaults are restored.
TEST(ConnectionProperties, ResetRestoresDefaultsThenCallsTheHook)
{
    TestConnection conn(nullptr);
    conn.SetProperty(DSI_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(u"3.4.1"));
    conn.SetProperty(DSI_CONN_MAX_IDENTIFIER_LEN, AttributeData::MakeNewUInt16AttributeData(0));
    conn.ResetConnection();
    EXPECT_EQ(conn.resets, 1);
    EXPECT_EQ(conn.GetProperty(DSI_CONN_DBMS_VER)->GetWStringValue(), simba_wstring("00.00.0000"));
    EXPECT_EQ(conn.GetProperty(DSI_CONN_MAX_IDENTIFIER_LEN)->GetUInt16Value(), 255);
    // The hook's values stand after the reset.
    EXPECT_EQ(conn.GetProperty(DSI_CONN_DBMS_NAME)->GetWStringValue(), simba_wstring("Zelvar"));
}

// The lookup ignores case: the key "server" is found as "SERVER" and as "Server". A missing
// required key throws SQL state 28000, diag state 47 and the key as asked for, while the optional
// lookup only returns false.
TEST(ConnectionSettings, RequiredSettingThrowsWithTheKey)
{
    DSIConnSettingRequestMap settings;
    settings[u"server"] = SettingValue(simba_wstring("h1"));
    EXPECT_EQ(DSIConnection::GetRequiredSetting(u"SERVER", settings).GetWStringValue(), simba_wstring("h1"));
    try {
        DSIConnection::GetRequiredSetting(u"Instance", settings);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetDiagState(), 47);
        EXPECT_EQ(e.GetSqlState(), "28000");
        EXPECT_EQ(e.GetMessageKey(), simba_wstring("DSIReqSettingNotFound"));
        EXPECT_EQ(e.GetMessageParams().at(0), simba_wstring("Instance"));
    }
    SettingValue v;
    EXPECT_TRUE(DSIConnection::GetOptionalSetting(u"Server", settings, v));
    EXPECT_FALSE(DSIConnection::GetOptionalSetting(u"Port", settings, v));
}

// One case for VerifyRequiredSetting: whether "uid" is in the request and with what value, whether
// an empty value is accepted, and whether a response entry is expected.
struct VerifyCase {
    const char* name;
    bool present;
    const char* value;
    bool emptyAccepted;
    bool entryAdded;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyRequired : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyRequired, AddsAnEntryOnlyForWhatIsMissing)
{
    const VerifyCase& c = GetParam();
    DSIConnSettingRequestMap in;
    // Stored under lower-case "uid" but checked as "UID", so finding it again relies on the
    // case-insensitive lookup.
    if (c.present) in[u"uid"] = SettingValue(simba_wstring(c.value));
    DSIConnSettingResponseMap out;
    DSIConnection::VerifyRequiredSetting(u"UID", in, out, c.emptyAccepted);
    ASSERT_EQ(out.size(), c.entryAdded ? 1u : 0u);
    // An added entry carries the asked-for key as its label, the single value "?" and status 1.
    if (c.entryAdded) {
        const ConnectionSettingEntry& e = out.begin()->second;
        EXPECT_EQ(e.GetLabel(), simba_wstring("UID"));
        ASSERT_EQ(e.GetValues().size(), 1u);
        EXPECT_EQ(e.GetValues()[0], simba_wstring("?"));
        EXPECT_EQ(e.GetStatus(), 1);
    }
}

// Absent adds an entry; a value adds none; an empty value adds none when empty is accepted and one
// when it is refused.
INSTANTIATE_TEST_SUITE_P(Cases, VerifyRequired,
                         ::testing::Values(VerifyCase{"missing", false, "", true, true},
                                           VerifyCase{"present", true, "bob", true, false},
                                           VerifyCase{"empty_accepted", true, "", true, false},
                                           VerifyCase{"empty_refused", true, "", false, true}),
                         [](const ::testing::TestParamInfo<VerifyCase>& i) { return std::string(i.param.name); });

// A forward-only result of m_rows rows whose data call writes the current row number; it counts
// moves and cursor closes so tests can see how often the base calls into it.
class RowsResult : public DSISimpleResultSet {
public:
    explicit RowsResult(int rows) : m_rows(rows) {}
    bool RetrieveData(simba_uint16, SqlData* d, simba_signed_native, simba_signed_native) override
    {
        // False tells the caller the value was written whole, with nothing left for a later call.
        d->SetInt32(m_current);
        return false;
    }
    bool HasRowCount() override { return false; }
    simba_int64 GetRowCount() override { return ROW_COUNT_UNKNOWN; }
    IColumns* GetSelectColumns() override { return &m_columns; }
    int closes = 0;
    int moves = 0;

protected:
    void DoCloseCursor() override { ++closes; }
    // Increments before comparing, so with m_rows 2 the calls give true, true, then false with
    // m_current at 3.
    bool MoveToNextRow() override
    {
        ++moves;
        return ++m_current <= m_rows;
    }

private:
    int m_rows;
    int m_current = 0;
    DSIResultSetColumns m_columns;
};

// With two rows the third Move gives false and the fourth gives false without calling
// MoveToNextRow again, so moves stays 3 and the row number stays 2. A backward move throws HY106;
// closing the cursor calls DoCloseCursor once and sets the row number to 0.
TEST(SimpleResultSet, MovesForwardOnlyAndStopsAsking)
{
    RowsResult r(2);
    EXPECT_TRUE(r.Move(DSI_DIR_NEXT, 0));
    EXPECT_TRUE(r.Move(DSI_DIR_NEXT, 0));
    EXPECT_FALSE(r.Move(DSI_DIR_NEXT, 0));
    EXPECT_FALSE(r.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(r.moves, 3);
    EXPECT_EQ(r.GetRowNumber(), 2u);
    try {
        r.Move(DSI_DIR_PRIOR, 0);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetSqlState(), "HY106");
    }
    r.CloseCursor();
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.GetRowNumber(), 0u);
}

// A null result is passed over, so three results count as 3 and index 3 gives null. Reset makes
// the first current; MoveToNextResult gives false once past the last, leaving no current result,
// and keeps giving false.
TEST(QueryResultsTest, OwnsAndWalksItsResults)
{
    QueryResults results;
    EXPECT_EQ(results.GetCurrentResult(), nullptr);
    EXPECT_EQ(results.GetResultCount(), 0);
    EXPECT_EQ(results.GetResult(0), nullptr);
    IResult* first = new RowsResult(1);
    IResult* second = new RowsResult(1);
    IResult* third = new RowsResult(1);
    results.AddResult(first);
    results.AddResult(nullptr);  // ignored
    results.AddResult(second);
    results.AddResult(third);
    EXPECT_EQ(results.GetResultCount(), 3);
    EXPECT_EQ(results.GetResult(0), first);
    EXPECT_EQ(results.GetResult(2), third);
    EXPECT_EQ(results.GetResult(3), nullptr);
    results.Reset();
    EXPECT_EQ(results.GetCurrentResult(), first);
    EXPECT_TRUE(results.MoveToNextResult());
    EXPECT_EQ(results.GetCurrentResult(), second);
    EXPECT_TRUE(results.MoveToNextResult());
    EXPECT_EQ(results.GetCurrentResult(), third);
    EXPECT_FALSE(results.MoveToNextResult());
    EXPECT_EQ(results.GetCurrentResult(), nullptr);
    EXPECT_FALSE(results.MoveToNextResult());
}

// The VARCHAR column's recorded length of 4096 is its size, while the TIMESTAMP column reports 29
// though its record says 100, so the record length counts only for text. Column 0 has no label and
// reports its name; an index past the end gives null.
TEST(Columns, RecordLengthOverridesTheTypeForText)
{
    DSIResultSetColumns cols;
    DSIColumnMetadata* rec = new DSIColumnMetadata();
    rec->m_name = u"c";
    rec->m_columnLength = 4096;
    rec->m_nullable = DSI_NULLABLE;
    cols.AddColumn(new DSIResultSetColumn(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(SQL_VARCHAR), rec));
    DSIColumnMetadata* ts = new DSIColumnMetadata();
    ts->m_columnLength = 100;
    ts->m_label = u"when";
    cols.AddColumn(new DSIResultSetColumn(SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(SQL_TIMESTAMP), ts));
    ASSERT_EQ(cols.GetColumnCount(), 2);
    EXPECT_EQ(cols.GetColumn(0)->GetColumnSize(), 4096u);
    EXPECT_EQ(cols.GetColumn(0)->GetLabel(), simba_wstring("c"));
    EXPECT_EQ(cols.GetColumn(0)->GetNullable(), DSI_NULLABLE);
    EXPECT_EQ(cols.GetColumn(1)->GetColumnSize(), 29u);
    EXPECT_EQ(cols.GetColumn(1)->GetLabel(), simba_wstring("when"));
    EXPECT_EQ(cols.GetColumn(2), nullptr);
}

// Two passes over one source, each ending in Reset; seen is cleared per pass, so the final check
// shows the second pass yields the same three rows in order. Every row's catalog column is null,
// and moving to the first row throws.
TEST(MetadataSources, TableTypesAreThreeRowsAndResetStartsAgain)
{
    DSIMetadataRestrictions restrictions;
    DSITableTypeOnlyMetadataSource src(restrictions);
    std::vector<std::string> seen;
    for (int pass = 0; pass < 2; ++pass) {
        seen.clear();
        while (src.Move(DSI_DIR_NEXT, 0)) {
            SqlData d(SQL_WVARCHAR);
            // False means the whole value came back in this one call with RETRIEVE_ALL_DATA.
            EXPECT_FALSE(src.GetMetadata(DSI_TABLE_TYPE_COLUMN_TAG, &d, 0, RETRIEVE_ALL_DATA));
            seen.push_back(simba_wstring(d.GetWChars()).GetAsUTF8());
            SqlData cat(SQL_WVARCHAR);
            src.GetMetadata(DSI_TABLE_CAT_COLUMN_TAG, &cat, 0, RETRIEVE_ALL_DATA);
            EXPECT_TRUE(cat.IsNull());
        }
        src.Reset();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"TABLE", "SYSTEM TABLE", "VIEW"}));
    EXPECT_THROW(src.Move(DSI_DIR_FIRST, 0), ErrorException);
}

// An empty source gives no rows but still answers its restrictions: a set tag gives its pattern
// and an unset tag a null value; custom metadata throws.
TEST(MetadataSources, EmptySourceHasNoRowsAndKeepsRestrictions)
{
    DSIMetadataRestrictions restrictions{{DSI_TABLE_NAME_COLUMN_TAG, simba_wstring("t%")}};
    EmptyMetadataSource src(restrictions);
    EXPECT_FALSE(src.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(src.GetRestriction(DSI_TABLE_NAME_COLUMN_TAG), simba_wstring("t%"));
    EXPECT_TRUE(src.GetRestriction(DSI_TABLE_SCHEM_COLUMN_TAG).IsNull());
    SqlData d(SQL_VARCHAR);
    EXPECT_THROW(src.GetCustomMetadata(0, &d, 0, -1), ErrorException);
}

// TestDriver, TestEnvironment, TestStatement and TestEngine form the chain from driver to
// environment to connection to statement to data engine, each creating the next with itself as
// parent.
class TestDriver : public DSIDriver {
public:
    IEnvironment* CreateEnvironment() override;
};

class TestEnvironment : public DSIEnvironment {
public:
    explicit TestEnvironment(IDriver* d) : DSIEnvironment(d) {}
    IConnection* CreateConnection() override { return new TestConnection(this); }
};

IEnvironment* TestDriver::CreateEnvironment() { return new TestEnvironment(this); }

class TestStatement : public DSIStatement {
public:
    explicit TestStatement(IConnection* c) : DSIStatement(c, true) {}
    IDataEngine* CreateDataEngine() override;
};

class TestEngine : public DSIDataEngine {
public:
    explicit TestEngine(IStatement* s) : DSIDataEngine(s) {}
    IQueryExecutor* Prepare(const simba_wstring&) override { return nullptr; }
    DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableId, const DSIMetadataRestrictions& r) override
    {
        return new EmptyMetadataSource(r);
    }
};

IDataEngine* TestStatement::CreateDataEngine() { return new TestEngine(this); }

// An engine made at the environment's default version behaves as ODBC 3; after SetODBCVersion(2) a
// new engine from the same statement does not, so each engine takes the version when it is
// created. The statement logs to its connection's log and the environment to the driver's.
TEST(ObjectTree, DataEngineTakesTheOdbcVersionOfItsEnvironment)
{
    TestDriver driver;
    std::unique_ptr<IEnvironment> env(driver.CreateEnvironment());
    std::unique_ptr<IConnection> conn(env->CreateConnection());
    EXPECT_EQ(conn->GetMessageSource(), driver.GetMessageSource());
    TestStatement stmt(conn.get());
    std::unique_ptr<IDataEngine> e3(stmt.CreateDataEngine());
    EXPECT_TRUE(e3->IsODBC3Behavior());
    env->SetODBCVersion(2);
    std::unique_ptr<IDataEngine> e2(stmt.CreateDataEngine());
    EXPECT_FALSE(e2->IsODBC3Behavior());
    EXPECT_EQ(stmt.GetLog(), conn->GetConnectionLog());
    EXPECT_EQ(env->GetLog(), driver.GetDriverLog());
}

// The string encodings default to 0 for narrow and 1 for wide; a driver version that is set reads
// back unchanged, and an unknown id throws.
TEST(DriverProperties, DefaultsAndOverrides)
{
    TestDriver driver;
    EXPECT_EQ(driver.GetProperty(DSI_DRIVER_STRING_DATA_ENCODING)->GetInt16Value(), 0);
    EXPECT_EQ(driver.GetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING)->GetInt16Value(), 1);
    driver.SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(u"3.9.2.0"));
    EXPECT_EQ(driver.GetProperty(DSI_DRIVER_DRIVER_VER)->GetWStringValue(), simba_wstring("3.9.2.0"));
    EXPECT_THROW(driver.GetProperty(999), ErrorException);
}

// A driver factory that also reports a module handle through out; 0x1234 is only a marker the
// singleton test looks for.
IDriver* MakeTestDriver(simba_handle& out)
{
    out = reinterpret_cast<simba_handle>(0x1234);
    return new TestDriver();
}

// Eight threads race to create the singleton and must all get the same driver, carrying the
// factory's module handle. SetDriverSingleton then replaces it; the old driver, which the test
// never deletes, can still make an environment, and DestroyDriverSingleton leaves no singleton.
TEST(DriverSingleton, CreatedOnceAcrossThreadsAndReplacedDriversSurvive)
{
    std::vector<std::thread> threads;
    std::vector<IDriver*> got(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&got, i] { got[i] = GetOrCreateDriverSingleton(&MakeTestDriver); });
    for (auto& t : threads) t.join();
    for (IDriver* d : got) EXPECT_EQ(d, got[0]);
    EXPECT_EQ(GetDriverModuleHandle(), reinterpret_cast<simba_handle>(0x1234));
    EXPECT_EQ(got[0]->GetModuleHandle(), reinterpret_cast<simba_handle>(0x1234));
    IDriver* second = new TestDriver();
    SetDriverSingleton(second, nullptr);
    EXPECT_EQ(GetDriverSingleton(), second);
    // The replaced driver is still usable.
    std::unique_ptr<IEnvironment> env(got[0]->CreateEnvironment());
    EXPECT_NE(env, nullptr);
    env.reset();
    DestroyDriverSingleton();
    EXPECT_EQ(GetDriverSingleton(), nullptr);
}

// Locking twice in one thread must not deadlock, so the section is recursive. Four threads each
// add 10000 under the lock; with the one increment above the total must be exactly 40001, and a
// lost update would leave it short.
TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads)
{
    CriticalSection cs;
    int counter = 0;
    {
        CriticalSectionLock a(cs);
        CriticalSectionLock b(cs);
        ++counter;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                CriticalSectionLock l(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40001);
}

}  // namespace
