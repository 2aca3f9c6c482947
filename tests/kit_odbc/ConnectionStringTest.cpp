// Connection strings as tables: braces, "}}", blanks, empty values, the
// first of a duplicate key, the first of DSN/DRIVER/FILEDSN, and text that
// cannot be read (an unterminated brace) refused with its reason.
#include "Kit/ODBC/ConnectionString.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Simba::ODBC;

namespace {

// The attributes written as "key=value" ("key={value}" when braced), one
// after the other with "|" between them.
std::string Show(const std::vector<ConnAttr>& attrs)
{
    std::string s;
    for (const ConnAttr& a : attrs) {
        if (!s.empty()) s += "|";
        // A braced value is shown in single braces, and a "}" inside it is not doubled again, so
        // "PWD={a}}b}" shows as "PWD={a}b}". The tables therefore compare the parsed value, not
        // the original text.
        s += a.key + "=" + (a.braced ? "{" + a.value + "}" : a.value);
    }
    return s;
}

// A null attrs marks a text that must be refused. An empty string instead means the text parsed
// into no attributes.
struct ParseCase {
    const char* text;
    const char* attrs;  // as Show writes them; null: refused
};

// gtest calls this overload to name a failing parameter by its text, in quotes so that leading and
// trailing blanks stay visible.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Attributes)
{
    const ParseCase& c = GetParam();
    std::vector<ConnAttr> attrs;
    std::string error;
    bool ok = ConnectionString::Parse(c.text, attrs, error);
    // Refused cases check only that the reason is there. NamesTheKey checks its exact wording.
    if (!c.attrs) {
        EXPECT_FALSE(ok);
        EXPECT_NE(std::string::npos, error.find("unterminated brace")) << error;
        return;
    }
    // ASSERT stops here, so the attributes of a failed parse are never compared.
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(c.attrs, Show(attrs));
}

// Separators alone give no attributes, and a trailing ";" is ignored. Blanks around keys and
// values are trimmed but inner ones kept ("u v"). Only the first "=" splits ("A=1=2"), and a pair
// with an empty key is dropped.
INSTANTIATE_TEST_SUITE_P(
    Plain, Parse,
    ::testing::Values(ParseCase{"", ""}, ParseCase{";;;", ""}, ParseCase{"DSN=a;UID=u", "DSN=a|UID=u"},
                      ParseCase{"DSN=a;UID=u;", "DSN=a|UID=u"}, ParseCase{"  DSN = a ;\tUID=u v ", "DSN=a|UID=u v"},
                      ParseCase{"A=1=2", "A=1=2"}, ParseCase{"=x;UID=u", "UID=u"}, ParseCase{" =x", ""}));

// A key with no "=", or with only blanks after it, gets an empty value. "{}" stays braced, unlike
// an unbraced empty value.
INSTANTIATE_TEST_SUITE_P(EmptyValues, Parse,
                         ::testing::Values(ParseCase{"PWD=", "PWD="}, ParseCase{"PWD=;UID=u", "PWD=|UID=u"},
                                           ParseCase{"PWD=   ;UID=u", "PWD=|UID=u"}, ParseCase{"PWD", "PWD="},
                                           ParseCase{"PWD;UID=u", "PWD=|UID=u"}, ParseCase{"PWD={}", "PWD={}"}));

// Inside braces, ";" and "=" are literal and "}}" reads as one "}", so "{a}}b}" gives a}b. Blanks
// before "{" are dropped and blanks inside are kept. Text after the closing brace up to ";" is
// dropped. A "{" that does not start the value is plain text.
INSTANTIATE_TEST_SUITE_P(
    Braces, Parse,
    ::testing::Values(ParseCase{"PWD={a;b}", "PWD={a;b}"}, ParseCase{"PWD={a}}b}", "PWD={a}b}"},
                      ParseCase{"PWD={}}}", "PWD={}}"}, ParseCase{"PWD={a=b;c}};d};UID=u", "PWD={a=b;c};d}|UID=u"},
                      ParseCase{"PWD=  {a b }", "PWD={a b }"}, ParseCase{"PWD={a}junk;UID=u", "PWD={a}|UID=u"},
                      ParseCase{"PWD={{a}", "PWD={{a}"}, ParseCase{"PWD=a{b}", "PWD=a{b}"},
                      ParseCase{"SERVER={h1:1;h2:2};DATABASE=db", "SERVER={h1:1;h2:2}|DATABASE=db"}));

// Keys match regardless of case, and the first one is kept. DSN, DRIVER and FILEDSN count as one
// key: only the first of them survives, even when other keys come between.
INSTANTIATE_TEST_SUITE_P(Duplicates, Parse,
                         ::testing::Values(ParseCase{"UID=a;UID=b", "UID=a"}, ParseCase{"UID=a;uid=b", "UID=a"},
                                           ParseCase{"PWD={x;y};pwd=z", "PWD={x;y}"},
                                           ParseCase{"DSN=a;DRIVER={d}", "DSN=a"},
                                           ParseCase{"DRIVER={d};DSN=a;UID=u", "DRIVER={d}|UID=u"},
                                           ParseCase{"FILEDSN=f;dsn=a", "FILEDSN=f"},
                                           ParseCase{"dsn=a;DSN=b;Driver=c", "dsn=a"}));

// "PWD={a}}" is refused because "}}" is read as an escaped brace, which leaves the value open.
INSTANTIATE_TEST_SUITE_P(Refused, Parse,
                         ::testing::Values(ParseCase{"PWD={abc", nullptr}, ParseCase{"PWD={", nullptr},
                                           ParseCase{"PWD={a}}", nullptr}, ParseCase{"UID=u;PWD={a;b", nullptr}));

TEST(ConnectionStringError, NamesTheKey)
{
    std::vector<ConnAttr> attrs;
    std::string error;
    EXPECT_FALSE(ConnectionString::Parse("UID=u;PWD={abc", attrs, error));
    EXPECT_EQ("unterminated brace in the value of PWD", error);
}

// Through the layer's own entry points (no Driver Manager in between): a
// connection string that cannot be read fails the connect with HY000 and
// the reason.
TEST(ConnectionStringDiagnostic, UnreadableTextFailsTheConnectWithItsReason)
{
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    // The environment needs an ODBC version before a connection handle can be allocated on it.
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    // Both texts leave PWD's brace open, the second through a trailing "}}" escape.
    const char* texts[] = {"DRIVER={ZvKitTest};UID=u;PWD={abc", "DRIVER={ZvKitTest};PWD={a}}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SQLCHAR out[256];
        SQLSMALLINT outLen = 0;
        EXPECT_EQ(SQL_ERROR, SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text, SQL_NTS, out, sizeof out, &outLen,
                                              SQL_DRIVER_NOPROMPT));
        // Five SQLSTATE characters plus the terminator.
        SQLCHAR state[6] = {0};
        SQLCHAR message[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length));
        EXPECT_STREQ("HY000", reinterpret_cast<const char*>(state));
        EXPECT_NE(nullptr, std::strstr(reinterpret_cast<const char*>(message),
                                       "Invalid connection string: unterminated brace in the value of PWD"))
            << message;
    }
    // The connection is freed before the environment that owns it.
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, dbc));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, env));
}

