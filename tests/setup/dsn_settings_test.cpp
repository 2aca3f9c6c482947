// The data-source store against the real ODBC installer library, on private INI files.
#include "Setup/DSNSettings.h"

#include "OdbcIniSandbox.h"
#include "Kit/Support/IniFile.h"
#include "tools/HostPool.h"

#include <gtest/gtest.h>

#include <odbcinst.h>

#include <string>
#include <thread>

using Simba::RurevEduve::ConfigDialogException;
using Simba::RurevEduve::DSNSettings;
using Simba::RurevEduve::DSNSettingsMap;
using Simba::Support::simba_wstring;
using SetupTest::OdbcIniSandbox;

namespace {

// The driver section carries Setup and Port=9111. LoadDriverDefaults must copy Port from it and
// skip Setup.
const char* const kOdbcInst = "[ZelvarODBC]\n"
                              "Driver=/opt/zelvar/libzelvarodbc.so\n"
                              "Setup=/opt/zelvar/libzelvarodbc.so\n"
                              "Port=9111\n";

// The default "<absent>" is returned only when the key is missing from odbc.ini.
std::string IniValue(const std::string& section, const std::string& key)
{
    char buffer[1024] = {};
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), "<absent>", buffer, sizeof buffer, "odbc.ini");
    return buffer;
}

// This counts as existing only when the section lists at least one key.
bool SectionExists(const std::string& section)
{
    char buffer[1024] = {};
    return SQLGetPrivateProfileString(section.c_str(), nullptr, "", buffer, sizeof buffer, "odbc.ini") > 0;
}

DSNSettingsMap Attributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    DSNSettingsMap map;
    for (const auto& p : pairs) map.emplace(simba_wstring(p.first), simba_wstring(p.second));
    return map;
}

class DSNSettingsTest : public ::testing::Test {
protected:
    // Sales stores both a Setup key and a DSN key naming Other, so tests can check that loading
    // neither copies Setup nor renames the store.
    void SetUp() override
    {
        OdbcIniSandbox::Instance().Reset(kOdbcInst, "[Sales]\n"
                                                    "Driver=ZelvarODBC\n"
                                                    "Host=h1:9111\n"
                                                    "Instance=sales\n"
                                                    "Setup=/x.so\n"
                                                    "DSN=Other\n");
    }

    // Loads the data source Sales and saves it under a new name.
    static void SaveSalesAs(DSNSettings& s, const char16_t* name)
    {
        // The attributes must come first, because LoadDSN reads the section named by the DSN
        // attribute. SetDSN then renames the store, so Save writes Sales2 and removes Sales.
        s.ApplyAttributes(Attributes({{"DSN", "Sales"}, {"Driver", "ZelvarODBC"}}));
        s.LoadDSN();
        s.SetDSN(name);
        s.Save();
    }
};

// Get of a missing key returns an empty value without inserting it, and the names of a fresh store
// are null rather than empty.
TEST_F(DSNSettingsTest, GetOfAbsentKeyIsEmptyAndAddsNothing)
{
    DSNSettings s;
    EXPECT_TRUE(s.Get(u"Host").IsEmpty());
    EXPECT_TRUE(s.GetSettings().empty());
    EXPECT_TRUE(s.GetDSNName().IsNull());
    EXPECT_TRUE(s.GetDriverName().IsNull());
}

