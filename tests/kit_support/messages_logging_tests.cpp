// Tests of the message sources and files, the file logger, the setting reader
// and the trace writer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Kit/DSI/DSIMessageSource.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/FileLogger.h"
#include "Kit/Support/LogWriter.h"
#include "Kit/Support/SimbaSettingReader.h"
#include "Kit/Support/TraceWrite.h"
#include "tests/TestFiles.h"

using namespace Simba::DSI;
using namespace Simba::Support;

namespace {

using ZvTest::ReadFile;

// A private folder under the test's working directory, removed at the end.
class TempDir {
public:
    // mkdtemp creates the folder relative to the working directory, and the stored path is the
    // current directory joined with that name. An empty path marks a failed mkdtemp, and the
    // destructor then removes nothing.
    TempDir()
    {
        char tmpl[] = "kit_support_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        m_path = d ? std::string(::getcwd(m_cwd, sizeof m_cwd)) + "/" + d : std::string();
    }
    ~TempDir()
    {
        // Removes the whole tree, including files and symlinks the test left in it.
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& path() const { return m_path; }
    // Creates or truncates the named file inside the folder. The temporary stream closes at the
    // end of the statement, so the file is complete before the next line reads it.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(m_path + "/" + name) << text; }

private:
    char m_cwd[4096];
    std::string m_path;
};

// stat follows symlinks, so a link whose target is missing counts as absent.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Components 101 and 1000 both hold the key ConnectionFailedOnSend, so a lookup must go by
// component id. TwoParams uses %2 before %1 and a doubled %%. Escaped mixes entity and character
// references with a line break and indentation inside the text.
const char* kDriverMessages = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!-- test messages -->\n"
                              "<Messages Locale=\"en-US\">\n"
                              "  <Component Id=\"101\" Name=\"ULMessages\">\n"
                              "    <Message Key=\"ConnectionFailedOnSend\">Could not reach a server: %1</Message>\n"
                              "    <Message Key=\"TwoParams\">%2 before %1, 100%% sure</Message>\n"
                              "    <Message Key=\"Escaped\">a &lt;b&gt; &amp; &#233;\n      c</Message>\n"
                              "  </Component>\n"
                              "  <Component Id=\"1000\">\n"
                              "    <Message Key=\"ConnectionFailedOnSend\">setup text</Message>\n"
                              "  </Component>\n"
                              "</Messages>\n";

class MessageSourceTest : public ::testing::Test {
protected:
    // The file goes into the temp folder, and ZELVARODBC_ERRORMESSAGESPATH points there.
    // RegisterMessages(u"ULMessages", 101) then ties component 101 to ULMessages.xml in that
    // folder.
    void SetUp() override
    {
        m_dir.Write("ULMessages.xml", kDriverMessages);
        ::setenv("ZELVARODBC_ERRORMESSAGESPATH", m_dir.path().c_str(), 1);
        m_src.RegisterMessages(u"ULMessages", 101);
        m_src.SetVendorName(u"Zelvar");
    }
    void TearDown() override { ::unsetenv("ZELVARODBC_ERRORMESSAGESPATH"); }