struct QuoteCase {
    const char* value;
    const char* quoted;
};

class Quote : public ::testing::TestWithParam<QuoteCase> {};

// A quoted value reads back as itself.
TEST_P(Quote, QuotesOnlyWhatNeedsItAndReadsBack)
{
    const QuoteCase& c = GetParam();
    // Braces are added only for ";", "=", "}", a leading "{" or a leading or trailing blank, and
    // each "}" is doubled inside them. For example, "}}" becomes "{}}}}}": four escaped braces
    // inside one pair.
    EXPECT_EQ(c.quoted, ConnectionString::Quote(c.value));
    std::vector<ConnAttr> attrs;
    std::string error;
    // Whatever Quote writes must parse back to exactly one attribute holding the same value.
    ASSERT_TRUE(ConnectionString::Parse("K=" + ConnectionString::Quote(c.value), attrs, error)) << error;
    ASSERT_EQ(1u, attrs.size());
    EXPECT_EQ(c.value, attrs[0].value);
}

INSTANTIATE_TEST_SUITE_P(Table, Quote,
                         ::testing::Values(QuoteCase{"plain", "plain"}, QuoteCase{"", ""}, QuoteCase{"a b", "a b"},
                                           QuoteCase{"a;b", "{a;b}"}, QuoteCase{"a}b", "{a}}b}"},
                                           QuoteCase{"{a", "{{a}"}, QuoteCase{"a=b", "{a=b}"}, QuoteCase{" a", "{ a}"},
                                           QuoteCase{"a ", "{a }"}, QuoteCase{"}}", "{}}}}}"}));

TEST(ConnectionStringBuild, ReadsBackAsTheSameAttributes)
{
    // These texts cover an escaped "}}", a braced list containing ";", blanks around a value (" u
    // " reads as "u") and an empty braced value.
    const char* texts[] = {"DRIVER={Zelvar ODBC};SERVER={h1:1;h2:2};UID=u;PWD={p;w}}d}", "DSN=a;UID= u ;PWD={}",
                           "DRIVER=plain;X={ y }"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::vector<ConnAttr> first, second;
        std::string error;
        ASSERT_TRUE(ConnectionString::Parse(text, first, error)) << error;
        const std::string built = ConnectionString::Build(first);
        ASSERT_TRUE(ConnectionString::Parse(built, second, error)) << built;
        ASSERT_EQ(first.size(), second.size()) << built;
        // Only keys and values are compared, so Build may brace a value differently from the
        // source text.
        for (size_t k = 0; k < first.size(); ++k) {
            EXPECT_EQ(first[k].key, second[k].key);
            EXPECT_EQ(first[k].value, second[k].value) << built;
        }
        // Build ends every attribute with ";", and an empty list gives an empty string.
        EXPECT_EQ(';', built.back());
    }
    EXPECT_EQ("", ConnectionString::Build({}));
}

}  // namespace
