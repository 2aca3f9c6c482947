// The test server's SQLite side: the writer and the readers, statements and
// catalog commands run into reply frames, and the fault modes of a reply.
#include "testserver/SqlBackend.h"

// Defined before the header so that sqlite3.h declares sqlite3_column_table_name and
// sqlite3_column_database_name, which streamStatement calls to fill each column's table and
// schema.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

#include <google/protobuf/io/coded_stream.h>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

namespace zvtest {

using ZelvarDataMessage::ColumnType;
using ZelvarDataMessage::Respond;

namespace {

// Microseconds in one day: 86400 seconds times 1000000.
constexpr long long kMicrosPerDay = 86400000000LL;
// The Julian day number of the Unix epoch; the Julian encoding adds it to a count of days since
// 1970, so day 0 becomes 2440588.
constexpr long long kJulianEpochDay = 2440588;  // 1970-01-01

// A catalog row's cell, owning its text; kind says which of i, d or s holds the value, and a
// default Cell is NULL.
struct Cell {
    enum Kind { Null, Int, Dbl, Str } kind = Null;
    long long i = 0;
    double d = 0;
    std::string s;
    static Cell null() { return Cell{}; }
    // Integer arguments such as an OdbcType's int fields promote to this overload; a string
    // literal such as "" goes to the std::string one, since a pointer never converts to long long.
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

// One result column as the metadata frame describes it; table and schema stay empty for catalog
// results and for expressions.
struct ColDesc {
    std::string name;
    ColumnType type;
    std::string table;
    std::string schema;
};

// Each byte is cast to unsigned char before toupper, so bytes above 127 never reach it as negative
// values.
std::string upper(std::string s)
{
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Only space, tab, CR and LF are stripped; an all-blank text gives "".
std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// ASCII case-insensitive prefix test; a prefix longer than s never matches.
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
    // With no declared type the caller picks the wire type from the first row's storage class
    // instead.
    if (!decl || !*decl) return false;
    std::string d = upper(decl);
    // A length or precision is dropped first, so "VARCHAR(20)" and "DECIMAL(10,2)" are judged as
    // "VARCHAR" and "DECIMAL".
    auto paren = d.find('(');
    if (paren != std::string::npos) d = d.substr(0, paren);
    d = trim(d);
    // "WIRE_<name>" names a ColumnType directly, e.g. "wire_timestamp" becomes TIMESTAMP after
    // upper(); a name that does not parse falls through to the word rules below.
    if (d.rfind("WIRE_", 0) == 0) {
        ColumnType t;
        if (ZelvarDataMessage::ColumnType_Parse(d.substr(5), &t)) {
            out = t;
            return true;
        }
    }
    auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
    // The order of the tests matters: BIGINT and SMALLINT are checked before the plain "INT"
    // substring, and FLOAT4 is caught as REAL before "FLOAT" maps to DOUBLE. A substring test also
    // catches "POINT" as INTEGER.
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
    // Once any declaration exists the answer is true; unmatched words such as TEXT or BLOB land on
    // VARCHAR.
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts years from March, so a leap day is the last day of its year. Trace for 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floors the division for negative years, so years -400 to -1 fall in era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Julian: microseconds since Julian day 0. Otherwise whole seconds since 1970 go in the upper 32
// bits and the microseconds of the second in the lower 32; e.g. day 1 at 00:00:01.5 gives (86401
// << 32) | 500000. Seconds outside 0..2^32-1 give false.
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

// A value as read: a cell of a catalog row or a column of a statement's row
// (its text not copied).
struct Value {
    // A view, not a copy: p points into a Cell's string or into SQLite's value buffer, so a Value
    // is only good while its source is.
    Cell::Kind kind = Cell::Null;
    long long i = 0;
    double d = 0;
    // Defaults to "" so that a NULL or an empty text still carries a pointer that can be read with
    // n = 0.
    const char* p = "";
    size_t n = 0;
};

Value valueOf(const Cell& c)
{
    Value v;
    v.kind = c.kind;
    v.i = c.i;
    v.d = c.d;
    v.p = c.s.data();
    v.n = c.s.size();
    return v;
}

// TEXT and BLOB both become Str with their raw bytes; sqlite3_value_blob hands text over
// unconverted.
Value valueOf(sqlite3_value* sv)
{
    Value v;
    switch (sqlite3_value_type(sv)) {
    case SQLITE_INTEGER:
        v.kind = Cell::Int;
        v.i = static_cast<long long>(sqlite3_value_int64(sv));
        break;
    case SQLITE_FLOAT:
        v.kind = Cell::Dbl;
        v.d = sqlite3_value_double(sv);
        break;
    case SQLITE_NULL: break;
    default: {
        const void* p = sqlite3_value_blob(sv);
        v.kind = Cell::Str;
        v.n = static_cast<size_t>(sqlite3_value_bytes(sv));
        // A zero-length value may come back as a null pointer; p then keeps its "".
        if (p) v.p = static_cast<const char*>(p);
    }
    }
    return v;
}

// Text goes through strtoll in base 10, so "12abc" gives 12 and "abc" gives 0; a double is
// truncated toward zero and NULL gives 0.
long long asInt(const Value& c)
{
    switch (c.kind) {
    case Cell::Int: return c.i;
    case Cell::Dbl: return static_cast<long long>(c.d);
    case Cell::Str: return std::strtoll(std::string(c.p, c.n).c_str(), nullptr, 10);
    default: return 0;
    }
}

double asDouble(const Value& c)
{
    switch (c.kind) {
    case Cell::Int: return static_cast<double>(c.i);
    case Cell::Dbl: return c.d;
    case Cell::Str: return std::strtod(std::string(c.p, c.n).c_str(), nullptr);
    default: return 0;
    }
}

// %.17g prints enough digits that the text reads back as the same double; NULL gives "".
std::string asString(const Value& c)
{
    switch (c.kind) {
    case Cell::Int: return std::to_string(c.i);
    case Cell::Dbl: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", c.d);
        return buf;
    }
    case Cell::Str: return std::string(c.p, c.n);
    default: return "";
    }
}

// Declared ahead because asTimestamp below needs it and the parser is defined further down.
bool encodeTimestampChars(const char* t, size_t n, TimestampEncoding enc, long long& out);

// An Int is seconds since 1970, split into whole days, floored toward minus infinity, and the
// microseconds of that day: -1 gives day -1 and 86399000000 microseconds. With the legacy encoding
// that is a negative second count, so it fails.
long long asTimestamp(const Value& c, TimestampEncoding enc)
{
    long long out = 0;
    bool ok = false;
    if (c.kind == Cell::Int) {
        long long days = c.i >= 0 ? c.i / 86400 : -((-c.i + 86399) / 86400);
        ok = encodeEpoch(days, (c.i - days * 86400) * 1000000, enc, out);
    } else if (c.kind == Cell::Dbl) {
        // A Julian day number with fraction, as SQLite's julianday() gives it.
        long long micros = static_cast<long long>(c.d * 86400000000.0 + 0.5) - 43200000000LL;
        // The half day subtracted just above moves Julian noon boundaries to midnight: 2440588.5
        // gives micros = 2440588 days exactly, so days is 0 and the time of day is 0. The +0.5
        // rounds to the nearest microsecond.
        long long days = micros / kMicrosPerDay - kJulianEpochDay;
        ok = encodeEpoch(days, micros % kMicrosPerDay, enc, out);
    } else {
        ok = encodeTimestampChars(c.p, c.n, enc, out);
    }
    // Throwing aborts the whole reply; execute, runOnReader and streamStatement turn the exception
    // into a FAILURE frame.
    if (!ok) throw std::runtime_error("Cannot encode timestamp value '" + asString(c) + "'");
    return out;
}

// Writes a base-128 varint, up to 10 bytes for 64 bits, and returns the byte after it.
char* putVarint(char* p, uint64_t v)
{
    using google::protobuf::io::CodedOutputStream;
    return reinterpret_cast<char*>(CodedOutputStream::WriteVarint64ToArray(v, reinterpret_cast<uint8_t*>(p)));
}

// A 10-byte stack buffer holds the longest possible varint before it is appended.
void putVarint(std::string& out, uint64_t v)
{
    char buf[10];
    out.append(buf, static_cast<size_t>(putVarint(buf, v) - buf));
}

size_t varintSize(uint64_t v) { return google::protobuf::io::CodedOutputStream::VarintSize64(v); }

// A little-endian fixed-width value, as the wire has floats and doubles.
template<typename T> char* putFixed(char* p, T v)
{
    // memcpy copies host byte order, which equals the wire only on a little-endian host; the
    // assertion stops the build on any other.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire's fixed-width values are little-endian");
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// Bytes written in place; the room is kept from frame to frame.
class Bytes {
public:
    // Room for n more bytes; end() takes where the writing stopped.
    char* room(size_t n)
    {
        // Callers ask for the worst case, such as 10 bytes for a varint, and then hand the true
        // stopping point to end(), so the buffer only grows when that worst case would not fit.
        if (static_cast<size_t>(cap_ - cur_) < n) grow(n);
        return cur_;
    }
    // p must lie within the room last returned by room().
    void end(char* p) { cur_ = p; }
    size_t size() const { return static_cast<size_t>(cur_ - buf_.get()); }
    // Also true before the first allocation, when both pointers are null.
    bool empty() const { return cur_ == buf_.get(); }
    // Keeps the allocation, so the next frame writes into the room already grown.
    void clear() { cur_ = buf_.get(); }
    void appendTo(std::string& out) const { out.append(buf_.get(), size()); }

private:
    __attribute__((noinline)) void grow(size_t n)
    {
        // At least doubles the capacity; a fresh buffer asked for 10 bytes gets 0 + 10 + 256 =
        // 266.
        const size_t used = size(), want = std::max(2 * static_cast<size_t>(cap_ - buf_.get()), used + n + 256);
        std::unique_ptr<char[]> bigger(new char[want]);
        // Only the bytes written so far are copied; the old block is freed when buf_ is replaced.
        if (used) std::memcpy(bigger.get(), buf_.get(), used);
        buf_ = std::move(bigger);
        cur_ = buf_.get() + used;
        cap_ = buf_.get() + want;
    }
    // Owns the block; cur_ is the write position and cap_ its end.
    std::unique_ptr<char[]> buf_;
    char* cur_ = nullptr;
    char* cap_ = nullptr;
};

// Encodes rows into row-set frames and hands each frame on once it is full
// (rowsPerFrame rows, or the row that takes its cells to frameBytes bytes)
// and the next row shows it is not the last; the metadata frame goes with the
// first row set, so a failure within it still answers a failure frame alone.
// Each column's values go straight into that column's encoded field, so a
// frame is written out by joining them.
class FrameBuilder {
public:
    using Out = std::function<bool(std::string&&, bool)>;

    // The metadata frame always has serial number 1; startFrame then gives the first row set 2,
    // the next one 3, and so on.
    FrameBuilder(const std::vector<ColDesc>& cols, int rowsPerFrame, size_t frameBytes, TimestampEncoding ts, Out out)
        : rowsPerFrame_(rowsPerFrame), frameBytes_(frameBytes), ts_(ts), out_(std::move(out))
    {
        Respond meta;
        meta.set_type(Respond::RESULT_METADATA);
        meta.set_serialno(1);
        meta.set_status(Respond::SUCCESS);
        auto* md = meta.mutable_metadata();
        for (const auto& c : cols) {
            auto* cm = md->add_columnmetadata();
            cm->set_label(c.name);
            cm->set_name(c.name);
            cm->set_type(c.type);
            cm->set_tablename(c.table);
            cm->set_schemaname(c.schema);
            // One Column per ColDesc, its buffers empty until the first row.
            cols_.push_back(Column{c.type, {}, {}});
        }
        // Queued, not sent, so that it only goes out together with the first full row set or with
        // finish().
        pending_.push_back(meta.SerializeAsString());
        startFrame();
    }

    // False when the client is gone.
    bool addRow(const std::vector<Cell>& row)
    {
        // beginRow may first send the frame that is already full; a row shorter than the column
        // list fills the missing cells with NULL.
        if (!beginRow()) return false;
        for (size_t k = 0; k < cols_.size(); ++k) put(k, k < row.size() ? valueOf(row[k]) : Value{});
        ++rowsInFrame_;
        return true;
    }
    // The current row of st, read straight into the frame.
    bool addRow(sqlite3_stmt* st)
    {
        if (!beginRow()) return false;
        // Each value is encoded at once, before the next sqlite3_step can replace it.
        for (size_t k = 0; k < cols_.size(); ++k) put(k, sqlite3_column_value(st, static_cast<int>(k)));
        ++rowsInFrame_;
        return true;
    }

    // Sends the rest, the last frame flagged (an empty result: one frame of size 0).
    void finish()
    {
        // Queues the current frame even with zero rows; a result with no rows therefore sends the
        // metadata frame and one row set of size 0, only the latter flagged last.
        pending_.push_back(frameBody());
        sendPending(true);
    }

    // Ends the reply with a failure frame; frames not yet sent are dropped.
    void fail(const std::string& text)
    {
        // Queued frames, the metadata frame included if still unsent, are discarded; frames
        // already handed to out_ stay sent.
        pending_.clear();
        out_(statusFrame(Respond::FAILURE, &text), true);
    }

private:
    struct Column {
        ColumnType type;
        // One byte per row: 1 for NULL, 0 otherwise.
        Bytes nulls;   // isNull, one byte a row
        Bytes values;  // the packed values, or the valueString fields whole
    };

    bool beginRow()
    {
        // A frame is sent when it has rowsPerFrame rows, or at least one row and about frameBytes
        // bytes. The test runs at the start of the next row, so a frame goes out unflagged only
        // once another row is known to exist, and the true last frame waits for finish(). With
        // 1000 rows a frame, row 1001 sends rows 1 to 1000.
        if (rowsInFrame_ == rowsPerFrame_ || (rowsInFrame_ > 0 && bytesInFrame_ >= frameBytes_)) {
            pending_.push_back(frameBody());
            // A false from the sink means the client is gone; addRow passes it up so the caller
            // stops stepping.
            if (!sendPending(false)) return false;
            startFrame();
        }
        return true;
    }

    void put(size_t k, const Value& v)
    {
        Column& c = cols_[k];
        // NULL cells still write a placeholder: a zero value in packed columns and an empty
        // valueString in text columns, so the n-th value always belongs to the n-th row.
        const bool isNull = v.kind == Cell::Null;
        char* n = c.nulls.room(1);
        *n = isNull ? '\1' : '\0';
        c.nulls.end(n + 1);
        // About nine bytes counted for each cell's null flag and field overhead; only text length
        // is counted exactly.
        bytesInFrame_ += 9;
        switch (c.type) {
        case ZelvarDataMessage::BIGINT:
            // Negative values go as 64-bit two's complement, i.e. 10-byte varints.
            c.values.end(putVarint(c.values.room(10), static_cast<uint64_t>(isNull ? 0 : intOf(v))));
            break;
        case ZelvarDataMessage::INTEGER:
        case ZelvarDataMessage::SMALLINT:
            // int32 travels sign-extended to 64 bits.
            c.values.end(putVarint(c.values.room(10), static_cast<uint64_t>(static_cast<int64_t>(
                                                          isNull ? 0 : static_cast<int32_t>(intOf(v))))));
            break;
        case ZelvarDataMessage::REAL:
            c.values.end(putFixed(c.values.room(4), isNull ? 0.f : static_cast<float>(doubleOf(v))));
            break;
        case ZelvarDataMessage::DOUBLE: c.values.end(putFixed(c.values.room(8), isNull ? 0.0 : doubleOf(v))); break;
        case ZelvarDataMessage::TIMESTAMP:
            // May throw when the value does not encode; the reply then ends with a failure frame.
            c.values.end(putVarint(c.values.room(10), static_cast<uint64_t>(isNull ? 0 : asTimestamp(v, ts_))));
            break;
        default:
            // Text columns of every other type: text goes in as is, and a number is turned into
            // its asString text.
            if (isNull || v.kind == Cell::Str)
                putText(c, v.p, isNull ? 0 : v.n);
            else
                putConverted(c, v);
            break;
        }
    }
    // A value of the column's own kind goes in at once; any other is converted.
    void put(size_t k, sqlite3_value* sv)
    {
        Column& c = cols_[k];
        const int t = sqlite3_value_type(sv);
        // These three cases skip building a Value: an integer in a BIGINT column, a double in a
        // DOUBLE column, and text in a VARCHAR column.
        if (t == SQLITE_INTEGER && c.type == ZelvarDataMessage::BIGINT) {
            putPlain(c, putVarint(c.values.room(10), static_cast<uint64_t>(sqlite3_value_int64(sv))));
        } else if (t == SQLITE_FLOAT && c.type == ZelvarDataMessage::DOUBLE) {
            putPlain(c, putFixed(c.values.room(8), sqlite3_value_double(sv)));
        } else if (t == SQLITE_TEXT && c.type == ZelvarDataMessage::VARCHAR) {
            const void* p = sqlite3_value_blob(sv);
            const size_t n = static_cast<size_t>(sqlite3_value_bytes(sv));
            char* z = c.nulls.room(1);
            *z = '\0';
            c.nulls.end(z + 1);
            bytesInFrame_ += 9;
            // Empty text may come back as a null pointer; "" stands in for it with length 0.
            putText(c, p ? static_cast<const char*>(p) : "", n);
        } else {
            // Every other pairing, NULL included, goes through the general conversion.
            put(k, valueOf(sv));
        }
    }
    // A value that is not NULL, already written at `end`.
    void putPlain(Column& c, char* end)
    {
        c.values.end(end);
        char* z = c.nulls.room(1);
        *z = '\0';
        c.nulls.end(z + 1);
        bytesInFrame_ += 9;
    }
    // Skips asInt's switch in the common case of an integer cell.
    static long long intOf(const Value& v) { return v.kind == Cell::Int ? v.i : asInt(v); }
    static double doubleOf(const Value& v) { return v.kind == Cell::Dbl ? v.d : asDouble(v); }
    void putText(Column& c, const char* text, size_t len)
    {
        // Writes the whole valueString field: one tag byte, a varint length of up to 10 bytes,
        // then the text, which is why the room is 11 + len. 0x3a is field 7, wire type 2, as a
        // protobuf tag is field << 3 | wire type.
        char* p = c.values.room(11 + len);
        *p++ = '\x3a';  // valueString
        p = putVarint(p, len);
        std::memcpy(p, text, len);
        c.values.end(p + len);
        // Text bytes count in full, on top of the nine counted in put.
        bytesInFrame_ += len;
    }
    __attribute__((noinline)) void putConverted(Column& c, const Value& v)
    {
        // E.g. 42 becomes "42" and 0.5 becomes "0.5".
        const std::string s = asString(v);
        putText(c, s.data(), s.size());
    }

    // Numeric values travel as one packed, length-delimited field of the returned tag. Text
    // columns return 0, since each valueString field already carries its own tag and length.
    static uint8_t packedTag(ColumnType t)
    {
        switch (t) {
        case ZelvarDataMessage::BIGINT:
        case ZelvarDataMessage::TIMESTAMP: return 0x22;  // value64
        case ZelvarDataMessage::INTEGER:
        case ZelvarDataMessage::SMALLINT: return 0x1a;  // value32
        case ZelvarDataMessage::REAL: return 0x2a;      // valueFloat
        case ZelvarDataMessage::DOUBLE: return 0x32;    // valueDouble
        default: return 0;                              // valueString: the fields are whole
        }
    }

    // The Respond of the current row set, as protobuf would serialize it.
    std::string frameBody()
    {
        // Protobuf writes a length before its contents, so every nested length is computed first.
        // E.g. one BIGINT column holding 1 and 2 with no NULLs: number 2 bytes, isNull 1+1+2,
        // values 1+1+2, so len is 10, and rowsLen is 1+1 for size plus 1+1+10, making 14.
        size_t rowsLen = 1 + varintSize(static_cast<uint64_t>(rowsInFrame_));
        lengths_.resize(cols_.size());
        for (size_t k = 0; k < cols_.size(); ++k) {
            const Column& c = cols_[k];
            size_t len = 1 + varintSize(k);
            // The null flags are empty only in a frame with no rows; such a column then carries
            // its number alone.
            if (!c.nulls.empty()) len += 1 + varintSize(c.nulls.size()) + c.nulls.size();
            if (!c.values.empty()) len += (packedTag(c.type) ? 1 + varintSize(c.values.size()) : 0) + c.values.size();
            lengths_[k] = len;
            rowsLen += 1 + varintSize(len) + len;
        }
        std::string out;
        // The spare 24 bytes cover the header fields and their varints written before the rows.
        out.reserve(rowsLen + 24);
        // The header bytes are written by hand in ascending field order, as protobuf would
        // serialize these fields.
        out.append("\x08\x01\x10", 3);  // type RESULT, serialNo
        putVarint(out, static_cast<uint64_t>(serial_));
        out.append("\x18\x01\x32", 3);  // status SUCCESS, rows
        putVarint(out, rowsLen);
        out.push_back('\x08');  // size
        putVarint(out, static_cast<uint64_t>(rowsInFrame_));
        for (size_t k = 0; k < cols_.size(); ++k) {
            const Column& c = cols_[k];
            out.push_back('\x12');  // column
            putVarint(out, lengths_[k]);
            out.push_back('\x08');  // number
            putVarint(out, k);
            if (!c.nulls.empty()) {
                out.push_back('\x12');  // isNull
                putVarint(out, c.nulls.size());
                c.nulls.appendTo(out);
            }
            if (!c.values.empty()) {
                if (uint8_t tag = packedTag(c.type)) {
                    out.push_back(static_cast<char>(tag));
                    putVarint(out, c.values.size());
                }
                c.values.appendTo(out);
            }
        }
        return out;
    }

    bool sendPending(bool lastBatch)
    {
        bool ok = true;
        // Frames go out in queue order; only the last one of a last batch gets the last flag, and
        // sending stops at the first false.
        for (size_t k = 0; ok && k < pending_.size(); ++k)
            ok = out_(std::move(pending_[k]), lastBatch && k + 1 == pending_.size());
        // The queue is emptied whether or not every frame went out.
        pending_.clear();
        return ok;
    }
    void startFrame()
    {
        // The buffers keep their room for the next frame.
        for (auto& c : cols_) {
            // Clearing keeps each buffer's room, so later frames seldom allocate.
            c.nulls.clear();
            c.values.clear();
        }
        // The constructor's call makes the first row set serial 2.
        ++serial_;
        rowsInFrame_ = 0;
        bytesInFrame_ = 0;
    }

    std::vector<Column> cols_;
    // Each column's field length from frameBody's first pass, reused from frame to frame.
    std::vector<size_t> lengths_;
    int rowsPerFrame_;
    size_t frameBytes_;
    TimestampEncoding ts_;
    Out out_;
    std::vector<std::string> pending_;
    int serial_ = 1;  // the metadata frame is 1
    int rowsInFrame_ = 0;
    // An estimate: only the text bytes are exact, the rest is the nine-byte guess per cell.
    size_t bytesInFrame_ = 0;  // the cells' bytes, about
};

// Skips blanks, semicolons and comments.
const char* skipBlank(const char* p, const char* end)
{
    while (p < end) {
        // Semicolons count as blank, so empty statements between ";" are skipped.
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            break;
        }
    }
    return p;
}

// Whether only blanks, semicolons and comments are left: the statement just
// prepared is the last of the text.
bool onlyBlankLeft(const char* p, const char* end) { return skipBlank(p, end) == end; }

// Whether a query asks what the writing connection did last (the functions
// that answer for one connection).
bool asksTheWriter(const std::string& sql)
{
    // A substring test on the lowered text: any query containing "changes" or "last_insert_rowid"
    // runs on the writer, because these functions answer for the connection that runs them, and a
    // reader would report its own.
    std::string lower = sql;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.find("changes") != std::string::npos || lower.find("last_insert_rowid") != std::string::npos;
}

// The first word of a statement text, upper case.
std::string firstWord(const char* p, const char* end)
{
    p = skipBlank(p, end);
    std::string w;
    // Stops at the first non-letter or after eight letters; "  with x as" gives "WITH".
    while (p < end && std::isalpha(static_cast<unsigned char>(*p)) && w.size() < 8)
        w.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p++))));
    return w;
}

