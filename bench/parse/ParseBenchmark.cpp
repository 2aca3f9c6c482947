// Parse benchmark: a fixed set of BI statements (joins, subqueries, CASE and
// CAST, ODBC escapes, set operations) and long statements (IN lists, an OR
// chain), each parsed alone and rewritten as the driver rewrites it (parse
// and generate). Prints the median microseconds per typical statement and the
// microseconds per kilobyte of the long ones, beside PostgreSQL's own raw
// parser (libpg_query) on the same long statements where it is installed.
// The long statements run after the typical ones, in the heap as an
// application leaves it: no allocator settings are changed.
//
// Run:  build/bench/parse/zv_bench_parse [seconds per measurement]   (default 2)
// One statement for a profiler, runs times after two warm-up runs:
//       build/bench/parse/zv_bench_parse --one in|or|in10k|select1|typicalN parse|rewrite|pg [runs]
//       under valgrind --tool=callgrind --toggle-collect='*RunMeasured*' the
//       instructions of the measured runs alone (not the warm-up).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(ZV_HAVE_PG_QUERY)
#include <pg_query.h>
#endif

#include "DataEngine/ULSql92Generator.h"
#include "DataEngine/ULStatementRewrite.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/ParseSqlStatement.h"

using Simba::Support::AttributeData;
using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;
using Simba::SQLEngine::PSRootParseNode;

