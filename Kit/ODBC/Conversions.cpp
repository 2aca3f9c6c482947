// The SQL to C conversion matrix: default and fixed-size C types, and one
// converter per (value kind, C type class) writing through AppBuffer.
#include "Kit/ODBC/Conversions.h"

#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/RealText.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/SqlData.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

namespace Simba {
namespace ODBC {

using Support::SqlData;

SQLSMALLINT DefaultCType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_SMALLINT: return SQL_C_SSHORT;
    case SQL_TINYINT: return SQL_C_STINYINT;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SQL_C_WCHAR;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_TYPE_DATE:
    case SQL_DATE: return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME: return SQL_C_TYPE_TIME;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return SQL_C_CHAR;
    }
}

SQLLEN FixedCTypeSize(SQLSMALLINT c)
{
    switch (c) {
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT:
    case SQL_C_BIT: return 1;
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_SHORT: return 2;
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_LONG: return 4;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return 8;
    case SQL_C_FLOAT: return sizeof(SQLREAL);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    default: return 0;
    }
}

bool IsKnownCType(SQLSMALLINT c)
{
    switch (c) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
    case SQL_C_DEFAULT: return true;
    default: return FixedCTypeSize(c) != 0;
    }
}

namespace {

enum SrcClass { S_INT, S_REAL, S_TEXT, S_TS, S_BIN, S_COUNT };
enum DstClass { D_CHAR, D_WCHAR, D_INT, D_BIT, D_FLOAT, D_DOUBLE, D_NUMERIC, D_DATE, D_TIME, D_TS, D_BIN, D_COUNT };

using Ctx = ConvCtx;

// Whether this call starts the value (a bound cell, or the first SQLGetData
// piece): a converted form is made anew, else the scratch still holds it.
bool Fresh(const Ctx& c) { return !c.chunk || !c.chunk->started; }

// The cell's text as UTF-8 and as UTF-16.
std::string_view NarrowText(Ctx& c)
{
    if (c.v.kind != CellView::WText) return std::string_view(c.v.s, c.v.n);
    if (Fresh(c)) Support::AssignUtf16ToUtf8(c.scratch.narrow, c.v.w, c.v.wn);
    return c.scratch.narrow;
}

std::u16string_view WideText(Ctx& c)
{
    if (c.v.kind == CellView::WText) return std::u16string_view(c.v.w, c.v.wn);
    if (Fresh(c)) Support::AssignUtf8ToUtf16(c.scratch.wide, c.v.s, c.v.n);
    return c.scratch.wide;
}

ConvResult Ok() { return ConvResult{}; }
ConvResult Warn(SqlStateId s) { return ConvResult{SQL_SUCCESS_WITH_INFO, s}; }
ConvResult Fail(SqlStateId s) { return ConvResult{SQL_ERROR, s}; }
ConvResult NoData() { return ConvResult{SQL_NO_DATA, SqlStateId{}}; }

[[gnu::always_inline]] inline void PutLength(const Ctx& c, SQLLEN len)
{
    AppBuffer::Length(c.t.lenPtr, len);
    if (c.t.indPtr && c.t.indPtr != c.t.lenPtr) AppBuffer::Length(c.t.indPtr, 0);
}

// ---- number helpers --------------------------------------------------

}  // namespace

namespace {

// The text of an integer (a sign and at most 20 digits) into out.
size_t FormatIntegerTo(const CellView& v, char* out)
{
    const bool negative = !v.isUnsigned && v.i < 0;
    const uint64_t u = negative ? 0 - static_cast<uint64_t>(v.i) : static_cast<uint64_t>(v.i);
    *out = '-';
    return static_cast<size_t>(DecimalTo(out + negative, u) - out);
}

}  // namespace

namespace {

// Parses a numeric literal with optional surrounding blanks.
bool ParseNumber(const std::string& in, double& d, bool& isInt, int64_t& i)
{
    size_t b = 0, e = in.size();
    while (b < e && (in[b] == ' ' || in[b] == '\t')) ++b;
    while (e > b && (in[e - 1] == ' ' || in[e - 1] == '\t')) --e;
    std::string s = in.substr(b, e - b);
    if (s.empty()) return false;
    size_t k = 0;
    if (s[k] == '+' || s[k] == '-') ++k;
    size_t digits = 0;
    while (k < s.size() && isdigit(static_cast<unsigned char>(s[k]))) {
        ++k;
        ++digits;
    }
    isInt = true;
    if (k < s.size() && s[k] == '.') {
        isInt = false;
        ++k;
        while (k < s.size() && isdigit(static_cast<unsigned char>(s[k]))) {
            ++k;
            ++digits;
        }
    }
    if (!digits) return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        isInt = false;
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        size_t ed = 0;
        while (k < s.size() && isdigit(static_cast<unsigned char>(s[k]))) {
            ++k;
            ++ed;
        }
        if (!ed) return false;
    }
    if (k != s.size()) return false;
    d = std::strtod(s.c_str(), nullptr);
    if (isInt) {
        errno = 0;
        long long x = std::strtoll(s.c_str(), nullptr, 10);
        if (errno == ERANGE)
            isInt = false;
        else
            i = x;
    }
    return true;
}

// The value as a number: integer when exact, else double.
// Returns 22018 for text that is not a number.
SqlStateId AsNumber(Ctx& c, bool& isInt, int64_t& i, double& d)
{
    switch (c.v.kind) {
    case CellView::Integer:
        isInt = true;
        i = c.v.i;
        d = static_cast<double>(i);
        return SqlStateId{};
    case CellView::Real:
        isInt = false;
        d = c.v.d;
        return SqlStateId{};
    case CellView::Text:
    case CellView::WText:
        if (!ParseNumber(std::string(NarrowText(c)), d, isInt, i)) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        return SqlStateId{};
    default: return DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION;
    }
}

struct IntRange {
    int64_t min;
    uint64_t max;
    int size;
    bool isSigned;
};

IntRange RangeOf(SQLSMALLINT c)
{
    switch (c) {
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: return {INT8_MIN, INT8_MAX, 1, true};
    case SQL_C_UTINYINT: return {0, UINT8_MAX, 1, false};
    case SQL_C_SSHORT:
    case SQL_C_SHORT: return {INT16_MIN, INT16_MAX, 2, true};
    case SQL_C_USHORT: return {0, UINT16_MAX, 2, false};
    case SQL_C_SLONG:
    case SQL_C_LONG: return {INT32_MIN, INT32_MAX, 4, true};
    case SQL_C_ULONG: return {0, UINT32_MAX, 4, false};
    case SQL_C_UBIGINT: return {0, UINT64_MAX, 8, false};
    default: return {INT64_MIN, INT64_MAX, 8, true};
    }
}