std::string quoteIdent(const std::string& name)
{
    std::string q = "\"";
    for (char ch : name) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

// Splits the text after a catalog command into schema and table patterns.
void splitPattern(const std::string& rest, std::string& schema, std::string& table)
{
    // Examples: "" gives *.*, "in main" gives main.*, "t%" gives *.t%, "main.t%" gives main.t%,
    // ".t" gives *.t. "in" needs a following space and ignores case.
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

// One type's answers for the catalog columns of showColumns; showColumns tells TIMESTAMP and
// VARCHAR apart by comparing dataType with 93 and 12.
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
    // CHAR and any type not listed are reported as VARCHAR of 4096.
    default: return {12, "VARCHAR", 4096, 4096, false, -1};
    }
}

// A timestamp's fields, checked, in the wire encoding.
bool encodeFields(int y, int mo, int d, int h, int mi, int s, long long frac, TimestampEncoding enc, long long& out)
{
    // Each field is checked against its range on its own; the day is tested against 31, not
    // against its month.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    long long micros = ((h * 60LL + mi) * 60LL + s) * 1000000LL + frac;
    return encodeEpoch(days, micros, enc, out);
}

// Declared ahead so the fast parser below can fall back to it.
bool encodeTimestampSlow(const std::string& textIn, TimestampEncoding enc, long long& out);