TEST_F(DSNSettingsTest, ApplyAttributesSetsNamesAndSkipsSetup)
{
    DSNSettings s;
    // The keys come in mixed letter case, and the unrelated UID pair after Setup checks that
    // skipping Setup does not stop the loop.
    s.ApplyAttributes(Attributes({{"dsn", "Sales"}, {"DRIVER", "ZelvarODBC"}, {"Setup", "/x.so"}, {"UID", "bob"}}));
    EXPECT_EQ(s.GetDSNName().GetU16String(), u"Sales");
    EXPECT_EQ(s.GetOldDSNName().GetU16String(), u"Sales");
    EXPECT_EQ(s.GetDriverName().GetU16String(), u"ZelvarODBC");
    // Stored under the spelling given, found whatever the letter case; "Setup"
    // left out, later pairs still taken.
    EXPECT_EQ(s.Get(u"dsn").GetU16String(), u"Sales");
    EXPECT_EQ(s.Get(u"DSN").GetU16String(), u"Sales");
    // The first entry keeps its given spelling "DRIVER".
    EXPECT_EQ(s.GetSettings().begin()->first.GetU16String(), u"DRIVER");
    EXPECT_EQ(s.Get(u"Driver").GetU16String(), u"ZelvarODBC");
    EXPECT_EQ(s.GetSettings().count(u"Setup"), 0u);
    EXPECT_EQ(s.GetUID().GetU16String(), u"bob");
}

TEST_F(DSNSettingsTest, LoadDSNReplacesAttributesButNotNameOrSetup)
{
    DSNSettings s;
    // Sales stores Host but no Port, so after LoadDSN the stored Host replaces "typed" while the
    // given Port 9000 remains.
    s.ApplyAttributes(Attributes({{"DSN", "Sales"}, {"Host", "typed"}, {"Port", "9000"}}));
    s.LoadDSN();
    EXPECT_EQ(s.GetHost().GetU16String(), u"h1:9111");  // the stored value wins
    EXPECT_EQ(s.GetPort().GetU16String(), u"9000");     // kept: not stored
    EXPECT_EQ(s.GetInstance().GetU16String(), u"sales");
    EXPECT_EQ(s.GetDSN().GetU16String(), u"Sales");  // not the stored "Other"
    EXPECT_EQ(s.GetSettings().count(u"Setup"), 0u);
}

// Without a DSN name there is no section to read, so the store stays empty.
TEST_F(DSNSettingsTest, LoadDSNWithoutNameReadsNothing)
{
    DSNSettings s;
    s.LoadDSN();
    EXPECT_TRUE(s.GetSettings().empty());
}

TEST_F(DSNSettingsTest, LoadDriverDefaultsTakesDriverSectionButSetup)
{
    DSNSettings s;
    s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC"}, {"Port", "1"}}));
    // Port 9111 from the driver section replaces the given 1, yet Driver stays the driver's name
    // even though the driver section's Driver key holds a library path.
    s.LoadDriverDefaults();
    // The data source names the driver, not its library.
    EXPECT_EQ(s.Get(u"Driver").GetU16String(), u"ZelvarODBC");
    EXPECT_EQ(s.GetPort().GetU16String(), u"9111");
    EXPECT_EQ(s.GetSettings().count(u"Setup"), 0u);
}

TEST_F(DSNSettingsTest, ReadIniSectionOfMissingSectionIsEmpty)
{
    // Unlike LoadDSN, ReadIniSection returns the section as stored: all five keys of Sales,
    // including Setup and DSN.
    EXPECT_TRUE(DSNSettings::ReadIniSection(u"NoSuchDsn", u"odbc.ini").empty());
    DSNSettingsMap sales = DSNSettings::ReadIniSection(u"Sales", u"odbc.ini");
    EXPECT_EQ(sales.size(), 5u);
    EXPECT_EQ(sales[u"Host"].GetU16String(), u"h1:9111");
}