    TempDir m_dir;
    DSIMessageSource m_src;
};

TEST_F(MessageSourceTest, SubstitutesParametersFromTheRegisteredFile)
{
    EXPECT_EQ(m_src.LoadMessage(u"ConnectionFailedOnSend", 101, {u"Could not connect to server - refused"}),
              simba_wstring("Could not reach a server: Could not connect to server - refused"));
    // %2 takes the second parameter, "b", %1 takes the first, "a", and %% becomes a single %.
    EXPECT_EQ(m_src.LoadMessage(u"TwoParams", 101, {u"a", u"b"}), simba_wstring("b before a, 100% sure"));
    // The references decode to <, >, & and é. The newline and the indentation after it become one
    // space, as the expected text shows.
    EXPECT_EQ(m_src.LoadMessage(u"Escaped", 101, {}), simba_wstring(u"a <b> & \u00E9 c"));
    EXPECT_EQ(m_src.GetVendorName(), simba_wstring("Zelvar"));
}

TEST_F(MessageSourceTest, ComponentsAreSeparateAndParametersAreNotRescanned)
{
    // Component 1000 has no registered file here, so its key falls back.
    EXPECT_EQ(m_src.LoadMessage(u"ConnectionFailedOnSend", 1000, {}), simba_wstring("ConnectionFailedOnSend"));
    // A parameter containing %1, %s and %n is inserted as it is. The result is not scanned again
    // for markers.
    EXPECT_EQ(m_src.LoadMessage(u"ConnectionFailedOnSend", 101, {u"%1 %s %n"}),
              simba_wstring("Could not reach a server: %1 %s %n"));
}

TEST_F(MessageSourceTest, MissingKeyOrFileStillGivesAReadableText)
{
    // An unknown key gives the key itself followed by its parameters in parentheses, joined with
    // ", ".
    EXPECT_EQ(m_src.LoadMessage(u"NoSuchKey", 101, {u"p1", u"p2"}), simba_wstring("NoSuchKey (p1, p2)"));
    DSIMessageSource other;
    // A registered file that does not exist yields only the bare key when no parameters are given.
    other.RegisterMessages(u"DoesNotExist", 101);
    EXPECT_EQ(other.LoadMessage(u"CBEmptyCatalog", 101, {}), simba_wstring("CBEmptyCatalog"));
    // Unused parameters are appended.
    EXPECT_EQ(DSIMessageSource::SubstituteParameters(u"Failed.", {u"why"}), simba_wstring("Failed. (why)"));
}

TEST_F(MessageSourceTest, MalformedFileFallsBackWithoutCrashing)
{
    // Each file holds the key K somewhere; it is read only where its message
    // ends before the fault.
    struct Broken {
        const char* what;
        std::string text;
        const char* kept;  // K's text, or null
    };
    // Only the unterminated comment case keeps K, because its message closes before the "<!--". In
    // every other file the fault comes before K's message or inside it.
    const std::vector<Broken> files = {
        {"unknown entity, unclosed", "<Messages><Component Id=\"7\"><Message Key=\"K\">text &bogus; </Message>",
         nullptr},
        {"mismatched end tag", "<Messages><Component Id=\"7\"><Message Key=\"K\">text</Msg></Component></Messages>",
         nullptr},
        {"unterminated attribute",
         "<Messages><Component Id=\"7><Message Key=\"K\">text</Message></Component></Messages>", nullptr},
        {"NUL character reference",
         "<Messages><Component Id=\"7\"><Message Key=\"K\">a&#0;b</Message></Component></Messages>", nullptr},
        {"surrogate reference",
         "<Messages><Component Id=\"7\"><Message Key=\"K\">&#xD800;</Message></Component></Messages>", nullptr},
        {"unterminated comment",
         "<Messages><Component Id=\"7\"><Message Key=\"K\">text</Message><!-- </Component></Messages>", "text"},
        {"end tag without start",
         "</Messages><Messages><Component Id=\"7\"><Message Key=\"K\">t</Message></Component></Messages>", nullptr},
        {"attribute without value", "<Messages><Component Id><Message Key=\"K\">text</Message></Component></Messages>",
         nullptr},
    };
    int n = 0;
    for (const Broken& f : files) {
        // Each file gets its own name, Broken1.xml, Broken2.xml and so on, so no earlier parse
        // result applies to a later file.
        const std::string name = "Broken" + std::to_string(++n) + ".xml";
        m_dir.Write(name, f.text);
        DSIMessageSource src;
        src.RegisterMessages(simba_wstring::FromUTF8(name), 7);
        // With a kept text, K yields that text plus the unused parameter as " (x)". Otherwise it
        // yields the fallback "K (x)".
        EXPECT_EQ(src.LoadMessage(u"K", 7, {u"x"}), f.kept ? simba_wstring(f.kept) + u" (x)" : simba_wstring("K (x)"))
            << f.what;
        // The reader is given the full path directly. Only a file whose fault comes after K's
        // message reports itself loaded and yields K.
        DSIXmlMessageReader reader(simba_wstring::FromUTF8(m_dir.path() + "/" + name));
        simba_wstring out;
        EXPECT_EQ(f.kept != nullptr, reader.ReadMessage(7, u"K", out)) << f.what;
        EXPECT_EQ(f.kept != nullptr, reader.IsLoaded()) << f.what;
    }
}

// One bad tag costs its own message only, and is logged once with its place.
TEST_F(MessageSourceTest, ABadTagCostsItsMessageAndIsLoggedOnceWithItsPlace)
{
    m_dir.Write("OneBadTag.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Messages>\n"
                                 "  <Component Id=\"101\">\n"
                                 "    <Message Key=\"Before\">before %1</Message>\n"
                                 "    <Message Key=\"Bad\">bad</Mesage>\n"
                                 "    <Message Key=\"After\">after %1</Message>\n"
                                 "  </Component>\n"
                                 "  <Component Id=\"102\">\n"
                                 "    <Message Key=\"Other\">other</Message>\n"
                                 "  </Component>\n"
                                 "</Messages>\n");
    // Level 3 and a temporary log folder come through the environment. Reload makes the setting
    // reader take them before any message file is parsed.
    TempDir logs;
    ::setenv("ZELVARODBC_LOGLEVEL", "3", 1);
    ::setenv("ZELVARODBC_LOGPATH", logs.path().c_str(), 1);
    SimbaSettingReader::Reload();
    DSIMessageSource src;
    src.RegisterMessages(u"OneBadTag", 101);
    // One file registered for two components: both lookups must survive the same bad tag.
    src.RegisterMessages(u"OneBadTag", 102);
    // Three rounds of lookups, where the log below must hold one report only, not one for each
    // lookup.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(src.LoadMessage(u"Before", 101, {u"x"}), simba_wstring("before x"));
        EXPECT_EQ(src.LoadMessage(u"After", 101, {u"y"}), simba_wstring("after y"));
        EXPECT_EQ(src.LoadMessage(u"Other", 102, {}), simba_wstring("other"));
        EXPECT_EQ(src.LoadMessage(u"Bad", 101, {}), simba_wstring("Bad"));
    }
    ::unsetenv("ZELVARODBC_LOGLEVEL");
    ::unsetenv("ZELVARODBC_LOGPATH");
    // After the variables are unset, Reload keeps later tests from logging into this folder.
    SimbaSettingReader::Reload();
    // The message log uses its own base name with this process's pid.
    const std::string log =
        ReadFile(logs.path() + "/ZelvarODBC_kit_messages_pid" + std::to_string(::getpid()) + ".log");
    const std::string where = "The message file " + m_dir.path() +
                              "/OneBadTag.xml is not well-formed at line 5, "
                              "column 29: mismatched tag";
    // The first report must exist, and no second "not well-formed" may follow it anywhere in the
    // log.
    const size_t first = log.find(where);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("not well-formed", first + where.size()), std::string::npos) << log;
}

