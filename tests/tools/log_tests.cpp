// Category names, message cutting and the log lines of exceptions, read back
// from a file appender configured through zelvarlog.properties.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/ZVException.h"
#include "tools/ZVSocketClient.h"
#include "tools/ZelvarLog.h"

using namespace ZelvarData;

namespace {

// One log record as written by the layout "@@%c|%p|%m%n": logger name, level and message.
struct Line {
    std::string logger;
    std::string level;
    std::string text;
};

class LogFile : public ::testing::Test {
protected:
    // Each test gets a fresh directory whose properties route every logger at TRACE and above to
    // one file. ImmediateFlush makes each record readable by lines() as soon as the logging call
    // returns.
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // literal pointer.
        char dirTemplate[] = "/tmp/zvlogtest.XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        m_file = m_dir + "/out.log";
        std::ofstream props(m_dir + "/zelvarlog.properties");
        props << "log4cplus.rootLogger=TRACE, F\n"
              << "log4cplus.appender.F=log4cplus::FileAppender\n"
              << "log4cplus.appender.F.File=" << m_file << "\n"
              << "log4cplus.appender.F.ImmediateFlush=true\n"
              << "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
              << "log4cplus.appender.F.layout.ConversionPattern=@@%c|%p|%m%n\n";
    }

    // rmdir only removes an empty directory, so both files go first.
    void TearDown() override
    {
        std::remove(m_file.c_str());
        std::remove((m_dir + "/zelvarlog.properties").c_str());
        rmdir(m_dir.c_str());
    }

    void init(int kind = ZelvarLog::KIND_SERVER) { ZelvarLog::init(kind, m_dir); }

    // Records are split at "@@" at the start of the file or after a line feed, so a multi-line
    // message such as a stack trace stays one record. Example: "@@A|INFO|x\n@@B|ERROR|y\nz\n"
    // yields {A, INFO, "x"} and {B, ERROR, "y\nz"}.
    std::vector<Line> lines() const
    {
        std::ifstream in(m_file);
        std::stringstream all;
        all << in.rdbuf();
        const std::string s = all.str();
        std::vector<Line> out;
        size_t pos = 0;
        // After the first record, pos = next + 1 points at the "@@" just past the line feed.
        while ((pos = s.find("@@", pos)) != std::string::npos) {
            size_t next = s.find("\n@@", pos);
            std::string rec = s.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            if (!rec.empty() && rec.back() == '\n') rec.pop_back();
            // Logger names and levels hold no '|', so the first two bars split them and the
            // message may contain bars.
            const size_t a = rec.find('|');
            const size_t b = rec.find('|', a + 1);
            out.push_back({rec.substr(0, a), rec.substr(a + 1, b - a - 1), rec.substr(b + 1)});
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        return out;
    }

    std::string m_dir;
    std::string m_file;
};

// Location suffix an exception appends to its logged text for "T::f", "t.cpp", 7.
const std::string kWhere = ", FILE: t.cpp, FUNCTION: T::f, LINE: 7";

}  // namespace

// Expects ZelvarLog::init not to have run yet in this process: logging is a no-op, loggers are
// invalid with empty names, and exception text is still built.
TEST_F(LogFile, UninitialisedLogWritesNothingAndHandsOutSilentLoggers)
{
    EXPECT_FALSE(ZelvarLog::isInitialized());
    ZelvarLog::LogMessage(ZelvarLog::ERROR, ZelvarLog::LOCK, "%s", "text");
    ZelvarLog::Logger logger = ZelvarLog::getLogger(39);
    EXPECT_FALSE(logger.isValid());
    EXPECT_FALSE(logger.isEnabledFor(log4cplus::FATAL_LOG_LEVEL));
    logger.log(log4cplus::FATAL_LOG_LEVEL, "ignored");
    EXPECT_EQ(logger.getName(), "");
    // An exception still works without a log.
    ZVException e(ExceptionMessage(), ExceptionInfo(ZelvarLog::FATAL, 0, "x"), "f", "t.cpp", 1);
    EXPECT_EQ(getExceptionText(e), "x");
}

struct NameCase {
    int kind;
    int category;
    const char* name;
};

class CategoryNames : public LogFile, public ::testing::WithParamInterface<NameCase> {};