void StoreInt(const Ctx& c, const IntRange& r, int64_t x, uint64_t ux, bool useUnsigned)
{
    const uint64_t bits = useUnsigned ? ux : static_cast<uint64_t>(x);
    switch (r.size) {
    case 1: AppBuffer::Value(c.t.buf, static_cast<int8_t>(bits)); break;
    case 2: AppBuffer::Value(c.t.buf, static_cast<int16_t>(bits)); break;
    case 4: AppBuffer::Value(c.t.buf, static_cast<int32_t>(bits)); break;
    default: AppBuffer::Value(c.t.buf, bits); break;
    }
    PutLength(c, r.size);
}

// ---- converters ------------------------------------------------------

using Converter = ConvResult (*)(Ctx&);

ConvResult Restricted(Ctx&) { return Fail(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION); }

// How a text piece goes out: narrow text, wide text, ASCII text widened
// unit by unit, or bytes.
enum class PieceForm { Narrow, Wide, AsciiWide, Binary };

// Whether a whole text of up to maxLen characters goes straight into the
// application's buffer: it fits with its terminator, narrow or wide.
[[gnu::always_inline]] inline bool FitsWhole(const Ctx& c, bool wide, size_t maxLen)
{
    const SQLLEN unit = wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    return c.t.buf && c.t.bufLen >= static_cast<SQLLEN>(maxLen + 1) * unit;
}

// Ends a value returned whole at once: its length, and no piece after it.
[[gnu::always_inline]] inline ConvResult EndWhole(Ctx& c, SQLLEN bytes)
{
    PutLength(c, bytes);
    if (c.chunk) c.chunk->done = true;
    return Ok();
}

// Ends a whole text the formatter wrote in place.
[[gnu::always_inline]] inline ConvResult EndInPlace(Ctx& c, size_t len)
{
    static_cast<char*>(c.t.buf)[len] = '\0';
    return EndWhole(c, static_cast<SQLLEN>(len));
}

// Text pieces: used for text sources into CHAR/WCHAR and binary targets.
// narrow holds the text for every form but Wide, which takes w.
ConvResult TextPieces(Ctx& c, PieceForm form, std::string_view narrow, std::u16string_view w)
{
    const bool wide = form == PieceForm::Wide || form == PieceForm::AsciiWide;
    size_t total = form == PieceForm::Wide ? w.size() : narrow.size();
    size_t offset = c.chunk ? c.chunk->offset : 0;
    size_t remaining = total - offset;
    SQLLEN unit = wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    size_t used;
    switch (form) {
    case PieceForm::Binary:
        used = AppBuffer::BinaryPiece(narrow.data(), narrow.size(), offset, c.t.buf, c.t.bufLen);
        break;
    case PieceForm::Wide: used = AppBuffer::WTextPiece(w.data(), w.size(), offset, c.t.buf, c.t.bufLen); break;
    case PieceForm::AsciiWide:
        used = AppBuffer::AsciiWTextPiece(narrow.data(), narrow.size(), offset, c.t.buf, c.t.bufLen);
        break;
    default: used = AppBuffer::TextPiece(narrow.data(), narrow.size(), offset, c.t.buf, c.t.bufLen); break;
    }
    PutLength(c, static_cast<SQLLEN>(remaining) * unit);
    // Text whose terminator does not fit is cut, also an empty one (its
    // length 0 is not less than the buffer's): the value stays unread.
    const bool cut = used < remaining || (form != PieceForm::Binary && c.t.bufLen < unit);
    if (c.chunk) {
        c.chunk->offset += used;
        if (!cut) c.chunk->done = true;
    }
    if (cut) return Warn(DIAG_STR_RIGHT_TRUNC_WARNING);
    return Ok();
}

const char* const kHex = "0123456789ABCDEF";

// The text of a narrow cell that is not UTF-8, each invalid sequence
// replaced by U+FFFD: the text SQL_C_WCHAR gives.
std::string_view MendedText(Ctx& c)
{
    c.scratch.mended = true;
    Support::AssignUtf8Mended(c.scratch.narrow, c.v.s, c.v.n);
    return c.scratch.narrow;
}

// A narrow text cell as SQL_C_CHAR gives it: its bytes when they are UTF-8,
// else its mended text. A value is checked once, at its first piece.
std::string_view CharText(Ctx& c)
{
    if (c.v.kind != CellView::Text) return NarrowText(c);
    if (Fresh(c)) {
        if (!IsUtf8(c.v.s, c.v.n)) return MendedText(c);
        c.scratch.mended = false;
    }
    return c.scratch.mended ? std::string_view(c.scratch.narrow) : std::string_view(c.v.s, c.v.n);
}

ConvResult TextToChar(Ctx& c)
{
    // The whole text at the first call, when it fits with its terminator.
    if (c.v.kind == CellView::Text && Fresh(c) && FitsWhole(c, false, c.v.n)) {
        if (!AppBuffer::Utf8Text(c.v.s, c.v.n, c.t.buf)) return TextPieces(c, PieceForm::Narrow, MendedText(c), {});
        return EndWhole(c, static_cast<SQLLEN>(c.v.n));
    }
    return TextPieces(c, PieceForm::Narrow, CharText(c), {});
}

// UTF-8 text that is all ASCII has one UTF-16 unit per byte: it is widened
// straight into the buffer, piece by piece, without a UTF-16 copy.
ConvResult TextToWChar(Ctx& c)
{
    if (c.v.kind == CellView::Text) {
        if (Fresh(c)) {
            c.scratch.ascii = IsAscii(c.v.s, c.v.n);
            // The whole text at the first call, when it fits with its terminator.
            if (c.scratch.ascii && FitsWhole(c, true, c.v.n)) {
                AppBuffer::AsciiWTextPiece(c.v.s, c.v.n, 0, c.t.buf, c.t.bufLen);
                return EndWhole(c, static_cast<SQLLEN>(c.v.n * sizeof(SQLWCHAR)));
            }
        }
        if (c.scratch.ascii) return TextPieces(c, PieceForm::AsciiWide, std::string_view(c.v.s, c.v.n), {});
        // Not ASCII: decoded without checking for ASCII again.
        if (Fresh(c)) Support::AssignNonAsciiUtf8ToUtf16(c.scratch.wide, c.v.s, c.v.n);
        return TextPieces(c, PieceForm::Wide, {}, c.scratch.wide);
    }
    return TextPieces(c, PieceForm::Wide, {}, WideText(c));
}