namespace {

// Attributes by id, owned by the map; main fills it, and the reader lambda hands out raw pointers
// into it.
typedef std::map<simba_int32, std::unique_ptr<AttributeData>> Properties;

// Comma-separated integers from in_start in steps of 7: InList(3, 1) gives "1, 8, 15". Its length
// grows with in_count, which is how the long statements reach their size.
std::string InList(int in_count, int in_start)
{
    std::string list;
    for (int i = 0; i < in_count; ++i) { list += (i == 0 ? "" : ", ") + std::to_string(in_start + i * 7); }
    return list;
}

// Twenty statements, indexed 0 to 19 by the typicalN name of --one. Each exercises a different
// part of the grammar, so the median is not tied to one construct.
std::vector<std::string> TypicalStatements()
{
    return {
        "SELECT c.region, p.category, SUM(f.amount) AS total, COUNT(*) AS cnt FROM dw.sales f INNER JOIN "
        "dw.customer c ON f.customer_id = c.id INNER JOIN dw.product p ON f.product_id = p.id WHERE f.sale_date "
        ">= {d '2023-01-01'} AND f.sale_date < {d '2024-01-01'} GROUP BY c.region, p.category ORDER BY total DESC "
        "LIMIT 100",
        "SELECT TOP 50 \"Customer Name\", [Order Id], `ship mode` FROM orders WHERE status IN ('open', 'shipped', "
        "'returned') ORDER BY 1",
        "SELECT region, CASE WHEN amount > 1000 THEN 'large' WHEN amount > 100 THEN 'medium' ELSE 'small' END AS "
        "bucket, AVG(amount) FROM sales GROUP BY region, CASE WHEN amount > 1000 THEN 'large' WHEN amount > 100 "
        "THEN 'medium' ELSE 'small' END",
        "SELECT {fn CONCAT(first_name, {fn CONCAT(' ', last_name)})} AS full_name, {fn UCASE(city)}, {fn "
        "YEAR(created)} FROM customers WHERE {fn LENGTH(email)} > 1",
        "SELECT o.id, o.total FROM {oj orders o LEFT OUTER JOIN returns r ON o.id = r.order_id} WHERE r.order_id "
        "IS NULL",
        "SELECT a.k, b.v, c.w FROM a1 a LEFT JOIN b1 b ON a.k = b.k RIGHT OUTER JOIN c1 c ON b.k = c.k FULL JOIN "
        "d ON d.k = c.k WHERE a.x BETWEEN 1 AND 10",
        "SELECT month, SUM(amount) FROM (SELECT EXTRACT(MONTH FROM sale_date) AS month, amount FROM sales WHERE "
        "sale_date > {ts '2023-06-01 00:00:00'}) s GROUP BY month HAVING SUM(amount) > 10000",
        "SELECT product_id FROM sales WHERE amount > ALL (SELECT AVG(amount) FROM sales GROUP BY region) OR "
        "EXISTS (SELECT 1 FROM promo WHERE promo.pid = product_id)",
        "SELECT CAST(amount AS SQL_DECIMAL(18, 2)), CONVERT(qty, SQL_INTEGER), COALESCE(discount, 0), NULLIF(tax, "
        "0) FROM orders",
        "SELECT TIMESTAMPADD(SQL_TSI_DAY, 7, order_date), TIMESTAMPDIFF(SQL_TSI_MONTH, order_date, ship_date) "
        "FROM orders WHERE ship_date IS NOT NULL",
        "SELECT name FROM sales WHERE name LIKE 'A%' ESCAPE '\\' AND name NOT LIKE '%test%' UNION SELECT name "
        "FROM archive WHERE year = 2022",
        "SELECT region, COUNT(DISTINCT customer_id) FROM orders WHERE region <> 'none' AND (channel = 'web' OR "
        "channel = 'store' OR channel = 'phone') GROUP BY region ORDER BY 2 DESC",
        "SELECT * FROM sales s CROSS JOIN calendar c CROSS JOIN regions r WHERE s.day = c.day AND s.region = r.id",
        "SELECT INTERVAL '3' DAY, INTERVAL -'1:30' HOUR TO MINUTE, CURRENT_DATE, CURRENT_TIMESTAMP FROM dual",
        "SELECT d.name, SUM(CASE s.kind WHEN 1 THEN s.amount ELSE 0 END) AS k1, SUM(CASE s.kind WHEN 2 THEN "
        "s.amount ELSE 0 END) AS k2 FROM orders s JOIN dept d ON s.dept = d.id GROUP BY d.name",
        "SELECT x FROM t1 WHERE x IN (SELECT y FROM u WHERE y IN (SELECT z FROM v WHERE z > 0))",
        "SELECT a.id FROM sales a WHERE a.status = 'x' -- trailing comment\n AND /* inline */ a.flag = 1",
        "SELECT MAX(amount) - MIN(amount), STDDEV(amount), VAR_POP(amount), SUM(amount) / COUNT(*) FROM orders "
        "WHERE amount IS NOT NULL",
        "SELECT r.name, x.total FROM regions r, (SELECT region_id, SUM(amount) total FROM sales GROUP BY "
        "region_id) x WHERE r.id = x.region_id ORDER BY x.total DESC, r.name ASC",
        "SELECT a FROM t WHERE b = 1 UNION ALL SELECT a FROM u WHERE c = 2 EXCEPT SELECT a FROM v",
    };
}

// The order is relied on: index 0 is the 1,000-term IN list, 1 the OR chain and 2 the 10,000-term
// IN list. RunOne's names and the names array in main both follow this order.
std::vector<std::string> LongStatements()
{
    std::string orChain = "SELECT id, name FROM sales WHERE code = 0";
    // i runs from 1 to 499 after the first term, so the chain has 500 comparisons, on codes 0, 3,
    // ... 1497.
    for (int i = 1; i < 500; ++i) { orChain += " OR code = " + std::to_string(i * 3); }
    return {"SELECT id, name FROM sales WHERE id IN (" + InList(1000, 1) + ")", orChain,
            "SELECT id, name FROM sales WHERE id IN (" + InList(10000, 1) + ")"};
}

#if defined(ZV_HAVE_PG_QUERY)
// libpg_query's raw parse (its internal entry, declared as the library exports it).
extern "C" {
// The layout must match the result the library returns by value, field for field, or the fields
// read below would be wrong.
struct PgRawParse {
    void* tree;
    char* stderrBuffer;
    PgQueryError* error;
};
PgRawParse pg_query_raw_parse(const char* input);
void pg_query_free_error(PgQueryError* error);
void* pg_query_enter_memory_context();
void pg_query_exit_memory_context(void* context);
}

// One raw parse in a memory context of its own; false when PostgreSQL refuses the text.
bool PgRawParseOnce(const std::string& in_sql)
{
    // The tree is never freed on its own here; leaving the context releases it. The error and the
    // stderr buffer are freed separately below.
    void* context = pg_query_enter_memory_context();
    PgRawParse result = pg_query_raw_parse(in_sql.c_str());
    // A parse counts only with no error and a non-null tree; main treats false as a broken
    // benchmark.
    const bool parsed = result.error == nullptr && result.tree != nullptr;
    if (result.error != nullptr) { pg_query_free_error(result.error); }
    std::free(result.stderrBuffer);
    pg_query_exit_memory_context(context);
    return parsed;
}

// Microseconds per raw parse, averaged over as many runs as fit in in_seconds.
double MeasurePostgres(const std::string& in_sql, double in_seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Converts fractional seconds to the clock's tick type, so 0.04 becomes 40 ms.
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(in_seconds));
    std::size_t runs = 0;
    do {
        // Parses run in batches of 16 so the clock is read once per 16. The do loop gives at least
        // 16 runs even when in_seconds is 0. For example, 2 s over 40,000 runs gives 50 us.
        for (int i = 0; i < 16; ++i) { PgRawParseOnce(in_sql); }
        runs += 16;
    } while (Clock::now() < until);
    return std::chrono::duration<double>(Clock::now() - start).count() * 1e6 / static_cast<double>(runs);
}
#endif