TEST_F(MessageSourceTest, CommentsCdataAndReferencesAroundTexts)
{
    // Leading bytes before the declaration, a comment, single-quoted attributes, a processing
    // instruction, a message outside any component, and a keyless message all have to be passed
    // over or handled.
    m_dir.Write("Markup.xml",
                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!-- leading comment -->\n"
                "<Messages Locale='en-US'>\n"
                "  <Message Key=\"Anywhere\">for every component</Message>\n"
                "  <Component Id='9' Name=\"Markup\">\n"
                "    <?note ignored?>\n"
                "    <Message Key=\"Cdata\"><![CDATA[a <raw> & text]]> tail</Message>\n"
                "    <Message Key=\"Refs\">&#x41;&#66; &quot;q&quot; &apos;s&apos;<!-- gone --> end</Message>\n"
                "    <Message Key=\"Cdata\">second one is not taken</Message>\n"
                "    <Message>no key</Message>\n"
                "  </Component>\n"
                "</Messages>\n");
    DSIMessageSource src;
    src.RegisterMessages(u"Markup", 9);
    // CDATA content is taken raw and joined to the text after it. The second "Cdata" message later
    // in the file is not the one returned.
    EXPECT_EQ(src.LoadMessage(u"Cdata", 9, {}), simba_wstring("a <raw> & text tail"));
    // Hex and decimal character references, &quot; and &apos; all decode, and the comment inside
    // the text leaves nothing behind.
    EXPECT_EQ(src.LoadMessage(u"Refs", 9, {}), simba_wstring("AB \"q\" 's' end"));
    // A message placed directly under <Messages> is found for component 9 as well.
    EXPECT_EQ(src.LoadMessage(u"Anywhere", 9, {}), simba_wstring("for every component"));
    DSIXmlMessageReader reader(simba_wstring::FromUTF8(m_dir.path() + "/Markup.xml"));
    EXPECT_TRUE(reader.IsLoaded());
}