// The name depends on both the kind given to init and the category: kind 1 with category 56 gives
// "ZV.SERVER.CLIENT", while categories 0 and -1 both give the kind's root "ZV.SERVER".
TEST_P(CategoryNames, LoggerNameFollowsKindAndCategory)
{
    init(GetParam().kind);
    EXPECT_EQ(ZelvarLog::getCategoryName(GetParam().category), GetParam().name);
    EXPECT_EQ(ZelvarLog::getLogger(GetParam().category).getName(), GetParam().name);
    ZelvarLog::LogMessage(ZelvarLog::INFO, GetParam().category, "hello %d", 5);
    const auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].logger, GetParam().name);
    EXPECT_EQ(got[0].level, "INFO");
    EXPECT_EQ(got[0].text, "hello 5");
}

// Kind 0 maps category 0 and 61 to the same "ZV.LOADER"; kind 9's root is "ZV". Expected names are
// spelled exactly as the logger names are.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryNames,
    ::testing::Values(NameCase{1, 56, "ZV.SERVER.CLIENT"}, NameCase{1, 0, "ZV.SERVER"}, NameCase{1, -1, "ZV.SERVER"},
                      NameCase{1, 43, "ZVSERVER"}, NameCase{1, 61, "ZV.LOADER"}, NameCase{1, 107, "ZV.CUBEGEN"},
                      NameCase{2, 90, "ZV.SERVER.SOCKETS"}, NameCase{0, 0, "ZV.LOADER"}, NameCase{0, 61, "ZV.LOADER"},
                      NameCase{0, 56, "ZV.LOADER.CLIENT"}, NameCase{3, 2, "ZV.MAINT.STATEMENET_ANALYZER"},
                      NameCase{4, 81, "ZV.LOAD_SCHEDULER.GENERAL"}, NameCase{9, 0, "ZV"}, NameCase{9, 93, "ZV.LOCK"},
                      NameCase{9, 68, "ZV.DYNAMI.AGGREGATION.GENERATION"}, NameCase{9, 109, "ZV.ADAPTIVE.RANK"}));

// Severities 6 and -1 and categories 110 and -2 are each just outside the accepted ranges, so
// nothing is written and getLogger(110) is invalid; -1 stays valid as the kind root.
TEST_F(LogFile, OutOfRangeSeverityOrCategoryLogsNothing)
{
    init();
    ZelvarLog::LogMessage(6, 0, "a");
    ZelvarLog::LogMessage(-1, 0, "b");
    ZelvarLog::LogMessage(ZelvarLog::ERROR, 110, "c");
    ZelvarLog::LogMessage(ZelvarLog::ERROR, -2, "d");
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(ZelvarLog::getLogger(110).isValid());
    EXPECT_TRUE(ZelvarLog::getLogger(-1).isValid());
}

// 99999 characters pass unchanged; 100000 would fill the buffer, so the text is cut to 99991
// characters plus "...", 99994 in all.
TEST_F(LogFile, LongMessagesAreCutAtTheBuffer)
{
    init();
    const std::string fits(99999, 'x');
    const std::string tooLong(100000, 'y');
    ZelvarLog::LogMessage(ZelvarLog::WARN, 90, "%s", fits.c_str());
    ZelvarLog::LogMessage(ZelvarLog::WARN, 90, "%s", tooLong.c_str());
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, fits);
    EXPECT_EQ(got[1].text, std::string(99991, 'y') + "...");
}

