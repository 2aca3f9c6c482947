// Parse benchmark: 50 BI-style statements (joins, ODBC escapes, CASE, long IN
// lists) parsed repeatedly; prints statements per second and microseconds per
// kilobyte of SQL.
//
// Run:  build/bench/parse/zv_bench_parse [seconds]     (default 3 seconds)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/ParseSqlStatement.h"

using Simba::Support::AttributeData;
using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;

namespace {

std::string InList(int in_count, int in_start)
{
    std::string list;
    for (int i = 0; i < in_count; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(in_start + i * 7);
    }
    return list;
}

std::vector<std::string> Statements()
{
    const char* tables[] = {"sales", "orders"};
    std::vector<std::string> out;
    for (int v = 0; v < 2; ++v) {
        const std::string t = tables[v];
        const std::string n = std::to_string(v + 1);
        out.push_back("SELECT c.region, p.category, SUM(f.amount) AS total, COUNT(*) AS cnt FROM dw." + t +
                      " f INNER JOIN dw.customer c ON f.customer_id = c.id INNER JOIN dw.product p ON f.product_id = "
                      "p.id WHERE f.sale_date >= {d '2023-01-01'} AND f.sale_date < {d '2024-01-01'} GROUP BY "
                      "c.region, p.category ORDER BY total DESC LIMIT 100");
        out.push_back("SELECT TOP 50 \"Customer Name\", [Order Id], `ship mode` FROM " + t +
                      " WHERE status IN ('open', 'shipped', 'returned') ORDER BY 1");
        out.push_back("SELECT region, CASE WHEN amount > 1000 THEN 'large' WHEN amount > 100 THEN 'medium' ELSE "
                      "'small' END AS bucket, AVG(amount) FROM " + t + " GROUP BY region, CASE WHEN amount > 1000 "
                      "THEN 'large' WHEN amount > 100 THEN 'medium' ELSE 'small' END");
        out.push_back("SELECT id, name FROM " + t + " WHERE id IN (" + InList(500, v) + ")");
        out.push_back("SELECT * FROM " + t + " WHERE code IN (" + InList(2000, 10 + v) + ") AND active = 1");
        out.push_back("SELECT {fn CONCAT(first_name, {fn CONCAT(' ', last_name)})} AS full_name, {fn UCASE(city)}, "
                      "{fn YEAR(created)} FROM customers WHERE {fn LENGTH(email)} > " + n);
        out.push_back("SELECT o.id, o.total FROM {oj " + t + " o LEFT OUTER JOIN returns r ON o.id = r.order_id} "
                      "WHERE r.order_id IS NULL");
        out.push_back("SELECT a.k, b.v, c.w FROM a" + n + " a LEFT JOIN b" + n + " b ON a.k = b.k RIGHT OUTER JOIN c" +
                      n + " c ON b.k = c.k FULL JOIN d ON d.k = c.k WHERE a.x BETWEEN 1 AND 10");
        out.push_back("SELECT month, SUM(amount) FROM (SELECT EXTRACT(MONTH FROM sale_date) AS month, amount FROM " + t +
                      " WHERE sale_date > {ts '2023-06-01 00:00:00'}) s GROUP BY month HAVING SUM(amount) > 10000");
        out.push_back("SELECT product_id FROM " + t + " WHERE amount > ALL (SELECT AVG(amount) FROM " + t +
                      " GROUP BY region) OR EXISTS (SELECT 1 FROM promo WHERE promo.pid = product_id)");
        out.push_back("SELECT CAST(amount AS SQL_DECIMAL(18, 2)), CONVERT(qty, SQL_INTEGER), COALESCE(discount, 0), "
                      "NULLIF(tax, 0) FROM " + t);
        out.push_back("SELECT TIMESTAMPADD(SQL_TSI_DAY, 7, order_date), TIMESTAMPDIFF(SQL_TSI_MONTH, order_date, "
                      "ship_date) FROM " + t + " WHERE ship_date IS NOT NULL");
        out.push_back("SELECT name FROM " + t + " WHERE name LIKE 'A%' ESCAPE '\\' AND name NOT LIKE '%test%' "
                      "UNION SELECT name FROM archive WHERE year = 2022");
        out.push_back("SELECT region, COUNT(DISTINCT customer_id) FROM " + t +
                      " WHERE region <> 'none' AND (channel = 'web' OR channel = 'store' OR channel = 'phone') "
                      "GROUP BY region ORDER BY 2 DESC");
        out.push_back("SELECT * FROM " + t + " s CROSS JOIN calendar c CROSS JOIN regions r WHERE s.day = c.day "
                      "AND s.region = r.id");
        out.push_back("SELECT a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t2, u, v, w, x, y, z FROM "
                      "wide_" + t + " WHERE a > ? AND b < ?");
        out.push_back("SELECT INTERVAL '3' DAY, INTERVAL -'1:30' HOUR TO MINUTE, CURRENT_DATE, CURRENT_TIMESTAMP "
                      "FROM dual" + n);
        out.push_back("SELECT d.name, SUM(CASE s.kind WHEN 1 THEN s.amount ELSE 0 END) AS k1, SUM(CASE s.kind WHEN 2 "
                      "THEN s.amount ELSE 0 END) AS k2 FROM " + t + " s JOIN dept d ON s.dept = d.id GROUP BY d.name");
        out.push_back("SELECT x FROM t" + n + " WHERE x IN (SELECT y FROM u WHERE y IN (SELECT z FROM v WHERE z > 0))");
        out.push_back("{call reports.refresh_" + t + "(?, 'full', 3)}");
        out.push_back("SELECT a.id FROM " + t + " a WHERE a.status = 'x' -- trailing comment\n AND /* inline */ a.flag = 1");
        out.push_back("SELECT cat.sch." + t + ".col1, sch." + t + ".col2, " + t + ".col3 FROM cat.sch." + t);
        out.push_back("SELECT MAX(amount) - MIN(amount), STDDEV(amount), VAR_POP(amount), SUM(amount) / COUNT(*) "
                      "FROM " + t + " WHERE amount IS NOT NULL");
        out.push_back("SELECT region FROM " + t + " WHERE day IN (" + InList(200, 20240101) +
                      ") AND store IN (" + InList(100, 1) + ")");
        out.push_back("SELECT r.name, x.total FROM regions r, (SELECT region_id, SUM(amount) total FROM " + t +
                      " GROUP BY region_id) x WHERE r.id = x.region_id ORDER BY x.total DESC, r.name ASC");
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::map<simba_int32, std::unique_ptr<AttributeData>> properties;
    properties[62].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("")));
    properties[80].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("N")));
    for (simba_int32 id : {65, 67, 77, 79, 82}) {
        properties[id].reset(AttributeData::MakeNewUInt32AttributeData(0));
    }
    for (simba_int32 id : {66, 68, 69, 70, 71, 72, 73, 75, 76, 78, 81, 83, 84, 85}) {
        properties[id].reset(AttributeData::MakeNewUInt16AttributeData(0));
    }
    properties[76].reset(AttributeData::MakeNewUInt16AttributeData(255));
    properties[66].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[68].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[83].reset(AttributeData::MakeNewUInt16AttributeData(128));
    properties[81].reset(AttributeData::MakeNewUInt16AttributeData(256));
    auto reader = [&properties](simba_int32 id) -> const AttributeData* { return properties.at(id).get(); };

    const std::vector<std::string> sql = Statements();
    std::vector<simba_wstring> statements;
    size_t bytes = 0;
    for (const std::string& s : sql) {
        statements.emplace_back(s);
        bytes += s.size();
    }
    // Every statement must parse; a failure is a broken benchmark.
    for (size_t i = 0; i < statements.size(); ++i) {
        try {
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> root(
                Simba::SQLEngine::ParseSqlStatement(reader, statements[i], false));
        } catch (const Simba::Support::ErrorException& e) {
            std::fprintf(stderr, "statement %zu does not parse: %s\n", i + 1, e.what());
            return 1;
        }
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    size_t parsed = 0;
    size_t parsedBytes = 0;
    do {
        for (const simba_wstring& statement : statements) {
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> root(
                Simba::SQLEngine::ParseSqlStatement(reader, statement, false));
        }
        parsed += statements.size();
        parsedBytes += bytes;
    } while (Clock::now() < until);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("statements: %zu (%zu bytes of SQL), parsed %zu in %.2f s\n", statements.size(), bytes, parsed, elapsed);
    std::printf("statements per second: %.0f\n", parsed / elapsed);
    std::printf("microseconds per kilobyte of SQL: %.1f\n", elapsed * 1e6 / (parsedBytes / 1024.0));
    return 0;
}