TEST(KitMessages, BuiltInTextsNeedNoFile)
{
    DSIMessageSource src;
    // No file is registered here, so these texts come from the built-in reader. Each contains its
    // parameter and differs from the "key (params)" fallback form.
    simba_wstring t = src.LoadMessage(u"DSIConnPropNotFound", DSI_ERROR, {u"81"});
    EXPECT_NE(t.Find(u"81"), simba_wstring::npos);
    EXPECT_NE(t, simba_wstring("DSIConnPropNotFound (81)"));
    simba_wstring top = src.LoadMessage(u"TopAndLimit", SQLENGINE_ERROR, {});
    EXPECT_NE(top, simba_wstring("TopAndLimit"));
    simba_wstring arg = src.LoadMessage(u"InvalidArgument", SUPPORT_ERROR, {u"PSParseTreeBuilder", u"74"});
    EXPECT_NE(arg.Find(u"PSParseTreeBuilder"), simba_wstring::npos);
    EXPECT_TRUE(GetKitMessageReader().IsLoaded());
}

TEST(SettingReader, FirstDriverBrandingWins)
{
    // After the first branding is set, a second SetDriverBranding leaves GetBranding unchanged.
    SimbaSettingReader::SetDriverBranding(u"ZelvarData\\ZelvarODBC", u"Driver");
    SimbaSettingReader::SetDriverBranding(u"Other\\Brand", u"Elsewhere");
    EXPECT_EQ(SimbaSettingReader::GetBranding(), simba_wstring("ZelvarData\\ZelvarODBC"));
}

TEST(SettingReader, ReadsTheDriverSectionAndEnvironmentOverrides)
{
    TempDir dir;
    // LogLevel=5 in [Other] must be ignored. "loglevel" matches regardless of letter case, spaces
    // around "=" and after the value are trimmed, and a line starting with ";" is a comment.
    dir.Write("kit.ini", "[Other]\nLogLevel=5\n[Driver]\n; comment\nloglevel = 4\nLogPath=" + dir.path() +
                             "\nErrorMessagesPath = /opt/msgs \nTraceLevel=TRACE\n");
    ::setenv("ZELVARODBC_INI", (dir.path() + "/kit.ini").c_str(), 1);
    ::unsetenv("ZELVARODBC_LOGLEVEL");
    SimbaSettingReader::SetBranding(u"ZelvarData\\ZelvarODBC");
    SimbaSettingReader::Reload();
    EXPECT_EQ(SimbaSettingReader::GetSettingsFilePath(), dir.path() + "/kit.ini");
    EXPECT_EQ(SimbaSettingReader::GetLogLevel(), 4);
    EXPECT_EQ(SimbaSettingReader::GetLogPath(), dir.path());
    EXPECT_EQ(SimbaSettingReader::GetErrorMessagesPath(), "/opt/msgs");
    // A TraceLevel given as the word TRACE reads back as 6.
    EXPECT_EQ(SimbaSettingReader::GetTraceLevel(), 6);
    ::setenv("ZELVARODBC_LOGLEVEL", "9", 1);
    // Once set, the environment value wins over the ini without a Reload, and a value of 9 comes
    // back as 6.
    EXPECT_EQ(SimbaSettingReader::GetLogLevel(), 6);
    ::unsetenv("ZELVARODBC_LOGLEVEL");
    ::unsetenv("ZELVARODBC_INI");
    // Reload after unsetting, so later tests do not read this ini.
    SimbaSettingReader::Reload();
}

TEST(FileLoggerTest, LevelZeroCreatesNoFile)
{
    TempDir dir;
    // At LOG_OFF neither a fatal line nor a function entrance is written, and no file is created
    // at all.
    FileLogger log("quiet.log", LOG_OFF, dir.path());
    log.LogFatal("ns", "C", "F", "%s", "never written");
    log.LogFunctionEntrance("ns", "C", "F");
    EXPECT_FALSE(Exists(dir.path() + "/quiet.log"));
}