ConvResult TextToBinary(Ctx& c) { return TextPieces(c, PieceForm::Binary, NarrowText(c), {}); }

// Binary to character: two hex digits per byte, made in the scratch form.
template<class Str> const Str& HexDigits(Ctx& c, Str& h)
{
    if (Fresh(c)) {
        h.clear();
        for (size_t k = 0; k < c.v.n; ++k) {
            unsigned char b = static_cast<unsigned char>(c.v.s[k]);
            h.push_back(static_cast<typename Str::value_type>(kHex[b >> 4]));
            h.push_back(static_cast<typename Str::value_type>(kHex[b & 15]));
        }
    }
    return h;
}

ConvResult BinToChar(Ctx& c) { return TextPieces(c, PieceForm::Narrow, HexDigits(c, c.scratch.narrow), {}); }
ConvResult BinToWChar(Ctx& c) { return TextPieces(c, PieceForm::Wide, {}, HexDigits(c, c.scratch.wide)); }

// Writes ASCII text like AppBuffer::String: cut to the buffer with a
// terminator; *total gets the whole length in bytes.
void PutAscii(const char* p, size_t len, bool wide, void* buf, SQLLEN capBytes, SQLLEN* total)
{
    if (!wide) {
        *total = static_cast<SQLLEN>(len);
        if (!buf || capBytes <= 0) return;
        size_t n = std::min(len, static_cast<size_t>(capBytes - 1));
        std::memcpy(buf, p, n);
        static_cast<char*>(buf)[n] = '\0';
        return;
    }
    *total = static_cast<SQLLEN>(len * sizeof(SQLWCHAR));
    SQLLEN capUnits = capBytes / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    if (!buf || capUnits <= 0) return;
    size_t n = std::min(len, static_cast<size_t>(capUnits - 1));
    SQLWCHAR* out = static_cast<SQLWCHAR*>(buf);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>(p[i]));
    out[n] = 0;
}

// Writes a whole ASCII text (number or date) that must not be cut: 22003
// when not even the significant part fits; 01004 when only fraction digits
// are lost.
ConvResult WholeText(Ctx& c, const char* p, size_t len, bool wide, size_t mustFit)
{
    SQLLEN unit = wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    SQLLEN need = static_cast<SQLLEN>(len + 1) * unit;
    bool cut = c.t.buf && c.t.bufLen < need;
    if (cut && c.t.bufLen < static_cast<SQLLEN>(mustFit + 1) * unit) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    SQLLEN total = 0;
    PutAscii(p, len, wide, c.t.buf, c.t.bufLen, &total);
    PutLength(c, total);
    if (c.chunk) c.chunk->done = true;
    return cut ? Warn(DIAG_STR_RIGHT_TRUNC_WARNING) : Ok();
}

size_t SignificantPart(const char* p, size_t len)
{
    for (size_t k = 0; k < len; ++k)
        if (p[k] == 'e' || p[k] == 'E') return len;
    for (size_t k = 0; k < len; ++k)
        if (p[k] == '.') return k;
    return len;
}

// The text of a number (at most 32 bytes) into out.
size_t FormatNumberTo(const CellView& v, char* out)
{
    if (v.kind != CellView::Integer) return FormatRealTo(v.d, v.sqlType == SQL_REAL, out);
    return FormatIntegerTo(v, out);
}

// The same in a wide buffer: the text is widened where it stands, from the
// end back, as unit i covers bytes 2i and 2i + 1, past every byte still to
// be read.
ConvResult EndWideInPlace(Ctx& c, size_t len)
{
    const unsigned char* p = static_cast<const unsigned char*>(c.t.buf);
    SQLWCHAR* out = static_cast<SQLWCHAR*>(c.t.buf);
    out[len] = 0;
    for (size_t i = len; i-- > 0;) out[i] = p[i];
    return EndWhole(c, static_cast<SQLLEN>(len * sizeof(SQLWCHAR)));
}

// Ends a whole text that formatter writes straight into a buffer that
// FitsWhole found large enough, narrow or wide.
template<class F> [[gnu::always_inline]] inline ConvResult WriteInPlace(Ctx& c, bool wide, F formatter)
{
    const size_t len = formatter(static_cast<char*>(c.t.buf));
    return wide ? EndWideInPlace(c, len) : EndInPlace(c, len);
}

ConvResult NumberToChar(Ctx& c, bool wide)
{
    if (FitsWhole(c, wide, 32)) return WriteInPlace(c, wide, [&c](char* out) { return FormatNumberTo(c.v, out); });
    char buf[32];
    size_t len = FormatNumberTo(c.v, buf);
    return WholeText(c, buf, len, wide, SignificantPart(buf, len));
}
ConvResult NumToChar(Ctx& c) { return NumberToChar(c, false); }
ConvResult NumToWChar(Ctx& c) { return NumberToChar(c, true); }

// Integers into a buffer that holds any of them whole, without the
// floating-point cases.
ConvResult IntegerToChar(Ctx& c, bool wide)
{
    if (FitsWhole(c, wide, 21)) return WriteInPlace(c, wide, [&c](char* out) { return FormatIntegerTo(c.v, out); });
    return NumberToChar(c, wide);
}
ConvResult IntToChar(Ctx& c) { return IntegerToChar(c, false); }
ConvResult IntToWChar(Ctx& c) { return IntegerToChar(c, true); }

size_t FormatTimestampTo(const SQL_TIMESTAMP_STRUCT& ts, char* out);

ConvResult TsToCharImpl(Ctx& c, bool wide)
{
    if (FitsWhole(c, wide, 64))
        return WriteInPlace(c, wide, [&c](char* out) { return FormatTimestampTo(c.v.ts, out); });
    char buf[64];
    size_t len = FormatTimestampTo(c.v.ts, buf);
    // Whole seconds must fit (19 characters, one more for a five-digit year).
    const void* dot = std::memchr(buf, '.', len);
    return WholeText(c, buf, len, wide, dot ? static_cast<size_t>(static_cast<const char*>(dot) - buf) : len);
}
ConvResult TsToChar(Ctx& c) { return TsToCharImpl(c, false); }
ConvResult TsToWChar(Ctx& c) { return TsToCharImpl(c, true); }