bool encodeTimestampChars(const char* t, size_t n, TimestampEncoding enc, long long& out)
{
    // "YYYY-MM-DD HH:MM:SS" as SQLite's datetime() writes it: read in place.
    if (n == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
        // Each digit; any other byte marks the text as not plain.
        unsigned other = 0;
        // Subtracting '0' in unsigned arithmetic makes any non-digit exceed 9: ':' gives 10, and a
        // byte below '0' wraps to a huge value, so one test flags them all.
        auto dg = [t, &other](int at) {
            const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(t[at])) - '0';
            other |= v > 9;
            return v;
        };
        // The time digits are read before the date; a bad time byte leaves other set and skips the
        // date block.
        const unsigned h = dg(11) * 10 + dg(12), mi = dg(14) * 10 + dg(15), sec = dg(17) * 10 + dg(18);
        // A column's rows often share their date: its day number is kept.
        thread_local char lastDate[10];
        thread_local long long lastDays = 0;
        thread_local bool haveLast = false;
        // The date is parsed again only when its 10 bytes differ from the last date cached by this
        // thread.
        if (!other && !(haveLast && std::memcmp(t, lastDate, 10) == 0)) {
            const unsigned y = ((dg(0) * 10 + dg(1)) * 10 + dg(2)) * 10 + dg(3), mo = dg(5) * 10 + dg(6),
                           d = dg(8) * 10 + dg(9);
            // other may have been set by a date digit just read; the cache is then left unchanged.
            if (!other) {
                // A month or day out of range fails here at once, without trying the slow parser.
                if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
                lastDays = daysFromCivil(y, mo, d);
                std::memcpy(lastDate, t, 10);
                haveLast = true;
            }
        }
        // Any non-digit goes to the slow parser, e.g. "2024-01-0a 00:00:00" or a text with a 'T'
        // separator.
        if (!other) {
            if (h > 23 || mi > 59 || sec > 59) return false;
            return encodeEpoch(lastDays, ((h * 60LL + mi) * 60LL + sec) * 1000000LL, enc, out);
        }
    }
    return encodeTimestampSlow(std::string(t, n), enc, out);
}

