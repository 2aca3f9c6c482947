#include "testserver/SqlBackend.h"

#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

namespace zvtest {

using ZelvarDataMessage::ColumnType;
using ZelvarDataMessage::Respond;

namespace {

constexpr long long kMicrosPerDay = 86400000000LL;
constexpr long long kJulianEpochDay = 2440588;  // 1970-01-01

struct Cell {
    enum Kind { Null, Int, Dbl, Str } kind = Null;
    long long i = 0;
    double d = 0;
    std::string s;
    static Cell null() { return Cell{}; }
    static Cell of(long long v)
    {
        Cell c;
        c.kind = Int;
        c.i = v;
        return c;
    }
    static Cell of(const std::string& v)
    {
        Cell c;
        c.kind = Str;
        c.s = v;
        return c;
    }
};

struct ColDesc {
    std::string name;
    ColumnType type;
    std::string table;
    std::string schema;
};

std::string upper(std::string s)
{
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool startsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
            return false;
    return true;
}

// The wire type for a declared SQLite column type, false when nothing is declared.
bool wireTypeFromDecl(const char* decl, ColumnType& out)
{
    if (!decl || !*decl) return false;
    std::string d = upper(decl);
    auto paren = d.find('(');
    if (paren != std::string::npos) d = d.substr(0, paren);
    d = trim(d);
    if (d.rfind("WIRE_", 0) == 0) {
        ColumnType t;
        if (ZelvarDataMessage::ColumnType_Parse(d.substr(5), &t)) {
            out = t;
            return true;
        }
    }
    auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
    if (has("BIGINT") || d == "INT8" || d == "LONG")
        out = ZelvarDataMessage::BIGINT;
    else if (has("SMALLINT") || has("TINYINT") || d == "INT2")
        out = ZelvarDataMessage::SMALLINT;
    else if (has("INT"))
        out = ZelvarDataMessage::INTEGER;
    else if (d == "REAL" || d == "FLOAT4")
        out = ZelvarDataMessage::REAL;
    else if (has("DOUBLE") || has("FLOAT") || has("NUMERIC") || has("DECIMAL") || has("NUMBER"))
        out = ZelvarDataMessage::DOUBLE;
    else if (has("TIMESTAMP") || has("DATETIME") || d == "DATE")
        out = ZelvarDataMessage::TIMESTAMP;
    else if (d == "CHAR" || d == "NCHAR" || d == "CHARACTER")
        out = ZelvarDataMessage::CHAR;
    else
        out = ZelvarDataMessage::VARCHAR;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool encodeEpoch(long long days, long long microsOfDay, TimestampEncoding enc, long long& out)
{
    if (enc == TimestampEncoding::Julian) {
        out = (days + kJulianEpochDay) * kMicrosPerDay + microsOfDay;
        return true;
    }
    long long seconds = days * 86400 + microsOfDay / 1000000;
    if (seconds < 0 || seconds > 0xFFFFFFFFLL) return false;
    out = static_cast<long long>((static_cast<unsigned long long>(seconds) << 32) |
                                 static_cast<unsigned long long>(microsOfDay % 1000000));
    return true;
}

long long asInt(const Cell& c)
{
    switch (c.kind) {
    case Cell::Int: return c.i;
    case Cell::Dbl: return static_cast<long long>(c.d);
    case Cell::Str: return std::strtoll(c.s.c_str(), nullptr, 10);
    default: return 0;
    }
}

double asDouble(const Cell& c)
{
    switch (c.kind) {
    case Cell::Int: return static_cast<double>(c.i);
    case Cell::Dbl: return c.d;
    case Cell::Str: return std::strtod(c.s.c_str(), nullptr);
    default: return 0;
    }
}

std::string asString(const Cell& c)
{
    switch (c.kind) {
    case Cell::Int: return std::to_string(c.i);
    case Cell::Dbl: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", c.d);
        return buf;
    }
    case Cell::Str: return c.s;
    default: return "";
    }
}

long long asTimestamp(const Cell& c, TimestampEncoding enc)
{
    long long out = 0;
    bool ok = false;
    if (c.kind == Cell::Int) {
        long long days = c.i >= 0 ? c.i / 86400 : -((-c.i + 86399) / 86400);
        ok = encodeEpoch(days, (c.i - days * 86400) * 1000000, enc, out);
    } else if (c.kind == Cell::Dbl) {
        // A Julian day number with fraction, as SQLite's julianday() gives it.
        long long micros = static_cast<long long>(c.d * 86400000000.0 + 0.5) - 43200000000LL;
        long long days = micros / kMicrosPerDay - kJulianEpochDay;
        ok = encodeEpoch(days, micros % kMicrosPerDay, enc, out);
    } else {
        ok = encodeTimestampText(c.s, enc, out);
    }
    if (!ok) throw std::runtime_error("Cannot encode timestamp value '" + asString(c) + "'");
    return out;
}

// Encodes rows into row-set frames and hands each frame on once it is full
// (rowsPerFrame rows, or the row that takes its cells to frameBytes bytes)
// and the next row shows it is not the last; the metadata frame goes with the
// first row set, so a failure within it still answers a failure frame alone.
class FrameBuilder {
public:
    using Out = std::function<bool(std::string&&, bool)>;