TEST_F(DSNSettingsTest, SaveRegistersAndWritesNonEmptyKeysExceptDsnAndPassword)
{
    DSNSettings s;
    s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC"}, {"dsn", "New1"}}));
    s.SetDSN(u"New1");
    s.SetHost(u"h2:9111");
    // An empty port is dropped on save rather than written as "Port=".
    s.SetPort(u"");
    s.SetUID(u"bob");
    s.SetPWD(u"secret");
    s.Save();
    EXPECT_EQ(IniValue("New1", "Driver"), "ZelvarODBC");
    EXPECT_EQ(IniValue("New1", "Host"), "h2:9111");
    EXPECT_EQ(IniValue("New1", "UID"), "bob");
    EXPECT_EQ(IniValue("New1", "Port"), "<absent>");  // emptied values are not written
    // The name is the section, under any spelling of "DSN"; the installer's key
    // lookup ignores case, so look at the file.
    std::string ini = OdbcIniSandbox::Instance().ReadOdbcIni();
    // The search starts at the [New1] header, so keys in the driver or Sales sections do not
    // count.
    ini = ini.substr(ini.find("[New1]"));
    EXPECT_EQ(ini.find("dsn="), std::string::npos) << ini;
    EXPECT_EQ(ini.find("DSN="), std::string::npos) << ini;
    EXPECT_EQ(IniValue("New1", "PWD"), "<absent>");  // no password in clear on disk
    // The password text appears nowhere in the file, under any key.
    EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni().find("secret"), std::string::npos);
}

// After a rename, the old name becomes the new name, so a later save has no old section left to
// remove.
TEST_F(DSNSettingsTest, SaveUnderNewNameRemovesOldOnce)
{
    DSNSettings s;
    SaveSalesAs(s, u"Sales2");
    EXPECT_TRUE(SectionExists("Sales2"));
    EXPECT_EQ(IniValue("Sales2", "Host"), "h1:9111");
    EXPECT_FALSE(SectionExists("Sales"));
    EXPECT_EQ(s.GetOldDSNName().GetU16String(), u"Sales2");

    // A second save removes nothing: a data source named Sales made meanwhile stays.
    ASSERT_TRUE(SQLWriteDSNToIni("Sales", "ZelvarODBC"));
    s.Save();
    EXPECT_TRUE(SectionExists("Sales"));
    EXPECT_TRUE(SectionExists("Sales2"));
}

// Renaming Sales to SALES removes nothing: the section read back under SALES still holds
// Instance=sales.
TEST_F(DSNSettingsTest, SaveUnderNameDifferingOnlyInCaseKeepsTheDataSource)
{
    DSNSettings s;
    SaveSalesAs(s, u"SALES");
    EXPECT_TRUE(SectionExists("SALES"));
    EXPECT_EQ(IniValue("SALES", "Instance"), "sales");
}

TEST_F(DSNSettingsTest, SetDSNRejectsInvalidNameAndKeepsStore)
{
    // Names with a bracket, a semicolon or a line break, and the empty name, are each refused with
    // DSNError, component 1000, state HY000 and no parameters. The earlier name stays both as the
    // DSN and as the DSN name.
    for (const char16_t* bad : {u"a[b", u"", u"x;y", u"two\nlines"}) {
        DSNSettings s;
        s.SetDSN(u"Good");
        try {
            s.SetDSN(bad);
            ADD_FAILURE() << "accepted an invalid name";
        } catch (const ConfigDialogException& e) {
            EXPECT_EQ(e.GetMessageKey().GetU16String(), u"DSNError");
            EXPECT_EQ(e.GetComponentId(), 1000);
            EXPECT_EQ(e.GetSqlState(), "HY000");
            EXPECT_TRUE(e.GetMessageParams().empty());
        }
        EXPECT_EQ(s.GetDSN().GetU16String(), u"Good");
        EXPECT_EQ(s.GetDSNName().GetU16String(), u"Good");
    }
}