// A numeric literal read exactly for an integer target: the magnitude of
// its integer part once the exponent has moved the point, its sign, and
// whether nonzero digits were left after the point.
struct ExactInteger {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflow = false;  // the integer part exceeds 2^64 - 1
    bool fraction = false;
};

// False for text that is not a numeric literal (blanks around it allowed).
bool ParseExactInteger(std::string_view s, ExactInteger& out)
{
    out = ExactInteger{};
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    size_t k = b;
    if (k < e && (s[k] == '+' || s[k] == '-')) out.negative = s[k++] == '-';
    const size_t intStart = k;
    while (k < e && s[k] >= '0' && s[k] <= '9') ++k;
    const size_t intEnd = k;
    size_t fracStart = k, fracEnd = k;
    if (k < e && s[k] == '.') {
        fracStart = ++k;
        while (k < e && s[k] >= '0' && s[k] <= '9') ++k;
        fracEnd = k;
    }
    if (intEnd == intStart && fracEnd == fracStart) return false;
    int64_t exp10 = 0;
    if (k < e && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        bool neg = false;
        if (k < e && (s[k] == '+' || s[k] == '-')) neg = s[k++] == '-';
        const size_t expStart = k;
        for (; k < e && s[k] >= '0' && s[k] <= '9'; ++k)
            if (exp10 < 1000000000000LL) exp10 = exp10 * 10 + (s[k] - '0');
        if (k == expStart) return false;
        if (neg) exp10 = -exp10;
    }
    if (k != e) return false;
    // The digits as one run; the point stands after `point` of them.
    const int64_t intCount = static_cast<int64_t>(intEnd - intStart);
    const int64_t count = intCount + static_cast<int64_t>(fracEnd - fracStart);
    const int64_t point = intCount + exp10;
    auto digit = [&](int64_t i) {
        return i < intCount ? s[intStart + static_cast<size_t>(i)] - '0'
                            : s[fracStart + static_cast<size_t>(i - intCount)] - '0';
    };
    for (int64_t i = 0; i < count; ++i) {
        const int d = digit(i);
        if (i >= point) {
            if (d) out.fraction = true;
            continue;
        }
        if (out.overflow) continue;
        if (out.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / 10)
            out.overflow = true;
        else
            out.magnitude = out.magnitude * 10 + static_cast<uint64_t>(d);
    }
    // Zeros the exponent adds after the last digit.
    for (int64_t z = point - count; z > 0 && out.magnitude && !out.overflow; --z) {
        if (out.magnitude > UINT64_MAX / 10)
            out.overflow = true;
        else
            out.magnitude *= 10;
    }
    return true;
}

// A text cell into an integer type, exactly: 22003 only when the integer
// part lies outside the type, 01S07 when a fraction was dropped.
ConvResult TextToInt(Ctx& c, const IntRange& r)
{
    ExactInteger x;
    if (!ParseExactInteger(NarrowText(c), x)) return Fail(DIAG_INVALID_CHAR_VAL_FOR_CAST);
    if (x.overflow) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    if (x.negative && x.magnitude) {
        const uint64_t limit = r.isSigned ? 0 - static_cast<uint64_t>(r.min) : 0;
        if (x.magnitude > limit) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        StoreInt(c, r, static_cast<int64_t>(0 - x.magnitude), 0, false);
    } else {
        if (x.magnitude > r.max) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        StoreInt(c, r, 0, x.magnitude, true);
    }
    return x.fraction ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
}

// Stores a fixed-size value whole.
template<class T> [[gnu::always_inline]] inline ConvResult PutFixed(Ctx& c, T v)
{
    AppBuffer::Value(c.t.buf, v);
    PutLength(c, sizeof v);
    return Ok();
}

ConvResult AnyToInt(Ctx& c);

// The common cases are kept short: the rest goes out of line.
ConvResult ToInt(Ctx& c)
{
    // A signed integer cell into a 64- or 32-bit signed target: stored as it is.
    if (c.v.kind == CellView::Integer && !c.v.isUnsigned) {
        if (c.cType == SQL_C_SBIGINT) return PutFixed(c, static_cast<int64_t>(c.v.i));
        if ((c.cType == SQL_C_SLONG || c.cType == SQL_C_LONG) && c.v.i >= INT32_MIN && c.v.i <= INT32_MAX)
            return PutFixed(c, static_cast<int32_t>(c.v.i));
    }
    return AnyToInt(c);
}

[[gnu::noinline]] ConvResult AnyToInt(Ctx& c)
{
    bool isInt = true;
    int64_t i = c.v.i;
    double d = 0;
    const IntRange r = RangeOf(c.cType);
    bool fractional = false;
    if (c.v.kind == CellView::Text || c.v.kind == CellView::WText) return TextToInt(c, r);
    if (c.v.kind == CellView::Integer) {
        if (c.v.isUnsigned) {
            uint64_t u = static_cast<uint64_t>(c.v.i);
            if (u > r.max) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
            StoreInt(c, r, 0, u, true);
            return Ok();
        }
    } else if (SqlStateId st = AsNumber(c, isInt, i, d)) {
        return Fail(st);
    }
    if (!isInt) {
        if (std::isnan(d)) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        double t = std::trunc(d);
        fractional = (t != d);
        if (r.isSigned) {
            if (t < static_cast<double>(r.min) || t >= 9223372036854775808.0 || t > static_cast<double>(r.max))
                return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
            i = static_cast<int64_t>(t);
        } else {
            if (t < 0 || t >= 18446744073709551616.0 || t > static_cast<double>(r.max))
                return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
            StoreInt(c, r, 0, static_cast<uint64_t>(t), true);
            return fractional ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
        }
    }
    if (r.isSigned) {
        if (i < r.min || (i > 0 && static_cast<uint64_t>(i) > r.max)) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        StoreInt(c, r, i, 0, false);
    } else {
        if (i < 0 || static_cast<uint64_t>(i) > r.max) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        StoreInt(c, r, 0, static_cast<uint64_t>(i), true);
    }
    return fractional ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
}