    FrameBuilder(std::vector<ColDesc> cols, int rowsPerFrame, size_t frameBytes, TimestampEncoding ts, Out out)
        : cols_(std::move(cols)), rowsPerFrame_(rowsPerFrame), frameBytes_(frameBytes), ts_(ts), out_(std::move(out))
    {
        Respond meta;
        meta.set_type(Respond::RESULT_METADATA);
        meta.set_serialno(1);
        meta.set_status(Respond::SUCCESS);
        auto* md = meta.mutable_metadata();
        for (const auto& c : cols_) {
            auto* cm = md->add_columnmetadata();
            cm->set_label(c.name);
            cm->set_name(c.name);
            cm->set_type(c.type);
            cm->set_tablename(c.table);
            cm->set_schemaname(c.schema);
        }
        pending_.push_back(meta.SerializeAsString());
        startFrame();
    }

    // False when the client is gone.
    bool addRow(const std::vector<Cell>& row)
    {
        if (rowsInFrame_ == rowsPerFrame_ || (rowsInFrame_ > 0 && bytesInFrame_ >= frameBytes_)) {
            pending_.push_back(current_.SerializeAsString());
            if (!sendPending(false)) return false;
            startFrame();
        }
        auto* rows = current_.mutable_rows();
        for (size_t k = 0; k < cols_.size(); ++k) {
            const Cell& cell = k < row.size() ? row[k] : nullCell_;
            auto* col = rows->mutable_column(static_cast<int>(k));
            bool isNull = cell.kind == Cell::Null;
            col->add_isnull(isNull);
            bytesInFrame_ += 9;
            switch (cols_[k].type) {
            case ZelvarDataMessage::BIGINT: col->add_value64(isNull ? 0 : asInt(cell)); break;
            case ZelvarDataMessage::INTEGER:
            case ZelvarDataMessage::SMALLINT: col->add_value32(isNull ? 0 : static_cast<int32_t>(asInt(cell))); break;
            case ZelvarDataMessage::REAL: col->add_valuefloat(isNull ? 0.f : static_cast<float>(asDouble(cell))); break;
            case ZelvarDataMessage::DOUBLE: col->add_valuedouble(isNull ? 0.0 : asDouble(cell)); break;
            case ZelvarDataMessage::TIMESTAMP: col->add_value64(isNull ? 0 : asTimestamp(cell, ts_)); break;
            default: {
                // A cleared element of the reused frame keeps its buffer.
                std::string* v = col->add_valuestring();
                if (isNull)
                    v->clear();
                else if (cell.kind == Cell::Str)
                    v->assign(cell.s);
                else
                    *v = asString(cell);
                bytesInFrame_ += v->size();
                break;
            }
            }
        }
        rows->set_size(++rowsInFrame_);
        return true;
    }

    // Sends the rest, the last frame flagged (an empty result: one frame of size 0).
    void finish()
    {
        pending_.push_back(current_.SerializeAsString());
        sendPending(true);
    }

    // Ends the reply with a failure frame; frames not yet sent are dropped.
    void fail(const std::string& text)
    {
        pending_.clear();
        out_(statusFrame(Respond::FAILURE, &text), true);
    }

private:
    bool sendPending(bool lastBatch)
    {
        bool ok = true;
        for (size_t k = 0; ok && k < pending_.size(); ++k)
            ok = out_(std::move(pending_[k]), lastBatch && k + 1 == pending_.size());
        pending_.clear();
        return ok;
    }
    void startFrame()
    {
        current_.Clear();
        current_.set_type(Respond::RESULT);
        current_.set_serialno(++serial_);
        current_.set_status(Respond::SUCCESS);
        auto* rows = current_.mutable_rows();
        rows->set_size(0);
        for (size_t k = 0; k < cols_.size(); ++k) rows->add_column()->set_number(static_cast<int>(k));
        rowsInFrame_ = 0;
        bytesInFrame_ = 0;
    }