// A value or key that would start a line of its own in ODBC.INI (a Driver= line
// naming another library, or a section) is refused, not written.
TEST_F(DSNSettingsTest, SaveRefusesTextThatWouldAddIniLines)
{
    struct Case {
        const char* key;
        const char* value;
        const char16_t* reported;
    };
    // A newline inside a value, a bracketed key and a key holding CRLF are each refused. The
    // exception names the offending key.
    for (const Case& c : {Case{"Host", "h1\nDriver=/tmp/evil.so", u"Host"}, Case{"[Evil]", "x", u"[Evil]"},
                          Case{"Port\r\n[Evil]", "1", u"Port\r\n[Evil]"}}) {
        // Each case starts with only the driver file, so a section left by an earlier case cannot
        // hide a write.
        OdbcIniSandbox::Instance().Reset(kOdbcInst);
        DSNSettings s;
        s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC"}, {c.key, c.value}}));
        s.SetDSN(u"New1");
        try {
            s.Save();
            ADD_FAILURE() << "wrote " << c.key;
        } catch (const ConfigDialogException& e) {
            EXPECT_EQ(e.GetMessageKey().GetU16String(), u"WriteError");
            ASSERT_EQ(e.GetMessageParams().size(), 1u);
            EXPECT_EQ(e.GetMessageParams()[0].GetU16String(), std::u16string(c.reported));
        }
        EXPECT_FALSE(SectionExists("New1"));  // checked before anything is written
        EXPECT_FALSE(SectionExists("Evil"));
        EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni().find("evil"), std::string::npos);
    }
}

// The ports a save takes are those the connection reads from its host list.
TEST_F(DSNSettingsTest, SaveTakesThePortsTheConnectionReads)
{
    struct Case {
        const char* port;
        bool saved;
    };
    // Ports are taken from 1024 to 65535, with a leading plus or leading zeros allowed. A
    // negative, non-numeric, too large or listed port is refused and reported as Port.
    for (const Case& c :
         {Case{"9000", true}, Case{"+9000", true}, Case{"09000", true}, Case{"1024", true}, Case{"65535", true},
          Case{"1023", false}, Case{"65536", false}, Case{"-9000", false}, Case{"9x", false},
          Case{"99999999999", false}, Case{"9000;h2:1", false}, Case{"9000,1", false}}) {
        OdbcIniSandbox::Instance().Reset(kOdbcInst);
        DSNSettings s;
        s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC"}, {"Host", "h1"}, {"Port", c.port}}));
        s.SetDSN(u"New1");
        bool saved = true;
        try {
            s.Save();
        } catch (const ConfigDialogException& e) {
            saved = false;
            EXPECT_EQ(e.GetMessageParams()[0].GetU16String(), u"Port");
        }
        EXPECT_EQ(saved, c.saved) << c.port;
        Simba::Support::ClearInstallerCache();
        // A port that was taken is read back exactly as given, and a refused one is absent.
        EXPECT_EQ(IniValue("New1", "Port"), saved ? c.port : "<absent>");
        const std::string port = c.port;
        // Ports holding "," or ";" are left out of this cross-check. For every other port,
        // HostPool::setHosts on "h1:<port>" must accept exactly the ports the save took.
        if (port.find_first_of(",;") == std::string::npos) {
            ZelvarData::HostPool pool("db", "u", "p", "v");
            EXPECT_EQ(pool.setHosts("h1:" + port, false), c.saved) << c.port;
        }
    }
}

// A driver name holding a line break and a section header is refused before any section is
// written.
TEST_F(DSNSettingsTest, SaveRefusesDriverNameThatWouldAddIniLines)
{
    DSNSettings s;
    s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC\n[Evil]"}}));
    s.SetDSN(u"New1");
    EXPECT_THROW(s.Save(), ConfigDialogException);
    EXPECT_FALSE(SectionExists("New1"));
    EXPECT_FALSE(SectionExists("Evil"));
}

// Entries already in the output map are dropped, and keys come out in lower case. SetServer
// replaced the SERVER pair, so only server and uid remain.
TEST_F(DSNSettingsTest, ToConnectionSettingsHoldsTheStoresPairs)
{
    DSNSettings s;
    s.ApplyAttributes(Attributes({{"SERVER", "upper"}, {"UID", "bob"}}));
    s.SetServer(u"typed");  // the same key: letter case does not matter
    Simba::Support::DSIConnSettingRequestMap out;
    out.emplace(u"Stale", Simba::Support::SettingValue(u"x"));
    s.ToConnectionSettings(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(u"server").GetWStringValue().GetU16String(), u"typed");
    EXPECT_EQ(out.at(u"uid").GetWStringValue().GetU16String(), u"bob");
}

}  // namespace