// Two parallel vectors: bytes[i] is the size of statements[i], used for the per-KB figures and the
// error messages.
struct Workload {
    std::vector<std::string> statements;
    std::vector<std::size_t> bytes;
};

Workload Load(const std::vector<std::string>& in_sql)
{
    Workload w;
    for (const std::string& s : in_sql) {
        w.statements.push_back(s);
        w.bytes.push_back(s.size());
    }
    return w;
}

// Microseconds per run of one statement, parsed alone or rewritten (parsed and written).
double Measure(const Simba::SQLEngine::PSParserLimits& in_limits, const std::string& in_statement, bool in_generate,
               double in_seconds)
{
    // Converted once, outside the timed loop, so the parse path times parsing and not the UTF-8
    // conversion. The rewrite path takes the UTF-8 text as it is.
    const simba_wstring in_wide = simba_wstring::FromUTF8(in_statement);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(in_seconds));
    std::size_t runs = 0;
    // Sums a size from each result so every call has a used outcome.
    std::size_t sink = 0;
    do {
        for (int i = 0; i < 16; ++i) {
            if (in_generate) {
                // Called with a null first argument and the limits; only the length of its output
                // is kept.
                sink += Simba::RurevEduve::RewriteStatement(nullptr, in_limits, in_statement).size();
            } else {
                // unique_ptr frees the root on each run, so freeing the tree is part of the timed
                // cost.
                std::unique_ptr<PSRootParseNode> root(Simba::SQLEngine::ParseSqlStatement(in_limits, in_wide));
                sink += root->GetNodeList().size();
            }
        }
        runs += 16;
    } while (Clock::now() < until);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Reading sink here ties the loop's work to a visible effect, so the optimizer cannot discard
    // it. The print itself almost never happens.
    if (sink == 1) { std::puts(""); }
    // Average over all runs: 0.04 s over 8,000 runs gives 5 us.
    return elapsed * 1e6 / static_cast<double>(runs);
}

// Takes a copy so sorting does not reorder the caller's per-statement list. An even count averages
// the two middle values, so {3, 1, 4, 2} gives 2.5.
double Median(std::vector<double> in_values)
{
    std::sort(in_values.begin(), in_values.end());
    const std::size_t n = in_values.size();
    return n % 2 == 1 ? in_values[n / 2] : (in_values[n / 2 - 1] + in_values[n / 2]) / 2;
}

// in_runs rewrites or parses of one statement.
inline std::size_t RunStatement(const Simba::SQLEngine::PSParserLimits& in_limits, const std::string& in_statement,
                                const simba_wstring& in_wide, const std::string& in_mode, int in_runs)
{
    std::size_t sink = 0;
    for (int i = 0; i < in_runs; ++i) {
        if (in_mode == "rewrite") {
            sink += Simba::RurevEduve::RewriteStatement(nullptr, in_limits, in_statement).size();
        } else if (in_mode == "parse") {
            std::unique_ptr<PSRootParseNode> root(Simba::SQLEngine::ParseSqlStatement(in_limits, in_wide));
            sink += root->GetNodeList().size();
#if defined(ZV_HAVE_PG_QUERY)
        } else if (in_mode == "pg") {
            sink += PgRawParseOnce(in_statement) ? 1 : 0;
#endif
        }
    }
    return sink;
}