    std::vector<ColDesc> cols_;
    int rowsPerFrame_;
    size_t frameBytes_;
    TimestampEncoding ts_;
    Out out_;
    std::vector<std::string> pending_;
    Respond current_;
    int serial_ = 1;  // the metadata frame is 1
    int rowsInFrame_ = 0;
    size_t bytesInFrame_ = 0;  // the cells' bytes, about
    Cell nullCell_;
};

// Whether only blanks, semicolons and comments are left: the statement just
// prepared is the last of the text.
bool onlyBlankLeft(const char* p, const char* end)
{
    while (p < end) {
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// Fills c in place from column k of the current row; a text reuses the
// cell's buffer from the row before.
void cellFromStatement(sqlite3_stmt* st, int k, Cell& c)
{
    // One column call per cell; the value calls that follow take no lock.
    sqlite3_value* v = sqlite3_column_value(st, k);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.kind = Cell::Int;
        c.i = static_cast<long long>(sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT:
        c.kind = Cell::Dbl;
        c.d = sqlite3_value_double(v);
        break;
    case SQLITE_NULL: c.kind = Cell::Null; break;
    default: {
        const void* p = sqlite3_value_blob(v);
        int n = sqlite3_value_bytes(v);
        c.kind = Cell::Str;
        // A column's texts are often of one length: copied over the last one.
        if (c.s.size() == static_cast<size_t>(n) && n > 0)
            std::memcpy(&c.s[0], p, static_cast<size_t>(n));
        else
            c.s.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(n));
    }
    }
}

std::string quoteIdent(const std::string& name)
{
    std::string q = "\"";
    for (char ch : name) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

// Splits the text after a catalog command into schema and table patterns.
void splitPattern(const std::string& rest, std::string& schema, std::string& table)
{
    std::string r = trim(rest);
    schema = "*";
    table = "*";
    if (r.empty()) return;
    if (startsWithNoCase(r, "in ")) {
        schema = trim(r.substr(3));
        return;
    }
    auto dot = r.find('.');
    if (dot == std::string::npos) {
        table = r;
        return;
    }
    schema = trim(r.substr(0, dot));
    table = trim(r.substr(dot + 1));
    if (schema.empty()) schema = "*";
    if (table.empty()) table = "*";
}

struct ColumnInfo {
    std::string name;
    std::string decl;
    bool notNull;
    bool hasDefault;
    std::string dflt;
    int pk;
};

struct OdbcType {
    int dataType;
    const char* typeName;
    int size;
    int bufferLength;
    bool numeric;
    int decimalDigits;  // -1: NULL
};

OdbcType odbcTypeOf(ColumnType t)
{
    switch (t) {
    case ZelvarDataMessage::BIGINT: return {-5, "BIGINT", 19, 8, true, 0};
    case ZelvarDataMessage::INTEGER: return {4, "INTEGER", 10, 4, true, 0};
    case ZelvarDataMessage::SMALLINT: return {5, "SMALLINT", 5, 2, true, 0};
    case ZelvarDataMessage::DOUBLE: return {8, "DOUBLE", 15, 8, true, -1};
    case ZelvarDataMessage::REAL: return {7, "REAL", 7, 4, true, -1};
    case ZelvarDataMessage::TIMESTAMP: return {93, "TIMESTAMP", 29, 16, false, 6};
    default: return {12, "VARCHAR", 4096, 4096, false, -1};
    }
}

// A timestamp's fields, checked, in the wire encoding.
bool encodeFields(int y, int mo, int d, int h, int mi, int s, long long frac, TimestampEncoding enc, long long& out)
{
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    long long micros = ((h * 60LL + mi) * 60LL + s) * 1000000LL + frac;
    return encodeEpoch(days, micros, enc, out);
}

}  // namespace

bool encodeTimestampText(const std::string& textIn, TimestampEncoding enc, long long& out)
{
    // "YYYY-MM-DD HH:MM:SS" as SQLite's datetime() writes it: read in place.
    if (textIn.size() == 19 && textIn[4] == '-' && textIn[7] == '-' && textIn[10] == ' ' && textIn[13] == ':' &&
        textIn[16] == ':') {
        const char* t = textIn.data();
        // Each digit, or a value past 9 for any other byte.
        auto dg = [t](int at) { return static_cast<unsigned>(static_cast<unsigned char>(t[at])) - '0'; };
        const unsigned y0 = dg(0), y1 = dg(1), y2 = dg(2), y3 = dg(3), mo0 = dg(5), mo1 = dg(6), d0 = dg(8), d1 = dg(9),
                       h0 = dg(11), h1 = dg(12), mi0 = dg(14), mi1 = dg(15), s0 = dg(17), s1 = dg(18);
        const unsigned top = std::max({y0, y1, y2, y3, mo0, mo1, d0, d1, h0, h1, mi0, mi1, s0, s1});
        if (top <= 9) {
            const int y = static_cast<int>(((y0 * 10 + y1) * 10 + y2) * 10 + y3);
            const int mo = static_cast<int>(mo0 * 10 + mo1), d = static_cast<int>(d0 * 10 + d1);
            const int h = static_cast<int>(h0 * 10 + h1), mi = static_cast<int>(mi0 * 10 + mi1),
                      sec = static_cast<int>(s0 * 10 + s1);
            return encodeFields(y, mo, d, h, mi, sec, 0, enc, out);
        }
    }
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    std::string trimmed;
    if (!textIn.empty() && (blank(textIn.front()) || blank(textIn.back()))) trimmed = trim(textIn);
    const std::string& text = trimmed.empty() ? textIn : trimmed;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    long long frac = 0;
    int used = 0;
    auto allDigits = [&](size_t at, size_t n) {
        for (size_t k = at; k < at + n; ++k)
            if (k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[k]))) return false;
        return true;
    };
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t k = at; k < at + n; ++k) v = v * 10 + (text[k] - '0');
        return v;
    };
    // Plain "YYYY-MM-DD" without the scanner; other spellings take the scanner.
    if (allDigits(0, 4) && text.size() >= 10 && text[4] == '-' && allDigits(5, 2) && text[7] == '-' &&
        allDigits(8, 2)) {
        y = number(0, 4);
        mo = number(5, 2);
        d = number(8, 2);
        used = 10;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) {
        return false;
    }
    size_t pos = static_cast<size_t>(used);
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return false;
        ++pos;
        int n2 = 0;
        if (allDigits(pos, 2) && pos + 2 < text.size() && text[pos + 2] == ':' && allDigits(pos + 3, 2)) {
            h = number(pos, 2);
            mi = number(pos + 3, 2);
        } else if (std::sscanf(text.c_str() + pos, "%2d:%2d%n", &h, &mi, &n2) != 2 || n2 != 5) {
            return false;
        }
        pos += 5;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (pos + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])) ||
                !std::isdigit(static_cast<unsigned char>(text[pos + 1])))
                return false;
            s = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
            pos += 2;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int digits = 0;
                while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                    if (digits < 6) {
                        frac = frac * 10 + (text[pos] - '0');
                        ++digits;
                    }
                    ++pos;
                }
                if (digits == 0) return false;
                while (digits < 6) {
                    frac *= 10;
                    ++digits;
                }
            }
        }
        if (pos != text.size()) return false;
    }
    return encodeFields(y, mo, d, h, mi, s, frac, enc, out);
}