// Every other spelling.
bool encodeTimestampSlow(const std::string& textIn, TimestampEncoding enc, long long& out)
{
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    std::string trimmed;
    // A copy is made only when there is a blank at either end; an all-blank text stays as it is
    // and fails below.
    if (!textIn.empty() && (blank(textIn.front()) || blank(textIn.back()))) trimmed = trim(textIn);
    const std::string& text = trimmed.empty() ? textIn : trimmed;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    long long frac = 0;
    int used = 0;
    // A position past the end counts as not a digit, so short texts fail without reading beyond
    // them.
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
        // A date may be followed by a time only after a single ' ' or 'T'.
        if (text[pos] != ' ' && text[pos] != 'T') return false;
        ++pos;
        int n2 = 0;
        if (allDigits(pos, 2) && pos + 2 < text.size() && text[pos + 2] == ':' && allDigits(pos + 3, 2)) {
            h = number(pos, 2);
            mi = number(pos + 3, 2);
        } else if (std::sscanf(text.c_str() + pos, "%2d:%2d%n", &h, &mi, &n2) != 2 || n2 != 5) {
            return false;
        }
        // Skips the five characters of "HH:MM".
        pos += 5;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            // Seconds are optional but, when present, exactly two digits.
            if (pos + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])) ||
                !std::isdigit(static_cast<unsigned char>(text[pos + 1])))
                return false;
            s = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
            pos += 2;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int digits = 0;
                while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                    // Digits after the sixth are skipped, not rounded; fewer are scaled up: ".5"
                    // gives 500000 and ".1234567" gives 123456.
                    if (digits < 6) {
                        frac = frac * 10 + (text[pos] - '0');
                        ++digits;
                    }
                    ++pos;
                }
                // A dot with no digits after it fails.
                if (digits == 0) return false;
                while (digits < 6) {
                    frac *= 10;
                    ++digits;
                }
            }
        }
        // Anything left over fails, e.g. a "Z" or "+02:00" suffix.
        if (pos != text.size()) return false;
    }
    return encodeFields(y, mo, d, h, mi, s, frac, enc, out);
}