TEST(FileLoggerTest, WritesAtItsLevelWithPrivateModeAndPlainArguments)
{
    TempDir dir;
    FileLogger log("kit.log", LOG_INFO, dir.path());
    log.LogDebug("ns", "C", "F", "%s", "too fine");
    // "h%n1:9111;%s" is passed as the argument to "%s", so its % signs must reach the log
    // unchanged.
    log.LogInfo("Simba::RurevEduve", "ULConnection", "Connect", "Host list: %s", "h%n1:9111;%s");
    // At LOG_INFO function entrances are dropped. After SetLogLevel(LOG_TRACE) they are written,
    // so only the CreateEnvironment entrance appears in the log.
    log.LogFunctionEntrance("ns", "C", "F");
    log.SetLogLevel(LOG_TRACE);
    log.LogFunctionEntrance("Simba::RurevEduve", "ULDriver", "CreateEnvironment");
    log.Flush();
    std::string path = log.GetFilePath();
    // The file name gets "_pid<pid>" inserted before ".log".
    EXPECT_EQ(path, dir.path() + "/kit_pid" + std::to_string(::getpid()) + ".log");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = ReadFile(path);
    EXPECT_EQ(text.find("too fine"), std::string::npos);
    EXPECT_NE(text.find("Simba::RurevEduve::ULConnection::Connect: Host list: h%n1:9111;%s"), std::string::npos);
    EXPECT_NE(text.find("ULDriver::CreateEnvironment: Entering function"), std::string::npos);
    EXPECT_EQ(text.find("ns::C::F: Entering"), std::string::npos);
}

TEST(FileLoggerTest, NeverFollowsASymlinkPlantedAtTheLogName)
{
    TempDir dir;
    dir.Write("target.txt", "original\n");
    // The link sits at the per-process name the logger will use and points at target.txt. The
    // target must still hold its own text afterwards.
    ASSERT_EQ(::symlink((dir.path() + "/target.txt").c_str(),
                        (dir.path() + "/" + LogWriter::ProcessFileName("kit.log")).c_str()),
              0);
    FileLogger log("kit.log", LOG_TRACE, dir.path());
    log.LogError("ns", "C", "F", "%s", "secret line");
    EXPECT_EQ(ReadFile(dir.path() + "/target.txt"), "original\n");
}

TEST(FileLoggerTest, AFolderThatCannotBeOpenedIsSilent)
{
    TempDir dir;
    dir.Write("plain", "a file, not a folder\n");
    // The folder path runs through a regular file, so it can never be created. Logging must still
    // return normally, and the level keeps the value it was given.
    FileLogger log("x.log", LOG_TRACE, dir.path() + "/plain/logs");
    log.LogError("ns", "C", "F", "%d", 42);  // must not throw or crash
    EXPECT_EQ(log.GetLogLevel(), LOG_TRACE);
}

TEST(TraceWriteTest, WritesOnlyWhenTheLevelAllows)
{
    TempDir dir;
    ::setenv("ZELVARODBC_LOGPATH", dir.path().c_str(), 1);
    // With level 0 not even the file is created.
    SetTraceLevel(0);
    TraceWrite(1, "Simba::X::F", "x.cpp", 10, "%s", "hidden");
    const std::string trace = dir.path() + "/" + LogWriter::ProcessFileName("ZelvarODBC_trace.log");
    EXPECT_FALSE(Exists(trace));
    // Level 2 lets a level-1 TraceWrite through and drops level 3. TraceText takes a log level and
    // writes its text as given, so "%s" stays literal.
    SetTraceLevel(2);
    TraceWrite(1, "Simba::X::F", "x.cpp", 11, "%s", "Entering function");
    TraceWrite(3, "Simba::X::F", "x.cpp", 12, "%s", "too fine");
    TraceText(LOG_WARNING, "Simba::X::G", "x.cpp", 13, "a %s warning");
    std::string text = ReadFile(trace);
    // Each line is the level tag padded to eight characters, then the function, then the file and
    // line in parentheses, then a colon and the message.
    EXPECT_NE(text.find("TRACE   Simba::X::F (x.cpp:11): Entering function"), std::string::npos);
    EXPECT_NE(text.find("WARNING Simba::X::G (x.cpp:13): a %s warning"), std::string::npos);
    EXPECT_EQ(text.find("FATAL"), std::string::npos);
    EXPECT_EQ(text.find("too fine"), std::string::npos);
    // Level 0 again so later tests write no trace.
    SetTraceLevel(0);
    ::unsetenv("ZELVARODBC_LOGPATH");
}

}  // namespace