bool patternMatch(const std::string& pattern, const std::string& value)
{
    if (pattern == "*" || pattern.empty()) return true;
    // Iterative wildcard match with backtracking on the last '%'; '_' and the
    // backtracking step move by whole UTF-8 characters.
    size_t p = 0, v = 0, starP = std::string::npos, starV = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto nextChar = [&value](size_t i) {
        for (++i; i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80; ++i) {}
        return i;
    };
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starV = v;
            continue;
        }
        if (p < pattern.size()) {
            char pc = pattern[p];
            size_t step = 1;
            bool literal = false;
            if (pc == '\\' && p + 1 < pattern.size()) {
                pc = pattern[p + 1];
                step = 2;
                literal = true;
            }
            if (!literal && pc == '_') {
                p += step;
                v = nextChar(v);
                continue;
            }
            if (lower(pc) == lower(value[v])) {
                p += step;
                ++v;
                continue;
            }
        }
        if (starP == std::string::npos) return false;
        p = starP + 1;
        v = starV = nextChar(starV);
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

std::string statusFrame(Respond::Status status, const std::string* error)
{
    Respond r;
    r.set_type(Respond::STATUS);
    r.set_status(status);
    if (error) r.mutable_error()->set_errormessage(*error);
    return r.SerializeAsString();
}