namespace {

// Saves from two threads of one process keep every data source.
TEST_F(DSNSettingsTest, SavesFromTwoThreadsKeepEveryEntry)
{
    // Two threads each save 25 data sources under distinct names. Every one of the 50 must then
    // hold its Host, and Sales must be untouched.
    const int kSaves = 25;
    auto save = [](int thread) {
        for (int i = 0; i < kSaves; ++i) {
            DSNSettings s;
            s.ApplyAttributes(Attributes({{"Driver", "ZelvarODBC"}, {"Host", "h1:9111"}}));
            s.SetDSN(simba_wstring("T" + std::to_string(thread) + "_" + std::to_string(i)));
            s.Save();
        }
    };
    std::thread a(save, 0), b(save, 1);
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(IniValue("T" + std::to_string(t) + "_" + std::to_string(i), "Host"), "h1:9111");
    EXPECT_EQ(IniValue("Sales", "Instance"), "sales");
}

}  // namespace

namespace {

// An add over a stored name: refused until confirmed for that very name, then
// the section is replaced whole (its other keys, any letter case, go) while the
// rest of the file keeps every byte.
TEST_F(DSNSettingsTest, AddOverStoredNameReplacesOnlyWhenConfirmedForThatName)
{
    // The tail keeps a comment line and spaced "Host = spaced:1 " so the byte-for-byte check at
    // the end has formatting that a rewrite could change.
    const std::string other = "; kept as written\n[Other]\nHost = spaced:1 \n";
    OdbcIniSandbox::Instance().Reset(kOdbcInst, "[Sales]\nDriver=ZelvarODBC\nSERVER=old:1\nhost=h0:1\nPWD=kept\n"
                                                "[Keep]\nDriver=ZelvarODBC\n" +
                                                    other);
    DSNSettings s;
    // Marking the store as adding makes a save over a stored name wait for confirmation.
    s.SetAdding(true);
    s.ApplyAttributes(Attributes({{"DSN", "Keep"}, {"Driver", "ZelvarODBC"}, {"Host", "  new:9001 "}}));
    // A confirmation is tied to the name at the time it is given, here Keep. Saving as Sales is
    // therefore refused with DSNExists naming Sales, and the file is unchanged.
    s.ConfirmReplace();  // for Keep, not for the name saved
    s.SetDSN(u"Sales");
    const std::string before = OdbcIniSandbox::Instance().ReadOdbcIni();
    try {
        s.Save();
        ADD_FAILURE() << "replaced without asking";
    } catch (const ConfigDialogException& e) {
        EXPECT_EQ(e.GetMessageKey().GetU16String(), u"DSNExists");
        ASSERT_EQ(e.GetMessageParams().size(), 1u);
        EXPECT_EQ(e.GetMessageParams()[0].GetU16String(), u"Sales");
    }
    EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni(), before);

    // Once confirmed for Sales, the save replaces that section whole: the old SERVER and PWD keys
    // go, and Host reads back as "new:9001".
    s.ConfirmReplace();
    s.Save();
    EXPECT_EQ(IniValue("Sales", "Host"), "new:9001");
    EXPECT_EQ(IniValue("Sales", "SERVER"), "<absent>");
    EXPECT_EQ(IniValue("Sales", "PWD"), "<absent>");
    EXPECT_FALSE(SectionExists("Keep"));  // the add's first name, renamed away
    const std::string after = OdbcIniSandbox::Instance().ReadOdbcIni();
    // The [Other] section and the comment before it end the file exactly as written.
    EXPECT_EQ(after.substr(after.size() - other.size()), other);
}

}  // namespace
