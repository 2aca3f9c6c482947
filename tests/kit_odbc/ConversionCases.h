// Cells of every storage kind against every C type class, with the buffer
// sizes that matter: each case's result (return code, state, lengths and the
// bytes written, piece by piece for SQLGetData) is compared with a recorded
// table, one line per case (tests/kit_odbc/ConversionTable.txt).
#pragma once

#include "Kit/Support/SqlData.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <istream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace ConversionCases {

using Simba::Support::SqlData;

struct Cell {
    std::string label;
    SqlData data;
};

inline std::vector<Cell> Cells()
{
    std::vector<Cell> out;
    auto add = [&](const std::string& label, SqlData d) { out.push_back(Cell{label, d}); };
    // A cell of an SQL type holding the value its setter writes.
    auto cell = [&](const char* l, Simba::Support::simba_int16 type, auto set) {
        SqlData d(type);
        set(d);
        add(l, d);
    };
    auto i64 = [&](const char* l, int64_t v) { cell(l, SQL_BIGINT, [v](SqlData& d) { d.SetInt64(v); }); };
    auto i32 = [&](const char* l, int32_t v) { cell(l, SQL_INTEGER, [v](SqlData& d) { d.SetInt32(v); }); };
    auto i16 = [&](const char* l, int16_t v) { cell(l, SQL_SMALLINT, [v](SqlData& d) { d.SetInt16(v); }); };
    auto f32 = [&](const char* l, float v) { cell(l, SQL_REAL, [v](SqlData& d) { d.SetFloat(v); }); };
    auto f64 = [&](const char* l, double v) { cell(l, SQL_DOUBLE, [v](SqlData& d) { d.SetDouble(v); }); };
    auto txt = [&](const char* l, const std::string& v) { cell(l, SQL_VARCHAR, [&](SqlData& d) { d.SetChars(v); }); };
    auto wtx = [&](const char* l, const std::u16string& v) {
        cell(l, SQL_WVARCHAR, [&](SqlData& d) { d.SetWChars(v); });
    };
    auto ts = [&](const char* l, int y, int mo, int da, int h, int mi, int s, unsigned f) {
        SqlData d(SQL_TIMESTAMP);
        Simba::Support::TDWTimestamp t;
        t.Year = static_cast<int16_t>(y);
        t.Month = static_cast<uint16_t>(mo);
        t.Day = static_cast<uint16_t>(da);
        t.Hour = static_cast<uint16_t>(h);
        t.Minute = static_cast<uint16_t>(mi);
        t.Second = static_cast<uint16_t>(s);
        t.Fraction = f;
        d.SetTimestamp(t);
        add(l, d);
    };
    i64("bigint_0", 0);
    i64("bigint_neg", -1);
    i64("bigint_max", INT64_MAX);
    i64("bigint_min", INT64_MIN);
    i64("bigint_mid", 1234567890123);
    {
        SqlData d(SQL_BIGINT, true);
        d.SetUInt64(UINT64_MAX);
        add("ubigint_max", d);
    }
    i32("int_42", 42);
    i32("int_min", INT32_MIN);
    i32("int_300", 300);
    i16("small_neg", -7);
    i16("small_max", 32767);
    f32("real_1_5", 1.5f);
    f32("real_big", 3.4e38f);
    f32("real_0_1", 0.1f);
    f64("double_quarter", 0.25);
    f64("double_1e300", 1e300);
    f64("double_neg_max", -std::numeric_limits<double>::max());
    f64("double_frac", 123456.789);
    f64("double_0_1", 0.1);
    f64("double_2_5", 2.5);
    f64("double_nan", std::nan(""));
    f64("double_inf", std::numeric_limits<double>::infinity());
    f64("double_subnormal", 1e-310);
    txt("text_empty", "");
    txt("text_abc", "abc");
    txt("text_12", "12");
    txt("text_spaced", " -12.50 ");
    txt("text_exp", "1e3");
    txt("text_ts", "2020-02-29 12:34:56.789");
    txt("text_time", "12:30:00");
    txt("text_date", "2021-03-04");
    txt("text_bad_date", "2021-13-01");
    txt("text_huge", "99999999999999999999");
    txt("text_half", "0.5");
    txt("text_one", "1");
    txt("text_mixed", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80!");
    txt("text_long", std::string(70, 'x') + "\xe2\x82\xac");
    txt("text_bad_utf8", "a\xff"
                         "b");
    wtx("wtext_mixed", u"h\u00e9llo \U0001F600");
    wtx("wtext_42", u"42");
    ts("ts_frac", 2020, 2, 29, 12, 34, 56, 789000000);
    ts("ts_epoch", 1970, 1, 1, 0, 0, 0, 0);
    ts("ts_max", 9999, 12, 31, 23, 59, 59, 999999999);
    ts("ts_10000", 10000, 1, 1, 0, 0, 0, 0);
    f64("double_third", 1.0 / 3);
    f32("real_third", 1.0f / 3);
    txt("text_u64_exact", "10000000000000000001");
    txt("text_exact_frac", "123.0000000000000000001");
    {
        SqlData d(SQL_VARBINARY);
        d.SetChars(std::string("\x00\x01\xab", 3));
        add("binary_3", d);
    }
    // The kit's other storage forms, which this driver's results do not use.
    {
        SqlData d(SQL_TINYINT);
        d.SetInt8(-5);
        add("tinyint_neg", d);
    }
    {
        SqlData d(SQL_TINYINT, true);
        d.SetUInt8(200);
        add("utinyint_200", d);
    }
    {
        SqlData d(SQL_BIT);
        d.SetInt8(1);
        add("bit_1", d);
    }
    {
        SqlData d(SQL_SMALLINT, true);
        d.SetUInt16(65535);
        add("usmall_max", d);
    }
    {
        SqlData d(SQL_INTEGER, true);
        d.SetUInt32(4000000000u);
        add("uint_4e9", d);
    }
    {
        SqlData d(SQL_INTEGER);
        d.SetInt64(5000000000LL);
        add("int_written_wide", d);
    }
    {
        SqlData d(SQL_FLOAT);
        d.SetDouble(-2.5);
        add("float_neg", d);
    }
    {
        SqlData d(SQL_CHAR);
        d.SetChars("char text");
        add("char_text", d);
    }
    {
        SqlData d(SQL_LONGVARCHAR);
        d.SetChars(std::string(300, 'y'));
        add("longvarchar_300", d);
    }
    {
        SqlData d(SQL_NUMERIC);
        d.SetChars("-123.4500");
        add("numeric_text", d);
    }
    {
        SqlData d(SQL_WCHAR);
        d.SetWChars(u"\u00e9");
        add("wchar_e", d);
    }
    {
        SqlData d(SQL_TYPE_DATE);
        d.SetDate(Simba::Support::TDWDate(2021, 3, 4));
        add("date_2021", d);
    }
    {
        SqlData d(SQL_TYPE_TIME);
        d.SetTime(Simba::Support::TDWTime(13, 14, 15, 500));
        add("time_frac", d);
    }
    {
        SqlData d(SQL_BINARY);
        d.SetChars(std::string("\xff\x00", 2));
        add("binary_2", d);
    }
    {
        SqlData d(SQL_GUID);
        d.SetChars(std::string("0123456789abcdef"));
        add("guid", d);
    }
    {
        SqlData d(SQL_INTEGER);
        d.SetNull(true);
        add("null_int", d);
    }
    {
        SqlData d(SQL_VARCHAR);
        d.SetNull(true);
        add("null_text", d);
    }
    {
        SqlData d(SQL_VARCHAR);
        add("unwritten_text", d);
    }
    return out;
}

struct Target {
    const char* label;
    SQLSMALLINT cType;
    std::vector<SQLLEN> sizes;  // buffer sizes tried
    SQLSMALLINT precision = 38;
    SQLSMALLINT scale = 0;
};

inline std::vector<Target> Targets()
{
    return {
        {"char", SQL_C_CHAR, {0, 1, 4, 8, 200}},
        {"wchar", SQL_C_WCHAR, {0, 2, 7, 16, 400}},
        {"stinyint", SQL_C_STINYINT, {1}},
        {"utinyint", SQL_C_UTINYINT, {1}},
        {"sshort", SQL_C_SSHORT, {2}},
        {"ushort", SQL_C_USHORT, {2}},
        {"slong", SQL_C_SLONG, {4}},
        {"ulong", SQL_C_ULONG, {4}},
        {"sbigint", SQL_C_SBIGINT, {8}},
        {"ubigint", SQL_C_UBIGINT, {8}},
        {"bit", SQL_C_BIT, {1}},
        {"float", SQL_C_FLOAT, {4}},
        {"double", SQL_C_DOUBLE, {8}},
        {"numeric_38_2", SQL_C_NUMERIC, {static_cast<SQLLEN>(sizeof(SQL_NUMERIC_STRUCT))}, 38, 2},
        {"numeric_5_0", SQL_C_NUMERIC, {static_cast<SQLLEN>(sizeof(SQL_NUMERIC_STRUCT))}, 5, 0},
        {"date", SQL_C_TYPE_DATE, {static_cast<SQLLEN>(sizeof(SQL_DATE_STRUCT))}},
        {"time", SQL_C_TYPE_TIME, {static_cast<SQLLEN>(sizeof(SQL_TIME_STRUCT))}},
        {"timestamp", SQL_C_TYPE_TIMESTAMP, {static_cast<SQLLEN>(sizeof(SQL_TIMESTAMP_STRUCT))}},
        {"binary", SQL_C_BINARY, {0, 2, 64}},
        {"default", SQL_C_DEFAULT, {64}},
        {"unknown", 9999, {8}},
    };
}

inline uint64_t Fnv1a(const std::string& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::string HexOf(uint64_t v, int digits)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return std::string(buf, static_cast<size_t>(digits));
}

// One call's result: return code, state, indicator, then the buffer's bytes
// in hex with the untouched 0xEE bytes at its end counted ("~N") and a long
// run of bytes shortened to its start and hash.
inline std::string Outcome(SQLRETURN rc, const char* state, SQLLEN ind, const void* buf, size_t n)
{
    static const char* digits = "0123456789abcdef";
    char head[64];
    std::snprintf(head, sizeof head, "%d/%s/%lld/", static_cast<int>(rc), state ? state : "-",
                  static_cast<long long>(ind));
    const unsigned char* b = static_cast<const unsigned char*>(buf);
    size_t used = n;
    while (used > 0 && b[used - 1] == 0xEE) --used;
    std::string hex;
    for (size_t k = 0; k < used; ++k) {
        hex.push_back(digits[b[k] >> 4]);
        hex.push_back(digits[b[k] & 15]);
    }
    if (hex.size() > 48) hex = hex.substr(0, 16) + "#" + HexOf(Fnv1a(hex), 16);
    std::string out = head + hex;
    if (used < n) out += "~" + std::to_string(n - used);
    return out;
}

// The local date now, as a timestamp's first six bytes.
inline std::string TodayBytes()
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const SQLSMALLINT y = static_cast<SQLSMALLINT>(local.tm_year + 1900);
    const SQLUSMALLINT m = static_cast<SQLUSMALLINT>(local.tm_mon + 1), d = static_cast<SQLUSMALLINT>(local.tm_mday);
    std::string out(6, '\0');
    std::memcpy(&out[0], &y, 2);
    std::memcpy(&out[2], &m, 2);
    std::memcpy(&out[4], &d, 2);
    return out;
}