// A double-quoted text is a name only: an unknown one fails as SQLite on the
// statement as written says, never read as a string (the driver quotes every name).
void quotedNamesOnly(sqlite3* db)
{
    // Turns off SQLite's reading of a double-quoted text as a string literal, in data statements
    // and in schema statements alike.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

}  // namespace

bool encodeTimestampText(const std::string& text, TimestampEncoding enc, long long& out)
{
    // Exposes the fast-then-slow parser to other files.
    return encodeTimestampChars(text.data(), text.size(), enc, out);
}

bool patternMatch(const std::string& pattern, const std::string& value)
{
    // Matches like SQL LIKE, with ASCII case ignored: % is any run, _ one character, and a
    // backslash makes the next character literal. E.g. "t\_%" matches "t_x" but not "tax"; "*" and
    // "" match everything.
    if (pattern == "*" || pattern.empty()) return true;
    // Iterative wildcard match with backtracking on the last '%'; '_' and the
    // backtracking step move by whole UTF-8 characters.
    size_t p = 0, v = 0, starP = std::string::npos, starV = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto nextChar = [&value](size_t i) {
        // Skips UTF-8 continuation bytes (10xxxxxx), so one step moves over a whole character.
        for (++i; i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80; ++i) {}
        return i;
    };
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            // Remembers where a % began and where the value stood, the one point a mismatch goes
            // back to.
            starP = p++;
            starV = v;
            continue;
        }
        if (p < pattern.size()) {
            char pc = pattern[p];
            size_t step = 1;
            bool literal = false;
            // A backslash at the very end of the pattern is compared as itself.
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
            // Literal characters are compared one byte at a time after lowering.
            if (lower(pc) == lower(value[v])) {
                p += step;
                ++v;
                continue;
            }
        }
        if (starP == std::string::npos) return false;
        // On a mismatch the last % takes one more character of the value and matching resumes
        // after it; without a % the match has failed.
        p = starP + 1;
        v = starV = nextChar(starV);
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