// A port on 127.0.0.1 that nothing listens on.
static uint16_t closedPort()
{
    // Binding port 0 on loopback lets the kernel pick a free port; getsockname reads it back and
    // closing the socket leaves nothing listening there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // len is in-out for getsockname.
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A failed send logs the statement's first 256 bytes (not cutting a
// character) and its length, never the whole statement.
TEST_F(LogFile, FailedSendLogsAPrefixOfTheStatementAndItsLength)
{
    // Each send to the closed port fails and logs the statement prefix. 256 bytes exactly is kept
    // whole; 8 MiB is cut to 256; 255 'c' plus the two-byte character would reach 257, so the cut
    // falls back to 255; 254 'd' plus it fits in 256 exactly.
    init();
    struct Case {
        std::string sql;
        std::string shown;
    };
    // Two bytes that form one UTF-8 character, used to check the cut never splits it.
    const std::string accent = "\xc3\xa9";
    const Case cases[] = {
        {"select 1", "select 1"},
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(8u << 20, 'b'), std::string(256, 'b')},
        {std::string(255, 'c') + accent + "tail", std::string(255, 'c')},
        {std::string(254, 'd') + accent + "tail", std::string(254, 'd') + accent},
    };
    ZVSocketClient client("127.0.0.1", closedPort(), 1);
    for (const Case& c : cases) {
        std::unique_ptr<TCPSocket> holder;
        EXPECT_EQ(client.sendQuery("S", c.sql, "", holder, 1), 1);
    }
    std::vector<std::string> sends;
    for (const Line& line : lines()) {
        // No line reaches 1000 characters, so the 8 MiB statement never lands in the log whole.
        EXPECT_LT(line.text.size(), 1000u) << line.text.substr(0, 100);
        if (line.text.rfind("Exception caught while sending query:", 0) == 0) sends.push_back(line.text);
    }
    // Log order matches case order, so the i-th send line belongs to cases[i].
    ASSERT_EQ(sends.size(), std::size(cases));
    for (size_t i = 0; i < sends.size(); ++i) {
        const std::string expected = "Exception caught while sending query:" + cases[i].shown + " (" +
                                     std::to_string(cases[i].sql.size()) + " bytes), exception message is:";
        EXPECT_EQ(sends[i].substr(0, expected.size()), expected) << i;
    }
}

// Empty message and info texts produce no log line at all.
TEST_F(LogFile, DefaultRecordsLogNothing)
{
    init();
    ZVException e(ExceptionMessage(), ExceptionInfo(), "T::f", "t.cpp", 7);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(getExceptionText(e), "");
}

// Category -1 logs on "ZV.SERVER.GENERAL". The message text, with %% formatted to %, is logged in
// place of the info text, at the info's severity.
TEST_F(LogFile, MessageWithoutCategoryGivesOneGeneralLine)
{
    init();
    ZVException e(ExceptionMessage("M %d%%", 1), ExceptionInfo(ZelvarLog::ERROR, -1, "info"), "T::f", "t.cpp", 7);
    const auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].logger, "ZV.SERVER.GENERAL");
    EXPECT_EQ(got[0].level, "ERROR");
    EXPECT_EQ(got[0].text, "M 1%" + kWhere);
}

struct TraceCase {
    int severity;
    bool defaultStackTrace;
    bool nested;
    // expected after the information line: logger and level of the trace, or none
    const char* traceLogger;
    const char* traceLevel;
};

class ExceptionTrace : public LogFile, public ::testing::WithParamInterface<TraceCase> {};