// What one conversion call returned: its code and SQLSTATE (null for none).
struct CallResult {
    SQLRETURN rc;
    const char* state;
};

// The outcome lines of the cell `label` into tg, one per buffer size and
// way: bound (one call) and SQLGetData (calls until SQL_NO_DATA or an
// error, at most six). call(size, getdata, first, buf, ind) converts the
// value once into buf (null for size 0) and ind, first for the first call
// of a value. A time alone into a timestamp takes today's date: checked
// here (today false when it is not), recorded as zeros.
template<class Call>
std::vector<std::string> OutcomeLinesOf(const std::string& label, const Target& tg, Call call, bool& today)
{
    std::vector<std::string> lines;
    today = true;
    for (SQLLEN size : tg.sizes)
        for (int mode = 0; mode < 2; ++mode) {
            std::string line =
                label + " " + tg.label + " " + std::to_string(size) + (mode ? " getdata" : " bound") + " =";
            for (int k = 0; k < (mode ? 6 : 1); ++k) {
                std::vector<unsigned char> buf(static_cast<size_t>(size) + 1, 0xEE);
                SQLLEN ind = -999;
                const std::string before = TodayBytes();
                const CallResult r = call(size, mode == 1, k == 0, size ? buf.data() : nullptr, &ind);
                if (label == "text_time" && tg.cType == SQL_C_TYPE_TIMESTAMP && r.rc == SQL_SUCCESS) {
                    const std::string got(reinterpret_cast<const char*>(buf.data()), 6);
                    today = today && (got == before || got == TodayBytes());
                    std::fill(buf.begin(), buf.begin() + 6, 0);
                }
                line += " " + Outcome(r.rc, r.state, ind, buf.data(), buf.size());
                if (r.rc == SQL_NO_DATA || r.rc == SQL_ERROR) break;
            }
            lines.push_back(line);
        }
    return lines;
}