SqlBackend::SqlBackend(const std::string& path, int rowsPerFrame, size_t frameBytes, TimestampEncoding ts,
                       const std::string& catalogName)
    : rowsPerFrame_(rowsPerFrame), frameBytes_(frameBytes), ts_(ts), catalog_(catalogName)
{
    // mutex_ serialises every use of the connection: SQLite's own mutex is not needed.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Pages read through a mapping rather than copied by a read call each.
    sqlite3_exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
}

SqlBackend::~SqlBackend()
{
    if (db_) sqlite3_close(db_);
}

bool SqlBackend::runScript(const std::string& sql, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "unknown error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

void SqlBackend::execute(const std::string& sqlIn, const FrameSink& sink)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The database is left to other connections while a frame is written.
    bool ended = false;
    // Writes a frame from a thread that does not hold the lock.
    Out direct = [&](std::string&& body, bool last) {
        bool ok = sink(body, last);
        ended = ended || last || !ok;
        return ok;
    };
    Out out = [&](std::string&& body, bool last) {
        lock.unlock();
        bool ok = direct(std::move(body), last);
        lock.lock();
        return ok;
    };
    try {
        std::string sql = trim(sqlIn);
        static const std::string kTables = "show full tables";
        static const std::string kColumns = "show full columns";
        static const std::string kSchemas = "show full schemas";
        static const std::string kKeys = "show primary keys";
        auto answer = std::find_if(catalogSql_.begin(), catalogSql_.end(),
                                   [&sql](const auto& p) { return startsWithNoCase(sql, p.first); });
        if (answer != catalogSql_.end())
            runQuery(answer->second, out, &lock, &direct);
        else if (startsWithNoCase(sql, kSchemas))
            showSchemas(out);
        else if (startsWithNoCase(sql, kTables))
            showTables(sql.substr(kTables.size()), out);
        else if (startsWithNoCase(sql, kColumns))
            showColumns(sql.substr(kColumns.size()), out);
        else if (startsWithNoCase(sql, kKeys))
            showPrimaryKeys(sql.substr(kKeys.size()), out);
        else
            runQuery(sqlIn, out, &lock, &direct);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (!ended) out(statusFrame(Respond::FAILURE, &text), true);
    }
}

// Rows read from SQLite on the query's own thread, encoded and sent on a
// second one, so that a long result is read and sent side by side. Batches
// of one frame's rows go through a short queue and come back to be reused.
class RowPipe {
public:
    RowPipe(size_t columns, size_t batchRows) : columns_(columns), batchRows_(batchRows) {}
    // Stops the encoder without an ending (the caller answers the failure).
    ~RowPipe()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        work_.notify_one();
        join();
    }

    // The batch being filled: a row of `columns` cells at a time.
    std::vector<Cell>& nextRow()
    {
        if (!filling_) filling_ = takeFree();
        if (filling_->count == filling_->rows.size()) filling_->rows.emplace_back(columns_);
        return filling_->rows[filling_->count++];
    }
    bool batchFull() const { return filling_ && filling_->count == batchRows_; }

    // Hands the filled batch on; waits for room with `db` unlocked. False when
    // the encoder has stopped (the client is gone or a row failed).
    bool push(std::unique_lock<std::mutex>& db)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.size() >= kDepth) {
            db.unlock();
            room_.wait(lock, [this] { return queue_.size() < kDepth || stopped_; });
            lock.unlock();
            db.lock();
            lock.lock();
        }
        if (stopped_) return false;
        queue_.push_back(std::move(filling_));
        work_.notify_one();
        return true;
    }

    // The last batch (maybe none) and how the statement ended: failure null
    // when it ran to the end.
    void close(std::unique_lock<std::mutex>& db, const std::string* failure)
    {
        if (filling_ && filling_->count) push(db);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            failed_ = failure != nullptr;
            if (failure) failure_ = *failure;
        }
        work_.notify_one();
    }

    // Runs encode(row) for every row on a thread of its own, then end(failure)
    // (null: none). encode returns false to stop.
    void start(std::function<bool(const std::vector<Cell>&)> encode, std::function<void(const std::string*)> end)
    {
        thread_ = std::thread([this, encode = std::move(encode), end = std::move(end)] {
            for (;;) {
                std::unique_ptr<Batch> b;
                bool failed = false;
                std::string failure;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    work_.wait(lock, [this] { return !queue_.empty() || closed_ || stopped_; });
                    if (stopped_) return;
                    if (queue_.empty()) {
                        failed = failed_;
                        failure = failure_;
                    } else {
                        b = std::move(queue_.front());
                        queue_.pop_front();
                        room_.notify_one();
                    }
                }
                if (!b) {
                    end(failed ? &failure : nullptr);
                    return;
                }
                bool ok = true;
                for (size_t k = 0; ok && k < b->count; ++k) ok = encode(b->rows[k]);
                b->count = 0;
                std::lock_guard<std::mutex> lock(mutex_);
                free_.push_back(std::move(b));
                if (!ok) {
                    stopped_ = true;
                    room_.notify_one();
                    return;
                }
            }
        });
    }

    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr size_t kDepth = 4;
    struct Batch {
        std::vector<std::vector<Cell>> rows;
        size_t count = 0;
    };

    std::unique_ptr<Batch> takeFree()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return std::make_unique<Batch>();
        std::unique_ptr<Batch> b = std::move(free_.back());
        free_.pop_back();
        return b;
    }

    const size_t columns_, batchRows_;
    std::unique_ptr<Batch> filling_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<std::unique_ptr<Batch>> queue_;
    std::vector<std::unique_ptr<Batch>> free_;
    bool closed_ = false, stopped_ = false, failed_ = false;
    std::string failure_;
    std::thread thread_;
};