ConvResult PutBit(Ctx& c, unsigned char b, bool fraction)
{
    AppBuffer::Fixed(c.t.buf, &b, 1);
    PutLength(c, 1);
    return fraction ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
}

ConvResult ToBit(Ctx& c)
{
    if (c.v.kind == CellView::Text || c.v.kind == CellView::WText) {
        ExactInteger x;
        if (!ParseExactInteger(NarrowText(c), x)) return Fail(DIAG_INVALID_CHAR_VAL_FOR_CAST);
        if (x.overflow || x.magnitude >= 2 || (x.negative && (x.magnitude || x.fraction)))
            return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        return PutBit(c, static_cast<unsigned char>(x.magnitude), x.fraction);
    }
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
    if (SqlStateId st = AsNumber(c, isInt, i, d)) return Fail(st);
    if (isInt) d = static_cast<double>(i);
    if (std::isnan(d) || d < 0 || d >= 2) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    return PutBit(c, d >= 1 ? 1 : 0, !(d == 0 || d == 1));
}

[[gnu::noinline]] ConvResult ToFloatImpl(Ctx& c, bool single)
{
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
    if (SqlStateId st = AsNumber(c, isInt, i, d)) return Fail(st);
    if (isInt) d = c.v.isUnsigned ? static_cast<double>(static_cast<uint64_t>(i)) : static_cast<double>(i);
    // A literal beyond the largest double; a real cell's Inf or NaN passes.
    const bool text = c.v.kind == CellView::Text || c.v.kind == CellView::WText;
    if (text && !std::isfinite(d)) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    if (single) {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        float f = static_cast<float>(d);
        AppBuffer::Value(c.t.buf, f);
        PutLength(c, sizeof f);
    } else {
        AppBuffer::Value(c.t.buf, d);
        PutLength(c, sizeof d);
    }
    return Ok();
}
ConvResult ToFloat(Ctx& c) { return ToFloatImpl(c, true); }
ConvResult ToDouble(Ctx& c)
{
    if (c.v.kind == CellView::Real) return PutFixed(c, c.v.d);
    return ToFloatImpl(c, false);
}