// A STATUS reply; a null error pointer leaves the error field unset.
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
    // Before SQLite starts: no process-wide lock around every allocation for its statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // The in-memory database is a file of this process's own, so that
    // connections of their own can read it.
    std::string file = path;
    // Replaced by a file in a fresh temporary directory; if mkdtemp fails, the database stays
    // truly in memory, it has no file name, WAL is never tried, and every query runs on the
    // writer.
    if (path == ":memory:") {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvar_testserver-XXXXXX";
        if (::mkdtemp(&tmpl[0])) {
            ownDir_ = tmpl;
            file = ownDir_ + "/db";
        }
    }
    // mutex_ serialises every use of the writing connection: SQLite's own mutex is not needed.
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // After a failed open the handle is set, with its message, unless memory ran out.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        removeOwnFiles();
        throw std::runtime_error("cannot open database " + path + ": " + msg);
    }
    // Waits up to five seconds for a lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    quotedNamesOnly(db_);
    // Pages read through a mapping rather than copied by a read call each.
    sqlite3_exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    // The file of the in-memory database is thrown away at exit: never synced.
    if (!ownDir_.empty()) sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // In WAL mode readers and the writer do not block each other, and a
    // reader sees every transaction committed before it began.
    const char* name = sqlite3_db_filename(db_, "main");
    std::string mode;
    sqlite3_stmt* st = nullptr;
    // journal_mode answers with the mode in force afterwards, so mode is "wal" only if the switch
    // took.
    if (name && *name && sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* m = sqlite3_column_text(st, 0);
        mode = m ? reinterpret_cast<const char*>(m) : "";
    }
    sqlite3_finalize(st);
    // The count is non-zero when a database other than main and temp is attached, or when temp
    // holds any object; noteWriterState runs it after each writer statement.
    if (mode == "wal" &&
        sqlite3_prepare_v2(db_,
                           "SELECT (SELECT count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp'))"
                           " + (SELECT count(*) FROM temp.sqlite_master)",
                           -1, &stateQuery_, nullptr) == SQLITE_OK) {
        // readPath_ is set only here, so its being empty means readers are never used.
        readPath_ = name;
        // noteWriterState steps db_ and stateQuery_, which is only done with mutex_ held.
        std::lock_guard<std::mutex> lock(mutex_);
        noteWriterState(nullptr);
    }
}

SqlBackend::~SqlBackend()
{
    // Idle readers are closed first; stateQuery_ is finalised before db_ is closed, since SQLite
    // will not close a connection that still has an open statement.
    for (sqlite3* r : idleReaders_) sqlite3_close(r);
    sqlite3_finalize(stateQuery_);
    if (db_) sqlite3_close(db_);
    removeOwnFiles();
}

void SqlBackend::removeOwnFiles()
{
    if (ownDir_.empty()) return;
    // The WAL, shared-memory and journal files go with the database, so that rmdir finds the
    // directory empty.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((ownDir_ + "/db" + suffix).c_str());
    ::rmdir(ownDir_.c_str());
}

void SqlBackend::noteWriterState(sqlite3_stmt* st)
{
    // Without readers there is nothing to decide.
    if (readPath_.empty()) return;
    // A PRAGMA may change how the writing connection reads: it reads alone from then on.
    if (st) {
        const char* text = sqlite3_sql(st);
        if (text && firstWord(text, text + std::strlen(text)) == "PRAGMA") pragmaRun_ = true;
    }
    // Readers see what the writer sees unless it holds an open transaction,
    // temporary objects or attached databases.
    bool shared = !pragmaRun_ && sqlite3_get_autocommit(db_);
    if (shared) {
        shared = sqlite3_step(stateQuery_) == SQLITE_ROW && sqlite3_column_int64(stateQuery_, 0) == 0;
        sqlite3_reset(stateQuery_);
    }
    // The release store pairs with the acquire load in execute.
    readersShared_.store(shared, std::memory_order_release);
}

