// What the query executor sends for a statement: the rewritten text, or the
// text as written where the rewriting does not apply, and which failures pass.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "DataEngine/ULStatementRewrite.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/DiagState.h"
#include "Parser/ParseSqlStatement.h"
#include "tests/generator/GeneratorTestSupport.h"

using namespace GeneratorTest;
using Simba::RurevEduve::RewriteStatement;
using Simba::Support::AttributeData;
using Simba::Support::ErrorException;
using Simba::Support::ILogger;
using Simba::Support::LogLevel;

namespace {

// Keeps the lines logged at info level or finer.
class RecordingLog : public ILogger {
public:
    LogLevel GetLogLevel() const override { return Simba::Support::LOG_INFO; }
    void SetLogLevel(LogLevel) override {}
    void LogV(LogLevel, const char*, const char*, const char* in_function, const char* in_format,
              va_list in_args) override
    {
        char text[1024];
        vsnprintf(text, sizeof(text), in_format, in_args);
        lines.push_back(std::string(in_function) + ": " + text);
    }

    std::vector<std::string> lines;
};

const Simba::SQLEngine::PSParserLimits::PropertyReader& DriverProperties()
{
    static const Simba::SQLEngine::PSParserLimits::PropertyReader reader = [](simba_int32 in_id) {
        return DriverLimitProperty(in_id);
    };
    return reader;
}

// A connection without properties: any parse fails when it reads its limits.
const AttributeData* NoProperty(simba_int32 in_id)
{
    throw ErrorException(Simba::Support::DIAG_GENERAL_ERROR, Simba::Support::DSI_ERROR,
                         simba_wstring("DSIConnPropNotFound"),
                         std::vector<simba_wstring>{simba_wstring::IntToString(in_id)});
}

struct SentCase {
    const char* sql;
    const char* sent;  // null: sent as written
};

std::ostream& operator<<(std::ostream& out, const SentCase& in_case) { return out << in_case.sql; }

class SentText : public ::testing::TestWithParam<SentCase> {};

TEST_P(SentText, IsRewrittenOrAsWritten)
{
    RecordingLog log;
    const std::string sent = RewriteStatement(&log, DriverProperties(), GetParam().sql);
    EXPECT_EQ(GetParam().sent ? GetParam().sent : GetParam().sql, sent);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SentText,
    ::testing::Values(SentCase{"select top 5 a from t", "SELECT \"a\" FROM \"t\" LIMIT 5"},
                      SentCase{"select * from {oj a left join b on a.x = b.x}",
                               "SELECT * FROM (\"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" )"},
                      SentCase{"select {fn char(65)}, {ts '2015-01-31 10:20:30'} from t",
                               "SELECT chr(65), '2015-01-31 10:20:30' FROM \"t\""},
                      SentCase{"select 'p%d%s', \xC3\xA4 from t where b like '%x'",
                               "SELECT 'p%d%s', \"\xC3\xA4\" FROM \"t\" WHERE \"b\" LIKE '%x'"},
                      // DROP VIEW goes as written, whatever follows.
                      SentCase{"drop view vw", nullptr}, SentCase{"DROP   VIEW vw", nullptr},
                      SentCase{"DROP,VIEW vw", nullptr}, SentCase{"drop view vw cascade", nullptr},
                      // Syntax errors and other state-55 refusals of the parser.
                      SentCase{"select from t", nullptr},
                      // Semicolons, blanks and comments that end a statement are not parsed.
                      SentCase{"select * from t;", "SELECT * FROM \"t\""},
                      SentCase{"select top 1 'caf\xC3\xA9' from t; ", "SELECT 'caf\xC3\xA9' FROM \"t\" LIMIT 1"},
                      SentCase{"select a from t ; ;\r\n\t", "SELECT \"a\" FROM \"t\""},
                      SentCase{"select ';' from t;", "SELECT ';' FROM \"t\""},
                      SentCase{"select * from t; select 1", nullptr},
                      SentCase{"select * from t; -- done", "SELECT * FROM \"t\""},
                      SentCase{"select top 1 a from t; -- done", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select top 1 a from t; -- c", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select top 1 a from t;\f", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select top 1 a from t\f;\v\n", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select top 1 a from t /* done */", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select top 1 a from t; /* c */ ; -- d\n ## e", "SELECT \"a\" FROM \"t\" LIMIT 1"},
                      SentCase{"select a /* ; */ from t -- ;\n where a = ';--' ; -- c",
                               "SELECT \"a\" FROM \"t\" WHERE \"a\" = ';--'"},
                      SentCase{"select \"a;\" from t; -- c", "SELECT \"a;\" FROM \"t\""},
                      SentCase{"select * from t; -- done\nselect 1", nullptr},
                      SentCase{"select * from t; /* never closed", nullptr},
                      SentCase{"select * from t\f where a = 1", nullptr},
                      // A comment never closed is a scanner error: the text goes as written.
                      SentCase{"select a from t where b = 1 /* unterminated", nullptr},
                      SentCase{"select a from t /* closed */ where b = 1 /*", nullptr},
                      SentCase{"SELECT TOP 5 a FROM t LIMIT 3", nullptr}, SentCase{"select a from sql_foo", nullptr},
                      // Statements the generator does not write.
                      SentCase{"insert into t values (1)", nullptr}, SentCase{"update t set a = 1", nullptr},
                      SentCase{"select a from t union select b from u order by 1", nullptr},
                      SentCase{"select {guid '12345678-1234-1234-1234-123456789012'} from t", nullptr}));

// The driver binds no parameters: a statement with a "?" marker is refused
// before anything is sent, whether or not the parser reads it; a "?" in a
// literal, a quoted name or a comment is no marker.
TEST(StatementRewrite, ParameterMarkersAreRefused)
{
    const char* refused[] = {
        "insert into alltypes(b, v) values (?, ?)",
        "select a from t where b = ?",
        "select top ? a from t",
        "{? = call p(1)}",
        "{call p(?)}",
        "select a from t where b = ?;",
        "select a from t where b = ? /* never closed",
        "select a from t where b = ?? and $x",
        "drop view v ?",
        "select --(*vendor(Microsoft),product(ODBC) fn f(?) *)-- from t",
        "select 'a' ? 'b'",
        "select a from t -- note\n where b = ?",
        // An omitted procedure argument is a parameter as well.
        "{call p(1,,3)}",
        "{call p(,)}",
        "{call p(,1)}",
        "{call p(1,)}",
        "{call p(1,,3)}; -- c",
        "{? = call p(1)}",
        "--(*vendor(Microsoft),product(ODBC) call p(,) *)--",
        "--(*vendor(Microsoft),product(ODBC) call s.p(1,) *)--",
    };
    for (const char* sql : refused) {
        try {
            RewriteStatement(nullptr, DriverProperties(), sql);
            ADD_FAILURE() << sql << " was not refused";
        } catch (const ErrorException& e) {
            EXPECT_EQ(Simba::Support::DIAG_OPTL_FEAT_NOT_IMPLD, e.GetDiagState()) << sql;
            EXPECT_EQ(Simba::Support::DRIVER_ERROR, e.GetComponentId()) << sql;
            EXPECT_EQ("ParametersNotTaken", Utf8(e.GetMessageKey())) << sql;
        }
    }
    struct {
        const char* sql;
        const char* sent;
    } taken[] = {
        {"select 'why?', b from t where c = 'a''?'", "SELECT 'why?', \"b\" FROM \"t\" WHERE \"c\" = 'a''?'"},
        {"select \"a?\", [b?], `c?` from t", "SELECT \"a?\", \"b?\", \"c?\" FROM \"t\""},
        {"select a /* ? */ from t -- ?", "SELECT \"a\" FROM \"t\""},
        {"select a from t ## ?", "SELECT \"a\" FROM \"t\""},
        {"select [x]]?] from t", "SELECT \"x]?\" FROM \"t\""},
        {"{call p(1, 2)}", "{CALL \"p\" (1, 2) }"},
        {"{call p()}", "{CALL \"p\" () }"},
        {"{call p(',,')}", "{CALL \"p\" (',,') }"},
        {"--(*vendor(Microsoft),product(ODBC) call p(1) *)--", "{CALL \"p\" (1) }"},
    };
    for (const auto& c : taken) { EXPECT_EQ(c.sent, RewriteStatement(nullptr, DriverProperties(), c.sql)) << c.sql; }
}

// An empty statement is refused as a syntax error before anything is sent.
TEST(StatementRewrite, EmptyStatementsAreRefused)
{
    const std::string empty[] = {"",         ";",       "  ;  ",  " ;\f; \v",
                                 "\f",       ";;",      "; -- c", "-- only a comment",
                                 "/* c */;", "## c\n;", "\n;\r",  std::string("\0select 1", 9)};
    for (const std::string& sql : empty) {
        try {
            RewriteStatement(nullptr, DriverProperties(), sql);
            ADD_FAILURE() << "[" << sql << "] was not refused";
        } catch (const SESqlEngineException& e) {
            EXPECT_EQ(Simba::SQLEngine::SE_DIAG_SYNTAX_ERROR_OR_ACCESS_VIOLATION, e.GetDiagState()) << sql;
            EXPECT_EQ("ParsingFailure", Utf8(e.GetMessageKey())) << sql;
        }
    }
    // A comment never closed is no empty statement: it goes as written.
    EXPECT_EQ("; /* c", RewriteStatement(nullptr, DriverProperties(), "; /* c"));
}

TEST(StatementRewrite, DropViewIsNotParsed)
{
    const Simba::SQLEngine::PSParserLimits::PropertyReader none = &NoProperty;
    for (const char* sql : {"drop view vw", "DROP   VIEW vw", "DROP,VIEW vw", "drop\tview"}) {
        EXPECT_EQ(sql, RewriteStatement(nullptr, none, sql));
    }
    // Anything else is parsed, so it meets the missing properties.
    for (const char* sql : {" DROP VIEW vw", "DROP\r\nVIEW vw", "DROP", "DROPVIEW vw", "select 1"}) {
        try {
            RewriteStatement(nullptr, none, sql);
            ADD_FAILURE() << sql << " was not parsed";
        } catch (const ErrorException& e) {
            EXPECT_EQ("DSIConnPropNotFound", Utf8(e.GetMessageKey())) << sql;
        }
    }
}

TEST(StatementRewrite, RoutingIsLogged)
{
    RecordingLog syntax;
    RewriteStatement(&syntax, DriverProperties(), "select from t");
    EXPECT_EQ(std::vector<std::string>{"SQL Command: Continue with pass through mod after parser exception :55"},
              syntax.lines);

    RecordingLog refused;
    RewriteStatement(&refused, DriverProperties(), "insert into t values (1)");
    EXPECT_EQ(
        std::vector<std::string>{
            "SQL Command: This command isn't supported by sqlGenerator 92 though passed the if clause"},
        refused.lines);

    RecordingLog rewritten;
    RewriteStatement(&rewritten, DriverProperties(), "select a from t");
    EXPECT_TRUE(rewritten.lines.empty());
}

// Parse failures of another state than 55 fail the statement with the same
// diagnostic fields.
TEST(StatementRewrite, OtherParseFailuresRaiseACopy)
{
    struct {
        const char* sql;
        const char* key;
    } cases[] = {
        {"select interval '5' day(0) from t", "LeadingPrecisionRangeError"},
        {"select --(*vendor(Other),product(ODBC) fn f() *)-- from t", "UknownParsingFailure"},
    };
    for (const auto& c : cases) {
        try {
            RewriteStatement(nullptr, DriverProperties(), c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const SESqlEngineException& e) {
            EXPECT_EQ(63, e.GetDiagState()) << c.sql;
            EXPECT_EQ(4, e.GetComponentId()) << c.sql;
            EXPECT_EQ(c.key, Utf8(e.GetMessageKey())) << c.sql;
            EXPECT_EQ(-1, e.GetRowNumber());
            EXPECT_EQ(-1, e.GetColumnNumber());
        }
    }
}

}  // namespace

// What a statement may do, told by the rewrite's one parse: only a query
// expression changes nothing; a statement sent as written may change data; a
// statement refused raises and tells nothing. DROP VIEW and a statement with
// a marker are not parsed at all.
TEST(StatementRewrite, TellsFromItsOneParseWhetherTheStatementMayChangeData)
{
    enum Told { Query, Change, Refused };
    struct {
        const char* sql;
        Told told;
        unsigned parses;
    } cases[] = {
        {"select count(*) from orders", Query, 1},
        {"select name from customers union select city from customers order by 1", Query, 1},
        {"select a from t union all select b from u", Query, 1},
        {"(select 1) except (select 2)", Query, 1},
        {"select a from t except all select b from u", Query, 1},
        {"select top 1 name from customers -- a comment", Query, 1},
        {"select a from t order by a limit 3", Query, 1},
        {"select * from no_such_table", Query, 1},
        {"values (1)", Query, 1},
        {"insert into notes2 values (1)", Change, 1},
        {"update notes2 set n = 2", Change, 1},
        {"delete from notes2 where n = 5", Change, 1},
        {"create table notes3 (n integer)", Change, 1},
        {"drop table notes3", Change, 1},
        {"{call no_such_procedure(1)}", Change, 1},
        {"select n into notes4 from notes2", Change, 1},
        {"drop view if exists no_view", Change, 0},
        {"selec 1", Change, 1},
        {"select 1; delete from notes2", Change, 1},
        {"select * from orders where order_id = ?", Refused, 0},
        {"{call p(1,,3)}", Refused, 1},
        {";", Refused, 1},
        {"select interval '5' day(0) from t", Refused, 1},
    };
    const Simba::SQLEngine::PSParserLimits limits = Simba::SQLEngine::ReadParserLimits(DriverProperties(), false);
    for (const auto& c : cases) {
        const unsigned long long before = Simba::RurevEduve::StatementParseCount();
        bool mayChangeData = (c.told == Query);  // the opposite of what is to be told
        std::string sent;
        bool refused = false;
        try {
            sent = RewriteStatement(nullptr, limits, std::string(c.sql), mayChangeData);
        } catch (const std::exception&) {
            refused = true;
        }
        EXPECT_EQ(c.parses, Simba::RurevEduve::StatementParseCount() - before) << c.sql;
        EXPECT_EQ(c.told == Refused, refused) << c.sql;
        if (refused) continue;
        EXPECT_EQ(c.told == Change, mayChangeData) << c.sql;
        // The text is the one the rewrite sends anyway.
        EXPECT_EQ(RewriteStatement(nullptr, limits, c.sql), sent) << c.sql;
    }
}