// Turns a numeric literal ("-1.5e-3", " 12.50 ") into its digits and the
// number of them after the decimal point; the sign is dropped. The exponent
// is bounded before any digit is added: no state, or 22018 for a malformed
// literal, 22003 for a magnitude no numeric can hold. lost is set when a
// nonzero value is too small for any scale (it becomes 0).
SqlStateId PlainDecimal(const std::string& in, std::string& digits, int& fracDigits, bool& lost)
{
    const int kMaxDigits = 400;
    lost = false;
    size_t b = in.find_first_not_of(" \t"), e = in.find_last_not_of(" \t");
    if (b == std::string::npos) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    std::string s = in.substr(b, e - b + 1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s = s.substr(1);
    long exp10 = 0;
    size_t ePos = s.find_first_of("eE");
    if (ePos != std::string::npos) {
        size_t k = ePos + 1;
        bool neg = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) neg = s[k++] == '-';
        if (k == s.size()) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        for (; k < s.size(); ++k) {
            if (!isdigit(static_cast<unsigned char>(s[k]))) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
            if (exp10 < 1000000) exp10 = exp10 * 10 + (s[k] - '0');
        }
        if (neg) exp10 = -exp10;
        s.resize(ePos);
    }
    size_t dot = s.find('.');
    digits = dot == std::string::npos ? s : s.substr(0, dot) + s.substr(dot + 1);
    long frac = dot == std::string::npos ? 0 : static_cast<long>(s.size() - dot - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    size_t nz = digits.find_first_not_of('0');
    if (nz == std::string::npos) {
        digits = "0";
        fracDigits = 0;
        return SqlStateId{};
    }
    digits.erase(0, nz);
    frac -= exp10;
    // Digits before the decimal point once the exponent is applied.
    if (static_cast<long>(digits.size()) - frac > kMaxDigits) return DIAG_NUMERIC_OUT_OF_RANGE;
    if (frac > kMaxDigits) {
        digits = "0";
        fracDigits = 0;
        lost = true;
        return SqlStateId{};
    }
    if (frac < 0) digits.append(static_cast<size_t>(-frac), '0');
    fracDigits = frac < 0 ? 0 : static_cast<int>(frac);
    return SqlStateId{};
}

// The exact decimal digits of an integral double's magnitude, m * 2^e with
// e >= 0 once m's trailing zero bits are dropped.
std::string IntegralDigits(double d)
{
    int e2 = 0;
    const double m = std::frexp(std::fabs(d), &e2);
    uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
    e2 -= 53;
    if (!mant) return "0";
    while (!(mant & 1)) {
        mant >>= 1;
        ++e2;
    }
    const uint32_t kBase = 1000000000u;
    std::vector<uint32_t> limbs{static_cast<uint32_t>(mant % kBase), static_cast<uint32_t>(mant / kBase % kBase),
                                static_cast<uint32_t>(mant / kBase / kBase)};
    for (int k = e2; k > 0; k -= 29) {
        const uint32_t f = 1u << std::min(k, 29);
        uint64_t carry = 0;
        for (uint32_t& l : limbs) {
            const uint64_t x = static_cast<uint64_t>(l) * f + carry;
            l = static_cast<uint32_t>(x % kBase);
            carry = x / kBase;
        }
        while (carry) {
            limbs.push_back(static_cast<uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    std::string digits = std::to_string(limbs.back());
    char part[10];
    for (size_t k = limbs.size() - 1; k-- > 0;) {
        std::snprintf(part, sizeof part, "%09u", limbs[k]);
        digits += part;
    }
    return digits;
}

ConvResult ToNumeric(Ctx& c)
{
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
    if (SqlStateId st = AsNumber(c, isInt, i, d)) return Fail(st);
    // Decimal digits of the value: integer part and fraction.
    std::string digits;
    bool negative = false;
    bool lost = false;
    int fracDigits = 0;
    if (isInt) {
        negative = i < 0 && !c.v.isUnsigned;
        uint64_t u = c.v.isUnsigned ? static_cast<uint64_t>(i)
                                    : (negative ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i));
        digits = std::to_string(u);
    } else {
        if (!std::isfinite(d)) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
        negative = d < 0;
        if (c.v.kind == CellView::Text || c.v.kind == CellView::WText) {
            // The literal's own digits, cut at the scale.
            if (SqlStateId st = PlainDecimal(std::string(NarrowText(c)), digits, fracDigits, lost)) return Fail(st);
        } else if (d == std::trunc(d)) {
            // An integral double exactly (2^63 stays 9223372036854775808).
            digits = IntegralDigits(d);
        } else {
            // Any other the digits SQL_C_CHAR shows, cut at the scale as a text's.
            char text[32];
            const size_t len = FormatRealTo(std::fabs(d), c.v.sqlType == SQL_REAL, text);
            if (SqlStateId st = PlainDecimal(std::string(text, len), digits, fracDigits, lost)) return Fail(st);
        }
    }
    int scale = c.t.scale;
    bool truncated = lost;
    // Bring the digits to the target scale.
    while (fracDigits > scale) {
        if (!digits.empty()) {
            if (digits.back() != '0') truncated = true;
            digits.pop_back();
        }
        --fracDigits;
    }
    while (fracDigits < scale) {
        digits.push_back('0');
        ++fracDigits;
    }
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    int precision = c.t.precision > 0 ? c.t.precision : 38;
    if (static_cast<int>(digits.size()) > precision && digits != "0") return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    // Magnitude as a 128-bit little-endian integer.
    unsigned char val[SQL_MAX_NUMERIC_LEN] = {0};
    for (char ch : digits) {
        unsigned carry = static_cast<unsigned>(ch - '0');
        for (int k = 0; k < SQL_MAX_NUMERIC_LEN; ++k) {
            unsigned x = val[k] * 10u + carry;
            val[k] = static_cast<unsigned char>(x & 0xFF);
            carry = x >> 8;
        }
        if (carry) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    }
    SQL_NUMERIC_STRUCT n{};
    n.precision = static_cast<SQLCHAR>(precision);
    n.scale = static_cast<SQLSCHAR>(scale);
    n.sign = negative && digits != "0" ? 0 : 1;
    std::memcpy(n.val, val, sizeof val);
    AppBuffer::Value(c.t.buf, n);
    PutLength(c, sizeof n);
    return truncated ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
}

bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 10000 || m < 1 || m > 12 || d < 1) return false;
    int dm = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dm = 29;
    return d <= dm;
}

// Reads exactly count ASCII digits at p into v; false when one is not a digit.
bool Digits(const char*& p, int count, int& v)
{
    v = 0;
    for (int k = 0; k < count; ++k, ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    return true;
}

// Parses "yyyy-mm-dd", "hh:mm:ss" or "yyyy-mm-dd hh:mm:ss[.f]", blanks
// around it allowed; every field is digits only. lost tells whether non-zero
// digits of the fraction past the ninth were dropped.
// Returns no state or the state to raise.
SqlStateId ParseDateTimeText(const std::string& in, SQL_TIMESTAMP_STRUCT& ts, bool& hasDate, bool& hasTime, bool& lost)
{
    ts = SQL_TIMESTAMP_STRUCT{};
    hasDate = hasTime = lost = false;
    size_t b = in.find_first_not_of(" \t");
    if (b == std::string::npos) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    const std::string s = in.substr(b, in.find_last_not_of(" \t") - b + 1);
    const char* p = s.c_str();
    // Four digits of year, or the five of year 10000, as far as the wire's timestamps reach.
    size_t lead = 0;
    while (p[lead] >= '0' && p[lead] <= '9') ++lead;
    if ((lead == 4 || lead == 5) && p[lead] == '-') {
        int y, mo, d;
        if (!Digits(p, static_cast<int>(lead), y) || *p++ != '-' || !Digits(p, 2, mo) || *p++ != '-' ||
            !Digits(p, 2, d))
            return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        hasDate = true;
        if (!ValidDate(y, mo, d) || (lead == 5 && y != 10000)) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        ts.year = static_cast<SQLSMALLINT>(y);
        ts.month = static_cast<SQLUSMALLINT>(mo);
        ts.day = static_cast<SQLUSMALLINT>(d);
        if (*p == ' ' || *p == 'T')
            ++p;
        else if (*p)
            return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    }
    if (*p) {
        int h, mi, sec;
        if (!Digits(p, 2, h) || *p++ != ':' || !Digits(p, 2, mi) || *p++ != ':' || !Digits(p, 2, sec))
            return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        hasTime = true;
        if (h > 23 || mi > 59 || sec > 59) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
        ts.hour = static_cast<SQLUSMALLINT>(h);
        ts.minute = static_cast<SQLUSMALLINT>(mi);
        ts.second = static_cast<SQLUSMALLINT>(sec);
        if (*p == '.') {
            ++p;
            if (*p < '0' || *p > '9') return DIAG_INVALID_CHAR_VAL_FOR_CAST;
            unsigned long frac = 0;
            int digits = 0;
            for (; *p >= '0' && *p <= '9'; ++p) {
                if (digits < 9) {
                    frac = frac * 10 + static_cast<unsigned>(*p - '0');
                    ++digits;
                } else if (*p != '0') {
                    lost = true;
                }
            }
            for (; digits < 9; ++digits) frac *= 10;
            ts.fraction = static_cast<SQLUINTEGER>(frac);
        }
        if (*p) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    }
    if (!hasDate && !hasTime) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    return SqlStateId{};
}

// What a date, time or timestamp target needs of a text: a date, a time,
// or either (a time alone then takes the current local date).
enum class Needs { Date, Time, Either };

// Today's date in local time into ts.
void PutToday(SQL_TIMESTAMP_STRUCT& ts)
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) return;
    ts.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
    ts.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
    ts.day = static_cast<SQLUSMALLINT>(local.tm_mday);
}

// The cell as a timestamp with what needs asks for: no state, or the state
// to fail with. hasTime tells whether it has a time, lost whether a text's
// fraction had non-zero digits past the ninth.
SqlStateId SourceTimestamp(Ctx& c, Needs needs, SQL_TIMESTAMP_STRUCT& ts, bool& hasTime, bool& lost)
{
    bool hasDate = true;
    hasTime = true;
    lost = false;
    if (c.v.kind == CellView::Timestamp) {
        ts = c.v.ts;
    } else if (c.v.kind == CellView::Text || c.v.kind == CellView::WText) {
        if (SqlStateId st = ParseDateTimeText(std::string(NarrowText(c)), ts, hasDate, hasTime, lost)) return st;
    } else {
        return DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION;
    }
    if (needs == Needs::Either && !hasDate) {
        PutToday(ts);
        return SqlStateId{};
    }
    if (!(needs == Needs::Time ? hasTime : hasDate)) return DIAG_INVALID_CHAR_VAL_FOR_CAST;
    return SqlStateId{};
}