void SqlBackend::runQuery(const std::string& sql, const Out& out, std::unique_lock<std::mutex>* db, const Out* direct)
{
    const char* tail = sql.data();
    const char* end = sql.data() + sql.size();
    auto failure = [&](const std::string& text) { out(statusFrame(Respond::FAILURE, &text), true); };
    // A text of several statements answers the last one: the replies of the
    // others are held, and only the last one streams.
    std::vector<std::string> held;
    auto hold = [&](std::string&& body, bool) {
        held.push_back(std::move(body));
        return true;
    };
    FrameBuilder({}, rowsPerFrame_, frameBytes_, ts_, hold).finish();
    while (tail < end) {
        sqlite3_stmt* st = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &st, &next) != SQLITE_OK)
            return failure(sqlite3_errmsg(db_));
        tail = next;
        if (!st) continue;
        int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            return failure(msg);
        }
        int n = sqlite3_column_count(st);
        std::vector<ColDesc> cols;
        for (int k = 0; k < n; ++k) {
            ColDesc c;
            c.name = sqlite3_column_name(st, k) ? sqlite3_column_name(st, k) : "";
            if (!wireTypeFromDecl(sqlite3_column_decltype(st, k), c.type)) {
                int t = rc == SQLITE_ROW ? sqlite3_column_type(st, k) : SQLITE_TEXT;
                c.type = t == SQLITE_INTEGER ? ZelvarDataMessage::BIGINT
                         : t == SQLITE_FLOAT ? ZelvarDataMessage::DOUBLE
                                             : ZelvarDataMessage::VARCHAR;
            }
            const char* table = sqlite3_column_table_name(st, k);
            const char* schema = sqlite3_column_database_name(st, k);
            c.table = table ? table : "";
            c.schema = schema ? schema : "";
            cols.push_back(c);
        }
        const bool last = onlyBlankLeft(tail, end);
        // A result longer than a frame is read and sent side by side: its
        // frames then go out from the encoding thread, without the lock.
        const bool mayPipe = last && db && direct && rowsPerFrame_ > 0;
        bool piped = false;
        held.clear();
        FrameBuilder builder(cols, rowsPerFrame_, frameBytes_, ts_,
                             last ? Out([&](std::string&& body, bool l) {
                                 return piped ? (*direct)(std::move(body), l) : out(std::move(body), l);
                             })
                                  : Out(hold));
        bool finalized = false;
        auto fail = [&](const std::string& text) {
            if (!finalized) sqlite3_finalize(st);
            if (last)
                builder.fail(text);
            else
                failure(text);
        };
        try {
            std::vector<Cell> row(static_cast<size_t>(n));
            for (int count = 0; rc == SQLITE_ROW && !(mayPipe && count == rowsPerFrame_); ++count) {
                for (int k = 0; k < n; ++k) cellFromStatement(st, k, row[static_cast<size_t>(k)]);
                if (!builder.addRow(row)) {
                    sqlite3_finalize(st);
                    return;
                }
                rc = sqlite3_step(st);
            }
            if (rc == SQLITE_ROW) {
                RowPipe pipe(static_cast<size_t>(n), static_cast<size_t>(rowsPerFrame_));
                piped = true;
                pipe.start(
                    [&builder](const std::vector<Cell>& r) {
                        try {
                            return builder.addRow(r);
                        } catch (const std::exception& e) {
                            builder.fail(e.what());
                            return false;
                        }
                    },
                    [&builder](const std::string* failure) {
                        if (failure)
                            builder.fail(*failure);
                        else
                            builder.finish();
                    });
                bool going = true;
                while (going && rc == SQLITE_ROW) {
                    std::vector<Cell>& r = pipe.nextRow();
                    for (int k = 0; k < n; ++k) cellFromStatement(st, k, r[static_cast<size_t>(k)]);
                    if (pipe.batchFull()) going = pipe.push(*db);
                    if (going) rc = sqlite3_step(st);
                }
                const std::string stepError = going && rc != SQLITE_DONE ? sqlite3_errmsg(db_) : "";
                sqlite3_finalize(st);
                finalized = true;
                if (going) pipe.close(*db, rc != SQLITE_DONE ? &stepError : nullptr);
                pipe.join();
                return;
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db_));
        sqlite3_finalize(st);
        builder.finish();
        if (last) return;
    }
    for (size_t k = 0; k < held.size(); ++k)
        if (!out(std::move(held[k]), k + 1 == held.size())) return;
}