// The measured runs of --one, a function of its own for a profiler's filter.
__attribute__((noinline)) std::size_t RunMeasured(const Simba::SQLEngine::PSParserLimits& in_limits,
                                                  const std::string& in_statement, const simba_wstring& in_wide,
                                                  const std::string& in_mode, int in_runs)
{
    return RunStatement(in_limits, in_statement, in_wide, in_mode, in_runs);
}

// argv[2] names the statement, argv[3] the mode and argv[4] the runs (10 by default). It returns 2
// for a short command line, an unknown name or a typical index past the end; the mode is not
// checked here.
int RunOne(const Simba::SQLEngine::PSParserLimits& in_limits, int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: zv_bench_parse --one in|or|in10k|select1|typicalN parse|rewrite|pg [runs]\n");
        return 2;
    }
    const std::string name = argv[2];
    const std::string mode = argv[3];
    const int runs = argc > 4 ? std::atoi(argv[4]) : 10;
    const std::vector<std::string> longOnes = LongStatements();
    const std::vector<std::string> typical = TypicalStatements();
    std::string statement;
    if (name == "in") {
        statement = longOnes[0];
    } else if (name == "or") {
        statement = longOnes[1];
    } else if (name == "in10k") {
        statement = longOnes[2];
    } else if (name == "select1") {
        statement = "SELECT 1";
    } else if (name.compare(0, 7, "typical") == 0 && name.size() > 7) {
        const std::size_t index = static_cast<std::size_t>(std::atoi(name.c_str() + 7));
        if (index >= typical.size()) { return 2; }
        statement = typical[index];
    } else {
        return 2;
    }
    const simba_wstring wide = simba_wstring::FromUTF8(statement);
    // Two warm-up runs made outside RunMeasured, so their one-time costs fall outside both the
    // measured runs and the profiler's filter.
    RunStatement(in_limits, statement, wide, mode, 2);
    const std::size_t sink = RunMeasured(in_limits, statement, wide, mode, runs);
    // The sink is printed so the measured work has a visible result.
    std::printf("%s %s: %d runs, %zu bytes, sink %zu\n", name.c_str(), mode.c_str(), runs, statement.size(), sink);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // --one selects the single-statement mode. Otherwise argv[1], when present, is the total
    // seconds; text that is not a number gives 0, leaving each measurement its minimum of 16 runs.
    const bool one = argc > 1 && std::string(argv[1]) == "--one";
    const double total = (argc > 1 && !one) ? std::atof(argv[1]) : 2.0;
    Properties properties;
    // These are the attributes ReadParserLimits asks for through reader. at() throws
    // std::out_of_range for any id it reads that is not set here, so these ids must cover all of
    // its reads.
    properties[62].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("")));
    properties[80].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("N")));
    for (simba_int32 id : {65, 67, 77, 79, 82}) { properties[id].reset(AttributeData::MakeNewUInt32AttributeData(0)); }
    for (simba_int32 id : {69, 70, 71, 72, 73, 75, 78, 84, 85}) {
        properties[id].reset(AttributeData::MakeNewUInt16AttributeData(0));
    }
    properties[76].reset(AttributeData::MakeNewUInt16AttributeData(255));
    properties[66].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[68].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[83].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[81].reset(AttributeData::MakeNewUInt16AttributeData(256));
    auto reader = [&properties](simba_int32 id) -> const AttributeData* { return properties.at(id).get(); };

    // Read once and shared by every measurement and by --one.
    const Simba::SQLEngine::PSParserLimits limits = Simba::SQLEngine::ReadParserLimits(reader, false);
    if (one) { return RunOne(limits, argc, argv); }

    const Workload typical = Load(TypicalStatements());
    const Workload longOnes = Load(LongStatements());
    // Every statement must parse and be written; a failure is a broken benchmark.
    for (const Workload* w : {&typical, &longOnes}) {
        for (std::size_t i = 0; i < w->statements.size(); ++i) {
            try {
                std::unique_ptr<PSRootParseNode> root(
                    Simba::SQLEngine::ParseSqlStatement(limits, simba_wstring::FromUTF8(w->statements[i])));
                Simba::RurevEduve::ULSql92Generator generator(true, true);
                generator.GenerateSqlStatement(root->GetRoot());
            } catch (const Simba::Support::ErrorException& e) {
                std::fprintf(stderr, "statement %zu (%zu bytes) is not rewritten: %s\n", i + 1, w->bytes[i], e.what());
                return 1;
            }
        }
    }