// Stores a date, time or timestamp struct; 01S07 when part of the value was dropped.
template<class T> ConvResult PutDateTime(Ctx& c, const T& out, bool dropped)
{
    AppBuffer::Value(c.t.buf, out);
    PutLength(c, sizeof out);
    return dropped ? Warn(DIAG_FRACTIONAL_TRUNC) : Ok();
}

ConvResult ToDate(Ctx& c)
{
    SQL_TIMESTAMP_STRUCT ts;
    bool ht, lost;
    if (SqlStateId st = SourceTimestamp(c, Needs::Date, ts, ht, lost)) return Fail(st);
    return PutDateTime(c, SQL_DATE_STRUCT{ts.year, ts.month, ts.day},
                       ht && (ts.hour || ts.minute || ts.second || ts.fraction || lost));
}

ConvResult ToTime(Ctx& c)
{
    SQL_TIMESTAMP_STRUCT ts;
    bool ht, lost;
    if (SqlStateId st = SourceTimestamp(c, Needs::Time, ts, ht, lost)) return Fail(st);
    return PutDateTime(c, SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second}, ts.fraction != 0 || lost);
}

[[gnu::noinline]] ConvResult AnyToTimestamp(Ctx& c)
{
    SQL_TIMESTAMP_STRUCT ts;
    bool ht, lost;
    if (SqlStateId st = SourceTimestamp(c, Needs::Either, ts, ht, lost)) return Fail(st);
    return PutDateTime(c, ts, lost);
}

ConvResult ToTimestamp(Ctx& c)
{
    if (c.v.kind == CellView::Timestamp) return PutFixed(c, c.v.ts);
    return AnyToTimestamp(c);
}

// Fixed-size binary image of a number or timestamp.
ConvResult FixedToBinary(Ctx& c)
{
    unsigned char raw[sizeof(SQL_TIMESTAMP_STRUCT)];
    size_t n = 0;
    if (c.v.kind == CellView::Timestamp) {
        n = sizeof c.v.ts;
        std::memcpy(raw, &c.v.ts, n);
    } else if (c.v.kind == CellView::Integer) {
        switch (c.v.sqlType) {
        case SQL_SMALLINT: {
            int16_t x = static_cast<int16_t>(c.v.i);
            n = 2;
            std::memcpy(raw, &x, n);
            break;
        }
        case SQL_INTEGER: {
            int32_t x = static_cast<int32_t>(c.v.i);
            n = 4;
            std::memcpy(raw, &x, n);
            break;
        }
        case SQL_TINYINT:
        case SQL_BIT: {
            int8_t x = static_cast<int8_t>(c.v.i);
            n = 1;
            std::memcpy(raw, &x, n);
            break;
        }
        default: {
            int64_t x = c.v.i;
            n = 8;
            std::memcpy(raw, &x, n);
            break;
        }
        }
    } else {
        if (c.v.sqlType == SQL_REAL) {
            float f = static_cast<float>(c.v.d);
            n = 4;
            std::memcpy(raw, &f, n);
        } else {
            n = 8;
            std::memcpy(raw, &c.v.d, n);
        }
    }
    if (c.t.buf && c.t.bufLen < static_cast<SQLLEN>(n)) return Fail(DIAG_NUMERIC_OUT_OF_RANGE);
    AppBuffer::Fixed(c.t.buf, raw, n);
    PutLength(c, static_cast<SQLLEN>(n));
    if (c.chunk) c.chunk->done = true;
    return Ok();
}

// The matrix: rows are SQL value kinds, columns C type classes.
const Converter kMatrix[S_COUNT][D_COUNT] = {
    //           CHAR        WCHAR       INT         BIT         FLOAT       DOUBLE      NUMERIC     DATE        TIME        TIMESTAMP   BINARY
    /* INT  */ {IntToChar, IntToWChar, ToInt, ToBit, ToFloat, ToDouble, ToNumeric, Restricted, Restricted, Restricted,
                FixedToBinary},
    /* REAL */
    {NumToChar, NumToWChar, ToInt, ToBit, ToFloat, ToDouble, ToNumeric, Restricted, Restricted, Restricted,
     FixedToBinary},
    /* TEXT */
    {TextToChar, TextToWChar, ToInt, ToBit, ToFloat, ToDouble, ToNumeric, ToDate, ToTime, ToTimestamp, TextToBinary},
    /* TS   */
    {TsToChar, TsToWChar, Restricted, Restricted, Restricted, Restricted, Restricted, ToDate, ToTime, ToTimestamp,
     FixedToBinary},
    /* BIN  */
    {BinToChar, BinToWChar, Restricted, Restricted, Restricted, Restricted, Restricted, Restricted, Restricted,
     Restricted, TextToBinary},
};

// Readers: one per way a SqlData stores its value.
void ReadInt8(const SqlData& d, CellView& v) { v.i = d.IsUnsigned() ? d.GetUInt8() : d.GetInt8(); }
void ReadInt16(const SqlData& d, CellView& v) { v.i = d.IsUnsigned() ? d.GetUInt16() : d.GetInt16(); }
void ReadInt32(const SqlData& d, CellView& v)
{
    v.i = d.IsUnsigned() ? static_cast<int64_t>(d.GetUInt32()) : d.GetInt32();
}
void ReadInt64(const SqlData& d, CellView& v)
{
    v.i = d.GetInt64();
    v.isUnsigned = d.IsUnsigned();
}
void ReadFloat(const SqlData& d, CellView& v) { v.d = d.GetFloat(); }
void ReadDouble(const SqlData& d, CellView& v) { v.d = d.GetDouble(); }
void ReadChars(const SqlData& d, CellView& v)
{
    const std::string_view s = d.GetCharsView();
    v.s = s.data();
    v.n = s.size();
}
void ReadWChars(const SqlData& d, CellView& v)
{
    const std::u16string& w = d.GetWChars();
    v.w = w.data();
    v.wn = w.size();
}
void ReadTimestamp(const SqlData& d, CellView& v)
{
    const auto& x = d.GetTimestamp();
    v.ts = SQL_TIMESTAMP_STRUCT{x.Year, x.Month, x.Day, x.Hour, x.Minute, x.Second, x.Fraction};
}
void ReadDate(const SqlData& d, CellView& v)
{
    const auto& x = d.GetDate();
    v.ts = SQL_TIMESTAMP_STRUCT{x.Year, x.Month, x.Day, 0, 0, 0, 0};
}
void ReadTime(const SqlData& d, CellView& v)
{
    const auto& x = d.GetTime();
    v.ts = SQL_TIMESTAMP_STRUCT{1970, 1, 1, x.Hour, x.Minute, x.Second, x.Fraction};
}