// Logging happens during construction. With nested, inner logs its own line first, so before marks
// where e's lines begin. Only FATAL and ERROR add a trace line, and only without a nested
// exception; defaultStackTrace picks the ".DEFAULT" logger at TRACE level over the plain one at
// the exception's level.
TEST_P(ExceptionTrace, TraceOnlyForSevereExceptionsWithoutNested)
{
    init();
    const TraceCase& c = GetParam();
    std::runtime_error foreign("inner");
    size_t before = 0;
    if (c.nested) {
        ZVException inner(ExceptionMessage(), ExceptionInfo(ZelvarLog::INFO, -1, "i"), "I::f", "i.cpp", 1);
        before = lines().size();
        ZVException e(ExceptionMessage(), ExceptionInfo(c.severity, 0, "info"), "T::f", "t.cpp", 7, &inner, nullptr,
                      true, c.defaultStackTrace);
    } else {
        ZVException e(ExceptionMessage(), ExceptionInfo(c.severity, 0, "info"), "T::f", "t.cpp", 7, nullptr, nullptr,
                      true, c.defaultStackTrace);
    }
    const auto got = lines();
    ASSERT_GE(got.size(), before + 1);
    EXPECT_EQ(got[before].logger, "ZV.SERVER");
    EXPECT_EQ(got[before].text, "info" + kWhere);
    if (c.traceLogger == nullptr) {
        EXPECT_EQ(got.size(), before + 1);
    } else {
        ASSERT_EQ(got.size(), before + 2);
        EXPECT_EQ(got[before + 1].logger, c.traceLogger);
        EXPECT_EQ(got[before + 1].level, c.traceLevel);
        EXPECT_FALSE(got[before + 1].text.empty());
        size_t frames = 0;
        for (char ch : got[before + 1].text) frames += ch == '\n';
        // Same 65-line bound as getStackTrace in the exception tests.
        EXPECT_LE(frames, 65u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExceptionTrace,
                         ::testing::Values(TraceCase{ZelvarLog::FATAL, true, false,
                                                     "ZV.SERVER.INTERNAL_EXCEPTION_STACKTRACE.DEFAULT", "TRACE"},
                                           TraceCase{ZelvarLog::ERROR, false, false,
                                                     "ZV.SERVER.INTERNAL_EXCEPTION_STACKTRACE", "ERROR"},
                                           TraceCase{ZelvarLog::WARN, true, false, nullptr, nullptr},
                                           TraceCase{ZelvarLog::FATAL, true, true, nullptr, nullptr}));

// The given WARN replaces INFO, which is below ERROR, but leaves ERROR as it is.
TEST_F(LogFile, MessageSeverityReplacesOnlyBelowError)
{
    init();
    const ZelvarLog::Severity_E warn = ZelvarLog::WARN;
    ZVException low(ExceptionMessage("m"), ExceptionInfo(ZelvarLog::INFO, -1, "i"), "T::f", "t.cpp", 7, nullptr, &warn);
    ZVException high(ExceptionMessage("m"), ExceptionInfo(ZelvarLog::ERROR, -1, "i"), "T::f", "t.cpp", 7, nullptr,
                     &warn);
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].level, "WARN");
    EXPECT_EQ(got[1].level, "ERROR");
}

// Three lines in order: the foreign what() at ERROR on "ZV.SERVER"; the wrapper's own line on
// "ZV.SERVER.GENERAL" with the constructor's location; then outer's info on "ZV.SERVER.CLIENT" for
// category 56. Percent sequences stay verbatim throughout.
TEST_F(LogFile, ForeignNestedIsLoggedAndWrappedLiterally)
{
    init();
    std::runtime_error foreign("disk %s full %d");
    ZVException e(ExceptionMessage(), ExceptionInfo(ZelvarLog::WARN, 56, "outer"), "T::f", "t.cpp", 7, &foreign);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].logger, "ZV.SERVER");
    EXPECT_EQ(got[0].level, "ERROR");
    EXPECT_EQ(got[0].text, "disk %s full %d");
    EXPECT_EQ(got[1].logger, "ZV.SERVER.GENERAL");
    EXPECT_EQ(got[1].text.rfind("disk %s full %d, FILE: ZVException.cpp, FUNCTION: "
                                "ZelvarData::ZVException::ZVException, LINE: ",
                                0),
              0u);
    EXPECT_EQ(got[2].logger, "ZV.SERVER.CLIENT");
    EXPECT_EQ(got[2].text, "outer" + kWhere);
    ASSERT_NE(e.getNested(), nullptr);
    EXPECT_EQ(getExceptionText(*e.getNested()), "disk %s full %d\n");
}

// Throwing by value copies e, and the copy logs nothing; only the original construction logged.
TEST_F(LogFile, CopiesDoNotLog)
{
    init();
    ZVException e(ExceptionMessage("m"), ExceptionInfo(), "T::f", "t.cpp", 7);
    const size_t before = lines().size();
    try {
        throw e;
    } catch (const std::exception& caught) {
        EXPECT_EQ(getExceptionText(caught), "m\n");
    }
    EXPECT_EQ(lines().size(), before);
}

#ifdef ZV_LOG_MODULE
// The module the driver loads holds the same back end and names its loggers.
TEST(LogBackendModule, LoadsAndHandsOutNamedLoggers)
{
    // RTLD_LOCAL keeps the module's symbols out of the global namespace, so the entry point is
    // reached only through dlsym.
    void* module = dlopen(ZV_LOG_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<ZelvarLog::Backend* (*)()>(dlsym(module, "zelvarLogBackend"));
    ASSERT_NE(entry, nullptr);
    auto logger = entry()->getLogger("ZV.MODULE.CHECK");
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->getName(), "ZV.MODULE.CHECK");
}
#endif