sqlite3* SqlBackend::takeReader()
{
    {
        std::lock_guard<std::mutex> lock(readersMutex_);
        // The most recently returned reader is reused; a new one is opened outside the lock.
        if (!idleReaders_.empty()) {
            sqlite3* r = idleReaders_.back();
            idleReaders_.pop_back();
            return r;
        }
    }
    sqlite3* r = nullptr;
    // Read-only and without SQLite's mutex: one thread at a time holds a reader between takeReader
    // and giveBack.
    if (sqlite3_open_v2(readPath_.c_str(), &r, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(r);
        // A null result makes runOnReader return false, so the query runs on the writer.
        return nullptr;
    }
    sqlite3_busy_timeout(r, 5000);
    quotedNamesOnly(r);
    sqlite3_exec(r, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    return r;
}

void SqlBackend::giveBack(sqlite3* reader)
{
    {
        std::lock_guard<std::mutex> lock(readersMutex_);
        // At most kIdleReaders are kept; any further reader is closed outside the lock.
        if (idleReaders_.size() < kIdleReaders) {
            idleReaders_.push_back(reader);
            return;
        }
    }
    sqlite3_close(reader);
}

bool SqlBackend::runScript(const std::string& sql, std::string& error)
{
    // The whole script runs on the writer under mutex_, one statement after another as
    // sqlite3_exec takes them.
    std::lock_guard<std::mutex> lock(mutex_);
    char* msg = nullptr;
    const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!ok) error = msg ? msg : "unknown error";
    sqlite3_free(msg);
    std::string lower = sql;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("pragma") != std::string::npos) pragmaRun_ = true;
    // Refreshes readersShared_ after each script, e.g. after a BEGIN left open or a temp table
    // created.
    noteWriterState(nullptr);
    return ok;
}

