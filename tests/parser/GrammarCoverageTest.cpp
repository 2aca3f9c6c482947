// Every production of the grammar is reached: a corpus of statements reduces
// each rule at least once (the three rules of the ':' parameter excepted,
// since the scanner never returns ':').
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "Parser/PSNonTerminalMaps.h"
#include "Parser/PSParseTreeBuilder.h"

namespace {

using namespace Simba::SQLEngine;

// Each entry must parse without error, because a throw is reported as a test failure. Together the
// entries must reduce every checked rule at least once. Many rules are reached only by a
// particular spelling. Examples are words such as avg or year used as column names, a catalog left
// empty as in c..t, escapes written both in braces and in the --(*vendor(Microsoft),product(ODBC)
// ... *)-- form, and each INTERVAL start and end field pair. Removing or rewording an entry can
// leave a rule unreduced.
const char* const CORPUS[] = {
    // statements, identifiers, queries
    "SELECT a, b AS c, d e FROM s.t x WHERE a = 1 ORDER BY a ASC, b DESC, c LIMIT 10",
    "SELECT ALL avg, count, date, day, hour, max, min, minute, month, second, sum, time, timestamp, year, extract "
    "FROM t",
    "SELECT \"q\", user, current_date, current_time, current_timestamp FROM t",
    "SELECT u.user, t.current_date, t.current_time, t.current_timestamp FROM t AS u (p, q)",
    "SELECT \"fn\"(1), DAY(d), (SELECT 1) + 1",
    "SELECT a FROM t LIMIT ?",
    "(SELECT a FROM t)",
    "(SELECT a FROM t) ORDER BY a",
    "SELECT a FROM t UNION SELECT b FROM u",
    "SELECT a FROM t UNION ALL SELECT b FROM u",
    "SELECT a FROM t EXCEPT SELECT b FROM u",
    "SELECT a FROM t EXCEPT ALL SELECT b FROM u",
    "SELECT a FROM t UNION (SELECT b FROM u)",
    "SELECT a FROM t UNION ALL (SELECT b FROM u)",
    "SELECT a FROM t EXCEPT (SELECT b FROM u LIMIT 1)",
    "SELECT a FROM t EXCEPT ALL (SELECT b FROM u)",
    "VALUES 1, (2, 3)",
    "INSERT INTO t VALUES (DEFAULT, 1)",
    "SELECT x FROM (SELECT a FROM t ORDER BY a) s, (SELECT b FROM u LIMIT 2) v, (SELECT c FROM w) z",
    "SELECT DISTINCT TOP 3 c.s.t.*, s.t.*, t.*, * FROM t",
    "SELECT a = b, c.s.t.col, c..t.col, s.t.col, t.col FROM t",
    "SELECT a FROM t, {oj a LEFT JOIN b ON a.x = b.x}, --(*vendor(Microsoft),product(ODBC) oj c JOIN d ON c.x = d.x "
    "*)--",
    "SELECT a FROM {oj a RIGHT OUTER JOIN b ON p = 1}",
    "SELECT a FROM a CROSS JOIN b INNER JOIN c ON p = 1 LEFT OUTER JOIN d ON p = 1 RIGHT JOIN e ON p = 1 "
    "FULL OUTER JOIN f ON p = 1 FULL JOIN g ON p = 1 JOIN h ON p = 1, (a JOIN b ON p = 1)",
    "SELECT a FROM c.s.t, c..t",
    // conditions
    "SELECT a FROM t WHERE a = 1 OR b <> 2 AND NOT c < 3 OR (d > 4) OR e <= 5 OR f >= 6",
    "SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2 OR a BETWEEN 3 AND 4",
    "SELECT a FROM t WHERE a NOT IN (1, 2) OR a IN (SELECT b FROM u)",
    "SELECT a FROM t WHERE a NOT LIKE 'x' ESCAPE '\\' OR a LIKE 'y'",
    "SELECT a FROM t WHERE a IS NOT NULL OR a IS NULL",
    "SELECT a FROM t WHERE a > ALL (SELECT b FROM u) OR a = ANY (SELECT b FROM u) OR EXISTS (SELECT 1)",
    "SELECT a FROM t WHERE --(*vendor(Microsoft),product(ODBC) pred a, AND, b, OR, c *)--",
    "SELECT {d '2020-01-01'}, {t '1:2:3'}, {ts '2020-01-01 1:2:3'}, {guid 'g'}, {fn f()}, "
    "--(*vendor(Microsoft),product(ODBC) d '2020-01-01' *)--",
    // functions
    "SELECT f(DISTINCT x), f(1, 2), CONVERT(x, SQL_VARCHAR(10)), CONVERT(x, SQL_INTEGER), CAST(x AS SQL_CHAR), "
    "CAST(x AS varchar(3)), CAST(x AS int)",
    "SELECT EXTRACT(YEAR FROM d), EXTRACT(MONTH FROM d), EXTRACT(DAY FROM d), EXTRACT(HOUR FROM d), "
    "EXTRACT(MINUTE FROM d), EXTRACT(SECOND FROM d)",
    "SELECT CURRENT_DATE(), CURRENT_TIME(1), CURRENT_TIMESTAMP, USER(), LEFT(a, 1), RIGHT(a, 1), INSERT(a, 1, 2, 'x'), "
    "NULL()",
    "SELECT TIMESTAMPADD(SQL_TSI_DAY, 1, d), TIMESTAMPDIFF(SQL_TSI_WEEK, d, e)",
    "SELECT a FROM t GROUP BY a, b = 1, c HAVING COUNT(*) > 1",
    "SELECT a FROM t GROUP BY a = 1, b",
    // expressions
    "SELECT a + b - c || d * e / f, +a, -a, - -a, (a), USER, ?, 1.5, 1e5, 'x', NULL",
    "SET CATALOG +1",
    "SET SCHEMA -1.5",
    "SET CATALOG ?",
    "SELECT INTERVAL '1' YEAR, INTERVAL '1' YEAR(2) TO YEAR, INTERVAL '1-2' YEAR TO MONTH, INTERVAL +'1' MONTH, "
    "INTERVAL '1' MONTH TO MONTH, INTERVAL -'1' DAY, INTERVAL '1' DAY TO DAY",
    "SELECT INTERVAL '1' DAY TO HOUR, INTERVAL '1' DAY TO MINUTE, INTERVAL '1' DAY TO SECOND(2), "
    "INTERVAL '1' DAY TO SECOND",
    "SELECT INTERVAL '1' HOUR, INTERVAL '1' HOUR TO HOUR, INTERVAL '1' HOUR TO MINUTE, INTERVAL '1' HOUR TO SECOND(3)",
    "SELECT INTERVAL '1' MINUTE, INTERVAL '1' MINUTE TO MINUTE, INTERVAL '1' MINUTE TO SECOND, INTERVAL '1' SECOND, "
    "INTERVAL '1' SECOND TO SECOND, INTERVAL '1' SECOND(2, 3), {INTERVAL '1' SECOND}",
    "SELECT DATE '2020-01-01', TIME '1:2:3', TIMESTAMP '2020-01-01 1:2:3'",
    "SELECT CASE a WHEN 1 THEN 2 WHEN 3 THEN 4 ELSE 5 END, CASE WHEN a = 1 THEN 2 WHEN b = 1 THEN 3 END",
    "SELECT NULLIF(a, b), IF(a = 1, b, c), COALESCE(a, b, c)",
    "SELECT AVG(a), MAX(a), MIN(a), STDDEV(a), STDDEV_POP(a), SUM(a), VAR(a), VAR_POP(a), COUNT(DISTINCT a)",
    // data definition and manipulation
    "CREATE UNIQUE INDEX i ON t (a ASC, b)",
    "CREATE btree INDEX i ON t (a)",
    "CREATE VIEW v AS SELECT 1",
    "CREATE VIEW v (a, b) AS SELECT 1, 2",
    "CREATE TABLE t (a int NOT NULL, b varchar(10, x, 'y', -1) NULL, c INTERVAL YEAR, PRIMARY KEY (a), UNIQUE (b))",
    "CREATE TABLE t (a INTERVAL YEAR(2) TO YEAR, b INTERVAL YEAR TO MONTH, c INTERVAL MONTH, d INTERVAL MONTH TO "
    "MONTH)",
    "CREATE TABLE t (a INTERVAL DAY, b INTERVAL DAY TO DAY, c INTERVAL DAY TO HOUR, d INTERVAL DAY TO MINUTE, "
    "e INTERVAL DAY TO SECOND(2))",
    "CREATE TABLE t (a INTERVAL HOUR, b INTERVAL HOUR TO HOUR, c INTERVAL HOUR TO MINUTE, d INTERVAL HOUR TO SECOND)",
    "CREATE TABLE t (a INTERVAL MINUTE, b INTERVAL MINUTE TO MINUTE, c INTERVAL MINUTE TO SECOND, "
    "d INTERVAL SECOND, e INTERVAL SECOND TO SECOND, f INTERVAL SECOND(2, 3))",
    "DROP TABLE t",
    "DROP VIEW v CASCADE",
    "DROP VIEW v RESTRICT",
    "DROP INDEX i ON t",
    "ALTER TABLE t ADD a int",
    "ALTER TABLE t ADD COLUMN a int",
    "DELETE FROM t",
    "DELETE FROM t WHERE a = 1",
    "INSERT INTO t DEFAULT VALUES",
    "INSERT INTO t SELECT a FROM u",
    "INSERT INTO t (SELECT a FROM u)",
    "INSERT INTO t (a, b) VALUES (1, 2)",
    "{call p}",
    "{call p()}",
    "{? = call c.s.p(1, , 2)}",
    "--(*vendor(Microsoft),product(ODBC) call s.p(,) *)--",
    "{call c..p(1)}",
    "GRANT ALL PRIVILEGES ON t TO PUBLIC",
    "GRANT SELECT, DELETE, INSERT, INSERT (a), UPDATE, UPDATE (a, b), REFERENCES, REFERENCES (a), USAGE ON TABLE t "
    "TO u, v WITH GRANT OPTION",
    "REVOKE SELECT ON t FROM u CASCADE",
    "REVOKE GRANT OPTION FOR SELECT ON t FROM u RESTRICT",
    "UPDATE t SET a = 1, b = DEFAULT",
    "UPDATE t SET a = 1 WHERE b = 2",
    "MERGE INTO t x USING u ON t.a = u.a WHEN MATCHED THEN UPDATE SET b = 1",
    "MERGE INTO t USING u ON t.a = u.a WHEN NOT MATCHED THEN INSERT (a) VALUES (1)",
    "MERGE INTO t USING (SELECT a FROM v) u ON t.a = u.a WHEN MATCHED THEN UPDATE SET b = 1 "
    "WHEN NOT MATCHED THEN INSERT VALUES (1)",
    "MERGE INTO t USING u ON t.a = u.a WHEN NOT MATCHED THEN INSERT VALUES (1) WHEN MATCHED THEN UPDATE SET b = 1",
};

// Every statement feeds one shared counter, so a rule counts as covered if any statement in the
// corpus reduces it.
TEST(GrammarCoverage, EveryProductionIsReduced)
{
    // The non-terminal name maps are built once here, before any parse in this program.
    BuildNonTerminalNameMaps();
    // This is the highest rule number checked, and it must be kept equal to the grammar's rule
    // count. If it is too low, newer rules go unchecked. If it is too high, rule numbers the
    // grammar does not have are reported as never reduced.
    const int RULES = 484;
    // The vector is indexed directly by rule number. Its RULES + 1 entries cover indices 0 through
    // 484, so counts[484] stays in range.
    std::vector<unsigned> counts(RULES + 1, 0);
    for (const char* sql : CORPUS) {
        // A fresh limits object and builder are made for each statement, so no parser state
        // carries from one statement to the next; only counts accumulates.
        PSParserLimits limits(false);
        // The maximum identifier length is set explicitly to 255 before building, rather than left
        // to whatever the limits object holds by default.
        limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 255);
        PSParseTreeBuilder builder(&limits, simba_wstring(sql));
        // The builder gets a pointer to counts, which is declared outside the loop and outlives
        // every builder that writes to it.
        builder.SetRuleCounter(&counts);
        try {
            // The returned root is owned by the unique_ptr and freed at the end of each iteration.
            std::unique_ptr<PSRootParseNode> root(builder.Parse());
            EXPECT_NE(nullptr, root) << sql;
        } catch (const Simba::Support::ErrorException& e) {
            // A failing statement is reported together with its text and the error message. The
            // loop then goes on, so one bad entry does not hide coverage from the statements after
            // it.
            ADD_FAILURE() << sql << ": " << e.what();
        }
    }
    // Missing rule numbers are gathered into one string so that a single assertion lists all of
    // them at once.
    std::string missing;
    // Only rules from 2 upward are checked; counts at indices 0 and 1 are never examined.
    for (int rule = 2; rule <= RULES; ++rule) {
        // Rules 270, 316 and 317 are skipped because of the scanner limitation described at the
        // top of the file. Every other rule with a zero count is appended with a leading space.
        // For example, if rules 5 and 40 were never reduced, missing would be " 5 40".
        if (counts[rule] == 0 && rule != 270 && rule != 316 && rule != 317) { missing += " " + std::to_string(rule); }
    }
    // An empty string means every checked rule was reduced at least once. Otherwise the failure
    // message shows the list of rule numbers that were never reduced.
    EXPECT_EQ("", missing) << "productions never reduced";
}

}  // namespace