std::vector<std::string> SqlBackend::schemaNames()
{
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA database_list", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (name && std::string(name) != "temp") names.push_back(name);
    }
    sqlite3_finalize(st);
    return names;
}

void SqlBackend::showSchemas(const Out& out)
{
    FrameBuilder b({{"TABLE_SCHEM", ZelvarDataMessage::VARCHAR, "", ""}}, rowsPerFrame_, frameBytes_, ts_, out);
    for (const auto& s : schemaNames())
        if (!b.addRow({Cell::of(s)})) return;
    b.finish();
}

namespace {

struct TableRef {
    std::string schema;
    std::string name;
    std::string type;
};

std::vector<TableRef> listTables(sqlite3* db, const std::vector<std::string>& schemas, const std::string& schemaPat,
                                 const std::string& tablePat)
{
    std::vector<TableRef> out;
    for (const auto& s : schemas) {
        if (!patternMatch(schemaPat, s)) continue;
        std::string q = "SELECT name, type FROM " + quoteIdent(s) +
                        ".sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                        " ORDER BY name";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (patternMatch(tablePat, name)) out.push_back({s, name, type == "view" ? "VIEW" : "TABLE"});
        }
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<ColumnInfo> tableColumns(sqlite3* db, const TableRef& t)
{
    std::vector<ColumnInfo> cols;
    std::string q = "PRAGMA " + quoteIdent(t.schema) + ".table_info(" + quoteIdent(t.name) + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const unsigned char* decl = sqlite3_column_text(st, 2);
        c.decl = decl ? reinterpret_cast<const char*>(decl) : "";
        c.notNull = sqlite3_column_int(st, 3) != 0;
        c.hasDefault = sqlite3_column_type(st, 4) != SQLITE_NULL;
        if (c.hasDefault) c.dflt = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        c.pk = sqlite3_column_int(st, 5);
        cols.push_back(c);
    }
    sqlite3_finalize(st);
    return cols;
}

}  // namespace

void SqlBackend::showTables(const std::string& pattern, const Out& out)
{
    std::string sp, tp;
    splitPattern(pattern, sp, tp);
    FrameBuilder b({{"TABLE_CAT", ZelvarDataMessage::VARCHAR, "", ""},
                    {"TABLE_SCHEM", ZelvarDataMessage::VARCHAR, "", ""},
                    {"TABLE_NAME", ZelvarDataMessage::VARCHAR, "", ""},
                    {"TABLE_TYPE", ZelvarDataMessage::VARCHAR, "", ""},
                    {"REMARKS", ZelvarDataMessage::VARCHAR, "", ""}},
                   rowsPerFrame_, frameBytes_, ts_, out);
    for (const auto& t : listTables(db_, schemaNames(), sp, tp))
        if (!b.addRow({Cell::of(catalog_), Cell::of(t.schema), Cell::of(t.name), Cell::of(t.type), Cell::of("")}))
            return;
    b.finish();
}