// False means nothing was sent and the writer must answer; true means the reply is complete,
// failure included.
bool SqlBackend::runOnReader(const std::string& sql, const FrameSink& sink)
{
    sqlite3* r = takeReader();
    if (!r) return false;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const char* end = sql.data() + sql.size();
    // One statement that only reads, with a result; anything else goes to the writer.
    if (sqlite3_prepare_v2(r, sql.data(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK || !st ||
        !onlyBlankLeft(tail, end) || !sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0) {
        sqlite3_finalize(st);
        giveBack(r);
        return false;
    }
    bool ended = false;
    Out out = [&](std::string&& body, bool last) {
        bool ok = sink(body, last);
        // Once the last frame is out or the client is gone, a later exception must not send
        // another frame.
        ended = ended || last || !ok;
        return ok;
    };
    std::vector<std::string> held;
    try {
        // last is true, so frames stream straight to the sink and held stays empty.
        streamStatement(r, st, true, out, held);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (!ended) out(statusFrame(Respond::FAILURE, &text), true);
    }
    giveBack(r);
    return true;
}

void SqlBackend::execute(const std::string& sqlIn, const FrameSink& sink)
{
    static const std::string kTables = "show full tables";
    static const std::string kColumns = "show full columns";
    static const std::string kSchemas = "show full schemas";
    static const std::string kKeys = "show primary keys";
    // Catalog commands are matched on the trimmed text, while plain SQL runs as sqlIn was given.
    const std::string sql = trim(sqlIn);
    // The first configured prefix that matches wins, and its SQL replaces the command.
    auto answer = std::find_if(catalogSql_.begin(), catalogSql_.end(),
                               [&sql](const auto& p) { return startsWithNoCase(sql, p.first); });
    const std::string* query = answer != catalogSql_.end() ? &answer->second : &sqlIn;
    // A built-in catalog command with no configured SQL: e.g. "show full tables in main" leads to
    // showTables(" in main").
    if (answer == catalogSql_.end() && (startsWithNoCase(sql, kSchemas) || startsWithNoCase(sql, kTables) ||
                                        startsWithNoCase(sql, kColumns) || startsWithNoCase(sql, kKeys)))
        query = nullptr;
    // A query reads on a connection of its own while the readers see what the writer sees.
    if (query && readersShared_.load(std::memory_order_acquire)) {
        const std::string w = firstWord(query->data(), query->data() + query->size());
        if ((w == "SELECT" || w == "WITH" || w == "VALUES") && !asksTheWriter(*query) && runOnReader(*query, sink))
            return;
    }
    // A unique_lock, so that out below can release and retake it.
    std::unique_lock<std::mutex> lock(mutex_);
    bool ended = false;
    // The writer is left to other connections while a frame is written.
    Out out = [&](std::string&& body, bool last) {
        // Other clients can run statements on the writer while this thread waits on the sink;
        // SQLite is touched again only after the lock is retaken.
        lock.unlock();
        bool ok = sink(body, last);
        ended = ended || last || !ok;
        lock.lock();
        return ok;
    };
    try {
        if (query)
            runQuery(*query, out);
        else if (startsWithNoCase(sql, kSchemas))
            showSchemas(out);
        else if (startsWithNoCase(sql, kTables))
            showTables(sql.substr(kTables.size()), out);
        else if (startsWithNoCase(sql, kColumns))
            showColumns(sql.substr(kColumns.size()), out);
        else
            showPrimaryKeys(sql.substr(kKeys.size()), out);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (!ended) out(statusFrame(Respond::FAILURE, &text), true);
    }
}

bool SqlBackend::streamStatement(sqlite3* db, sqlite3_stmt* st, bool last, const Out& out,
                                 std::vector<std::string>& held)
{
    auto failure = [&](const std::string& text) { out(statusFrame(Respond::FAILURE, &text), true); };
    // The first step comes before the metadata, so the first row's storage classes can type
    // undeclared columns.
    int rc = sqlite3_step(st);
    // Only the writer's statements change writer state; a BEGIN or a temp table stops reader use
    // from here on.
    if (db == db_) noteWriterState(st);
    // Every return path finalises st, and every path that returns false has either ended the reply
    // or found the client gone.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        failure(msg);
        return false;
    }
    int n = sqlite3_column_count(st);
    std::vector<ColDesc> cols;
    for (int k = 0; k < n; ++k) {
        ColDesc c;
        c.name = sqlite3_column_name(st, k) ? sqlite3_column_name(st, k) : "";
        if (!wireTypeFromDecl(sqlite3_column_decltype(st, k), c.type)) {
            // An undeclared column, such as an expression, takes its type from the first row:
            // SELECT 1+1 gives BIGINT, SELECT 0.5 DOUBLE, and a NULL first value or no row at all
            // gives VARCHAR.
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
    // The replies of statements before the last are held, and only the last one streams.
    held.clear();
    // For any statement but the last, frames are collected in held and the last flag is ignored.
    FrameBuilder builder(cols, rowsPerFrame_, frameBytes_, ts_, last ? out : Out([&held](std::string&& body, bool) {
                             held.push_back(std::move(body));
                             return true;
                         }));
    auto fail = [&](const std::string& text) {
        sqlite3_finalize(st);
        // The last statement fails through its builder, so unsent frames are dropped; an earlier
        // one sends the failure frame straight and ends the reply.
        if (last)
            builder.fail(text);
        else
            failure(text);
        return false;
    };
    try {
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            if (!builder.addRow(st)) {
                sqlite3_finalize(st);
                return false;
            }
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    builder.finish();
    // True tells runQuery to go on to the next statement; after the last one it is false.
    return !last;
}

void SqlBackend::runQuery(const std::string& sql, const Out& out)
{
    const char* tail = sql.data();
    const char* end = sql.data() + sql.size();
    // A text without statements answers an empty result.
    std::vector<std::string> held;
    // held starts with the frames of an empty result (metadata of no columns and one row set of
    // size 0), which answer a text that holds no statement.
    FrameBuilder({}, rowsPerFrame_, frameBytes_, ts_, [&held](std::string&& body, bool) {
        held.push_back(std::move(body));
        return true;
    }).finish();
    while (tail < end) {
        sqlite3_stmt* st = nullptr;
        const char* next = nullptr;
        // A prepare error ends the reply with a failure; statements already run keep their
        // effects.
        if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &st, &next) != SQLITE_OK) {
            const std::string text = sqlite3_errmsg(db_);
            out(statusFrame(Respond::FAILURE, &text), true);
            return;
        }
        tail = next;
        // Text that prepares to no statement, such as a lone comment, is passed over.
        if (!st) continue;
        // The statement is last when only blanks, semicolons and comments follow it.
        if (!streamStatement(db_, st, onlyBlankLeft(tail, end), out, held)) return;
    }
    // Reached only when no statement was streamed as last; held then carries the latest
    // statement's reply, flagged last on its final frame.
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
        // Column 1 of database_list is the database name; main and any attached databases are
        // listed, temp is left out.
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

// Schemas come in database_list order and tables in name order within each; both patterns use
// patternMatch.
std::vector<TableRef> listTables(sqlite3* db, const std::vector<std::string>& schemas, const std::string& schemaPat,
                                 const std::string& tablePat)
{
    std::vector<TableRef> out;
    for (const auto& s : schemas) {
        if (!patternMatch(schemaPat, s)) continue;
        // The LIKE with its escape leaves out names beginning "sqlite_" with a literal underscore;
        // the schema name is quoted so that any name works.
        std::string q = "SELECT name, type FROM " + quoteIdent(s) +
                        ".sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                        " ORDER BY name";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            // sqlite_master's "view" becomes VIEW; "table" becomes TABLE.
            if (patternMatch(tablePat, name)) out.push_back({s, name, type == "view" ? "VIEW" : "TABLE"});
        }
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<ColumnInfo> tableColumns(sqlite3* db, const TableRef& t)
{
    std::vector<ColumnInfo> cols;
    // table_info returns cid, name, type, notnull, dflt_value and pk in columns 0 to 5.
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
        // The default is the text from the schema as written, e.g. 'abc' with its quotes.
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
    // Every row carries the catalog name given to the constructor and an empty REMARKS.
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
            // An empty declaration leaves wt as VARCHAR.
            wireTypeFromDecl(c.decl.c_str(), wt);
            OdbcType ot = odbcTypeOf(wt);
            bool isTs = ot.dataType == 93;
            bool isChar = ot.dataType == 12;
            // E.g. an INTEGER column gives DATA_TYPE 4, COLUMN_SIZE 10, BUFFER_LENGTH 4,
            // DECIMAL_DIGITS 0 and NUM_PREC_RADIX 10; NULLABLE is 0 for NOT NULL, else 1, and
            // ORDINAL_POSITION counts from 1.
            bool sent =
                b.addRow({Cell::of(catalog_), Cell::of(t.schema), Cell::of(t.name), Cell::of(c.name),
                          Cell::of(ot.dataType), Cell::of(ot.typeName), Cell::of(ot.size), Cell::of(ot.bufferLength),
                          ot.decimalDigits < 0 ? Cell::null() : Cell::of(ot.decimalDigits),
                          ot.numeric ? Cell::of(10) : Cell::null(), Cell::of(c.notNull ? 0 : 1), Cell::of(""),
                          c.hasDefault ? Cell::of(c.dflt) : Cell::null(), Cell::of(isTs ? 9 : ot.dataType),
                          isTs ? Cell::of(3) : Cell::null(), isChar ? Cell::of(ot.size) : Cell::null(),
                          Cell::of(ordinal), Cell::of(c.notNull ? "NO" : "YES")});
            // A false from addRow means the client is gone: no finish, no further frames.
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
        // Sorting by pk puts key columns in key order; the columns with pk 0 come first and are
        // skipped below.
        std::sort(cols.begin(), cols.end(), [](const ColumnInfo& a, const ColumnInfo& c) { return a.pk < c.pk; });
        for (const auto& c : cols)
            if (c.pk > 0 && !b.addRow({Cell::of(catalog_), Cell::of(t.schema), Cell::of(t.name), Cell::of(c.name),
                                       Cell::of(c.pk), Cell::of("PK_" + t.name)}))
                return;
    }
    b.finish();
}

}  // namespace zvtest