struct Storage {
    CellView::Kind kind;
    int src;
    void (*read)(const SqlData&, CellView&);
};

Storage StorageOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT: return {CellView::Integer, S_INT, ReadInt8};
    case SQL_SMALLINT: return {CellView::Integer, S_INT, ReadInt16};
    case SQL_INTEGER: return {CellView::Integer, S_INT, ReadInt32};
    case SQL_BIGINT: return {CellView::Integer, S_INT, ReadInt64};
    case SQL_REAL: return {CellView::Real, S_REAL, ReadFloat};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {CellView::Real, S_REAL, ReadDouble};
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return {CellView::WText, S_TEXT, ReadWChars};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {CellView::Timestamp, S_TS, ReadTimestamp};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {CellView::Timestamp, S_TS, ReadDate};
    case SQL_TYPE_TIME:
    case SQL_TIME: return {CellView::Timestamp, S_TS, ReadTime};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case SQL_GUID: return {CellView::Binary, S_BIN, ReadChars};
    default: return {CellView::Text, S_TEXT, ReadChars};
    }
}

int DstOf(SQLSMALLINT c)
{
    switch (c) {
    case SQL_C_CHAR: return D_CHAR;
    case SQL_C_WCHAR: return D_WCHAR;
    case SQL_C_BIT: return D_BIT;
    case SQL_C_FLOAT: return D_FLOAT;
    case SQL_C_DOUBLE: return D_DOUBLE;
    case SQL_C_NUMERIC: return D_NUMERIC;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return D_DATE;
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return D_TIME;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return D_TS;
    case SQL_C_BINARY: return D_BIN;
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_SHORT:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_LONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return D_INT;
    default: return -1;
    }
}

}  // namespace

namespace {

// The two digits of v (below 100), from a table of "00" to "99": a
// timestamp's fields are laid out two digits at a time.
inline char* Two(char* p, unsigned v)
{
    static const char kTwoDigits[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    std::memcpy(p, kTwoDigits + 2 * v, 2);
    return p + 2;
}

// "YYYY-MM-DD hh:mm:ss[.fffffffff]" with trailing zeros of the fraction
// dropped, as "%04d-%02u-%02u %02u:%02u:%02u" and ".%09u" write it.
// Writes at most 64 bytes into out; returns the length.
size_t FormatTimestampTo(const SQL_TIMESTAMP_STRUCT& ts, char* out)
{
    size_t len;
    if (ts.year >= 0 && ts.year <= 9999 && ts.month <= 99 && ts.day <= 99 && ts.hour <= 99 && ts.minute <= 99 &&
        ts.second <= 99) {
        char* p = out;
        unsigned y = static_cast<unsigned>(ts.year);
        p = Two(p, y / 100);
        p = Two(p, y % 100);
        *p++ = '-';
        p = Two(p, ts.month);
        *p++ = '-';
        p = Two(p, ts.day);
        *p++ = ' ';
        p = Two(p, ts.hour);
        *p++ = ':';
        p = Two(p, ts.minute);
        *p++ = ':';
        p = Two(p, ts.second);
        len = static_cast<size_t>(p - out);
    } else {
        int n = std::snprintf(out, 48, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                              ts.second);
        len = n < 0 ? 0 : std::min(static_cast<size_t>(n), static_cast<size_t>(47));
    }
    if (ts.fraction) {
        char f[16] = {};
        unsigned v = static_cast<unsigned>(ts.fraction);
        size_t fl;
        if (v <= 999999999u) {
            for (int k = 8; k >= 0; --k) {
                f[k] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            fl = 9;
        } else {
            char* e = std::to_chars(f, f + sizeof f, v).ptr;
            fl = static_cast<size_t>(e - f);
        }
        while (fl > 0 && f[fl - 1] == '0') --fl;
        out[len++] = '.';
        std::memcpy(out + len, f, fl);
        len += fl;
    }
    return len;
}

}  // namespace

ColumnConverter ChooseConverter(SQLSMALLINT storageType, SQLSMALLINT columnType, SQLSMALLINT cType)
{
    ColumnConverter conv;
    conv.appType = cType;
    conv.cType = cType == SQL_C_DEFAULT ? DefaultCType(columnType) : cType;
    conv.storageType = storageType;
    conv.fixedSize = FixedCTypeSize(conv.cType);
    const int dst = DstOf(conv.cType);
    if (dst < 0) return conv;
    const Storage st = StorageOf(storageType);
    conv.read = st.read;
    conv.write = kMatrix[st.src][dst];
    conv.kind = static_cast<unsigned char>(st.kind);
    conv.pieces = dst == D_CHAR || dst == D_WCHAR || dst == D_BIN;
    return conv;
}

bool ViewOf(const ColumnConverter& conv, const SqlData& d, CellView& v)
{
    v.isNull = d.IsNull() || !d.HasBeenWritten();
    if (v.isNull) return false;
    v.kind = static_cast<CellView::Kind>(conv.kind);
    v.sqlType = d.GetSqlType();
    v.isUnsigned = false;  // the view may hold another column's cell
    if (conv.read) conv.read(d, v);
    return true;
}

ConvResult ConvertCellAside(const CellView& v, const ConvTarget& t, ChunkState* chunk)
{
    if (chunk && chunk->done) return NoData();
    if (v.isNull) {
        if (!t.indPtr) return Fail(DIAG_INDICATOR_VAR_REQUIRED);
        AppBuffer::Length(t.indPtr, SQL_NULL_DATA);
        if (chunk) chunk->done = true;
        return Ok();
    }
    return Fail(DIAG_INVALID_APP_BUFFER_TYPE);
}

}  // namespace ODBC
}  // namespace Simba