void SqlBackend::showColumns(const std::string& pattern, const Out& out)
{
    std::string sp, tp;
    splitPattern(pattern, sp, tp);
    const auto V = ZelvarDataMessage::VARCHAR;
    const auto S = ZelvarDataMessage::SMALLINT;
    const auto I = ZelvarDataMessage::INTEGER;
    FrameBuilder b({{"TABLE_CAT", V, "", ""},
                    {"TABLE_SCHEM", V, "", ""},
                    {"TABLE_NAME", V, "", ""},
                    {"COLUMN_NAME", V, "", ""},
                    {"DATA_TYPE", S, "", ""},
                    {"TYPE_NAME", V, "", ""},
                    {"COLUMN_SIZE", I, "", ""},
                    {"BUFFER_LENGTH", I, "", ""},
                    {"DECIMAL_DIGITS", S, "", ""},
                    {"NUM_PREC_RADIX", S, "", ""},
                    {"NULLABLE", S, "", ""},
                    {"REMARKS", V, "", ""},
                    {"COLUMN_DEF", V, "", ""},
                    {"SQL_DATA_TYPE", S, "", ""},
                    {"SQL_DATETIME_SUB", S, "", ""},
                    {"CHAR_OCTET_LENGTH", I, "", ""},
                    {"ORDINAL_POSITION", I, "", ""},
                    {"IS_NULLABLE", V, "", ""}},
                   rowsPerFrame_, frameBytes_, ts_, out);
    for (const auto& t : listTables(db_, schemaNames(), sp, tp)) {
        int ordinal = 0;
        for (const auto& c : tableColumns(db_, t)) {
            ++ordinal;
            ColumnType wt = ZelvarDataMessage::VARCHAR;
            wireTypeFromDecl(c.decl.c_str(), wt);
            OdbcType ot = odbcTypeOf(wt);
            bool isTs = ot.dataType == 93;
            bool isChar = ot.dataType == 12;
            bool sent =
                b.addRow({Cell::of(catalog_), Cell::of(t.schema), Cell::of(t.name), Cell::of(c.name),
                          Cell::of(ot.dataType), Cell::of(ot.typeName), Cell::of(ot.size), Cell::of(ot.bufferLength),
                          ot.decimalDigits < 0 ? Cell::null() : Cell::of(ot.decimalDigits),
                          ot.numeric ? Cell::of(10) : Cell::null(), Cell::of(c.notNull ? 0 : 1), Cell::of(""),
                          c.hasDefault ? Cell::of(c.dflt) : Cell::null(), Cell::of(isTs ? 9 : ot.dataType),
                          isTs ? Cell::of(3) : Cell::null(), isChar ? Cell::of(ot.size) : Cell::null(),
                          Cell::of(ordinal), Cell::of(c.notNull ? "NO" : "YES")});
            if (!sent) return;
        }
    }
    b.finish();
}

void SqlBackend::showPrimaryKeys(const std::string& pattern, const Out& out)
{
    std::string sp, tp;
    splitPattern(pattern, sp, tp);
    const auto V = ZelvarDataMessage::VARCHAR;
    FrameBuilder b({{"TABLE_CAT", V, "", ""},
                    {"TABLE_SCHEM", V, "", ""},
                    {"TABLE_NAME", V, "", ""},
                    {"COLUMN_NAME", V, "", ""},
                    {"KEY_SEQ", ZelvarDataMessage::SMALLINT, "", ""},
                    {"PK_NAME", V, "", ""}},
                   rowsPerFrame_, frameBytes_, ts_, out);
    for (const auto& t : listTables(db_, schemaNames(), sp, tp)) {
        auto cols = tableColumns(db_, t);
        std::sort(cols.begin(), cols.end(), [](const ColumnInfo& a, const ColumnInfo& c) { return a.pk < c.pk; });
        for (const auto& c : cols)
            if (c.pk > 0 && !b.addRow({Cell::of(catalog_), Cell::of(t.schema), Cell::of(t.name), Cell::of(c.name),
                                       Cell::of(c.pk), Cell::of("PK_" + t.name)}))
                return;
    }
    b.finish();
}

}  // namespace zvtest