#if defined(ZV_HAVE_PG_QUERY)
    // PostgreSQL must accept each long statement too, so its column times successful parses only.
    for (const std::string& s : longOnes.statements) {
        if (!PgRawParseOnce(s)) {
            std::fprintf(stderr, "PostgreSQL does not parse a long statement of %zu bytes\n", s.size());
            return 1;
        }
    }
    // Timings per long statement: parse, rewrite and PostgreSQL, or only the first two without
    // libpg_query. Each typical statement always has two.
    const int measurements = 3;
#else
    const int measurements = 2;
#endif

    const std::size_t count = typical.statements.size() + longOnes.statements.size();
    // The total is split evenly over all timings. With 2 s, 20 typical statements and 3 long ones,
    // 2 / (40 + 9) gives about 0.041 s each, or 2 / (40 + 6), about 0.043 s, without PostgreSQL.
    const double each =
        total / static_cast<double>(2 * typical.statements.size() + measurements * longOnes.statements.size());
    (void)count;
    std::printf("columns: parse alone, parse + generate (the driver's rewrite)\n");
    std::vector<double> parse, both;
    // Typical statements are measured first, each parsed and then rewritten, so the long ones meet
    // the heap as the typical runs left it.
    for (const std::string& s : typical.statements) {
        parse.push_back(Measure(limits, s, false, each));
        both.push_back(Measure(limits, s, true, each));
    }
    std::size_t typicalBytes = 0;
    for (std::size_t b : typical.bytes) { typicalBytes += b; }
    double parseTotal = 0;
    double bothTotal = 0;
    // Per-statement microseconds are summed so the per-KB figure weights each statement by its
    // length: total us over total KB of the set.
    for (std::size_t i = 0; i < parse.size(); ++i) {
        parseTotal += parse[i];
        bothTotal += both[i];
    }
    const double typicalKb = static_cast<double>(typicalBytes) / 1024.0;
    // The median is used rather than the mean, so one slow statement does not shift the typical
    // figure.
    std::printf("%zu typical statements (%zu bytes), median us per statement: %8.2f %12.2f\n",
                typical.statements.size(), typicalBytes, Median(parse), Median(both));
    std::printf("%zu typical statements (%zu bytes), us per KB:              %8.2f %12.2f\n", typical.statements.size(),
                typicalBytes, parseTotal / typicalKb, bothTotal / typicalKb);
#if defined(ZV_HAVE_PG_QUERY)
    std::printf("long statements, us per KB: parse alone, parse + generate, PostgreSQL raw parse (libpg_query), "
                "ratio of parse + generate to PostgreSQL\n");
#else
    std::printf("long statements (PostgreSQL's parser not built in: libpg-query-dev missing)\n");
#endif
    // Must follow the order of LongStatements.
    const char* names[] = {"1,000-term IN list", "500-term OR chain", "10,000-term IN list"};
    for (std::size_t i = 0; i < longOnes.statements.size(); ++i) {
        // KB are 1,024 bytes, so a 5,120-byte statement taking 100 us gives 20 us per KB.
        const double kb = static_cast<double>(longOnes.bytes[i]) / 1024.0;
        const double p = Measure(limits, longOnes.statements[i], false, each);
        const double g = Measure(limits, longOnes.statements[i], true, each);
        std::printf("%s (%zu bytes), us per statement: %10.1f %12.1f\n", names[i], longOnes.bytes[i], p, g);
#if defined(ZV_HAVE_PG_QUERY)
        // PostgreSQL is timed after the driver's two timings of the same statement, with the same
        // share of time.
        const double pg = MeasurePostgres(longOnes.statements[i], each);
        // The last column is rewrite time over PostgreSQL's time, so 2.00 means the rewrite takes
        // twice as long.
        std::printf("%s (%zu bytes), us per KB:        %10.2f %12.2f %12.2f %8.2f\n", names[i], longOnes.bytes[i],
                    p / kb, g / kb, pg / kb, g / pg);
#else
        std::printf("%s (%zu bytes), us per KB:        %10.2f %12.2f\n", names[i], longOnes.bytes[i], p / kb, g / kb);
#endif
    }
    return 0;
}