// The head of the recorded table (tests/kit_odbc/ConversionTable.txt).
inline constexpr const char* kTableHead =
    "# The conversions of every cell (ConversionCases::Cells()) into every C type (Targets()): one line per\n"
    "# cell, C type, buffer size and way, bound (one call) or SQLGetData (calls until SQL_NO_DATA or an\n"
    "# error, at most six). Each call is return code/SQLSTATE/indicator/the buffer's bytes in hex, the\n"
    "# untouched bytes at its end counted (~N), a long run of bytes shortened to its start and hash (#).\n"
    "# ZV_PRINT_CONVERSION_TABLE=1 kit_odbc_conversion_test rewrites this file from the code under test.\n";

// Splits an outcome line into its case ("label target size way") and the
// outcome of its calls; false when the line has no " = ".
inline bool SplitOutcomeLine(const std::string& line, std::string& key, std::string& outcome)
{
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) return false;
    key = line.substr(0, eq);
    outcome = line.substr(eq + 3);
    return true;
}

// The recorded outcomes by case, from the table's text (comment lines start with #).
template<class Stream> std::map<std::string, std::string> RecordedOutcomes(Stream& in)
{
    std::map<std::string, std::string> out;
    std::string line, key, outcome;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#' && SplitOutcomeLine(line, key, outcome)) out[key] = outcome;
    return out;
}

}  // namespace ConversionCases
