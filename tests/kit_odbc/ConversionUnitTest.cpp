// The conversions and the buffer writer without a Driver Manager: pieces of
// long texts, bounded numeric literals, clamped lengths. Every write lands
// in a buffer with guard bytes on both sides.
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Conversions.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/SqlData.h"
#include "tests/kit_odbc/GuardedBuffer.h"

#include "tests/kit_odbc/ConversionCases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Simba::ODBC;
using Simba::Support::SqlData;

namespace {

// A SqlData's cell read as conv reads it, then converted.
ConvResult ConvertData(const ColumnConverter& conv, const SqlData& d, const ConvTarget& t, ChunkState* chunk,
                       ConvScratch& scratch)
{
    // The view is filled by ViewOf before ConvertCell reads it; this helper passes on
    // ConvertCell's result alone, and ViewOf's own result is not checked here.
    CellView v;
    ViewOf(conv, d, v);
    return ConvertCell(conv, v, t, chunk, scratch);
}

// The same with the converter chosen for this one call.
ConvResult ConvertToC(const SqlData& d, const ConvTarget& t, ChunkState* chunk, ConvScratch& scratch)
{
    // Source and result types are both the cell's own SQL type, so a new converter is chosen on
    // every call; code that must keep one converter across calls, as OutcomeLines does, calls
    // ConvertData directly.
    return ConvertData(ChooseConverter(d.GetSqlType(), d.GetSqlType(), t.cType), d, t, chunk, scratch);
}

// The SQLSTATE of a conversion's outcome, null for none.
const char* StateOf(const ConvResult& r) { return r.state ? Simba::Support::GetSqlState(r.state) : nullptr; }

// One row of the Pieces test: the target width, the buffer size in bytes (terminator included),
// and a multi-byte character placed so that the first piece ends inside it.
struct PieceCase {
    // True selects SQL_C_WCHAR with 2-byte units; false selects SQL_C_CHAR with 1-byte units.
    bool wide;
    SQLLEN bufLen;
    std::string special;  // UTF-8 of the character put across the first cut
    size_t before;        // ASCII bytes before it
    int repeats = 40;     // of the character and the ASCII after it; 0 with nothing before: the empty text
};

// Several rows can share a label, because the label holds the lead length and not the loop's cut
// offset; the instantiation appends the row index to keep test names unique.
std::string Label(const PieceCase& c)
{
    // Only the empty-text rows from AllPieceCases have both repeats and before at zero.
    if (c.repeats == 0 && c.before == 0)
        return std::string(c.wide ? "wchar" : "char") + "_buf" + std::to_string(c.bufLen) + "_empty";
    return std::string(c.wide ? "wchar" : "char") + "_buf" + std::to_string(c.bufLen) + "_len" +
           std::to_string(c.special.size()) + "_at" + std::to_string(c.before);
}

class Pieces : public ::testing::TestWithParam<PieceCase> {};

// Reads one cell through one ChunkState until SQL_NO_DATA, checking every piece, the remaining
// length reported each time, and that the pieces join to the whole text.
TEST_P(Pieces, EachTruncatedPieceFillsTheBufferAndThePiecesJoin)
{
    const PieceCase& c = GetParam();
    // The special character straddles the first cut, then the text goes on
    // with more of them and ASCII so that several cuts fall inside characters.
    std::string text(c.before, 'a');
    // The k-th repeat adds the character and then k % 3 'b's, so the ASCII gaps of 0, 1 and 2
    // shift later cuts to different offsets inside the character.
    for (int k = 0; k < c.repeats; ++k) text += c.special + std::string(static_cast<size_t>(k % 3), 'b');
    // The UTF-16 form is what the wide pieces must join to; total and consumed count in the
    // target's units, not in UTF-8 bytes.
    const std::u16string wtext = Utf8ToUtf16(text);
    const SQLLEN unit = c.wide ? 2 : 1;
    const size_t total = c.wide ? wtext.size() : text.size();
    // Units one piece can hold beside the terminator. Wide with bufLen 5 gives 5/2 - 1 = 1; char
    // with bufLen 1 gives 0; a wide bufLen of 0 or 1 also gives 0.
    const size_t perPiece = c.bufLen / unit > 0 ? static_cast<size_t>(c.bufLen / unit - 1) : 0;

    SqlData v(SQL_VARCHAR);
    v.SetChars(text);
    ConvScratch scratch;
    ConvTarget t;
    t.cType = c.wide ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLLEN ind = 0;
    // Length and indicator share one variable, so ind holds whatever the conversion last wrote to
    // either.
    t.lenPtr = t.indPtr = &ind;
    t.bufLen = c.bufLen;
    ChunkState chunk;
    std::string joined;
    std::u16string wjoined;
    size_t consumed = 0;
    // The call count is capped, so a conversion that never returns SQL_NO_DATA ends the loop
    // instead of running on.
    for (int call = 0; call < 100000; ++call) {
        // A fresh guarded buffer on each call means an overrun on any single call fails
        // GuardsIntact.
        Guarded buf(static_cast<size_t>(c.bufLen));
        t.buf = buf.data();
        ConvResult r = ConvertToC(v, t, &chunk, scratch);
        ASSERT_TRUE(buf.GuardsIntact()) << "call " << call;
        if (r.rc == SQL_NO_DATA) break;
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc));
        // Each call reports the bytes left from the start of this piece: the first call reports
        // the whole text, and later calls report less by what earlier pieces delivered.
        EXPECT_EQ(static_cast<SQLLEN>((total - consumed) * static_cast<size_t>(unit)), ind);
        size_t got = 0;
        if (c.wide) {
            const SQLWCHAR* w = static_cast<const SQLWCHAR*>(buf.data());
            // With fewer than 2 bytes not even the wide terminator fits, so nothing is read from
            // the buffer and got stays 0.
            if (c.bufLen >= 2) {
                while (w[got]) ++got;
                wjoined.append(reinterpret_cast<const char16_t*>(w), got);
            }
        } else if (c.bufLen >= 1) {
            // Narrow pieces are terminated, so strlen gives the units delivered; a zero-byte
            // buffer is never read.
            got = std::strlen(static_cast<const char*>(buf.data()));
            joined.append(static_cast<const char*>(buf.data()), got);
        }
        consumed += got;
        // A plain success is the last piece, so it may be shorter than perPiece; the next call
        // should return SQL_NO_DATA.
        if (r.rc == SQL_SUCCESS) {
            EXPECT_EQ(nullptr, StateOf(r));
            EXPECT_LE(got, perPiece);
            continue;
        }
        // Every other success must be a truncation (01004), and a truncated piece holds exactly
        // perPiece units, even where the cut falls inside a character.
        ASSERT_STREQ("01004", StateOf(r));
        EXPECT_EQ(perPiece, got) << "a truncated piece fills the buffer";
        // When perPiece is 0 the piece makes no progress, so this branch proves that the chunk
        // state has not advanced by reading the whole value once more.
        if (perPiece == 0) {
            // Nothing fits beside the terminator, not even an empty text's:
            // no progress, and the next call with room gets the value whole.
            Guarded room((total + 1) * static_cast<size_t>(unit));
            t.buf = room.data();
            // Room for the whole text plus the terminator, counted in bytes.
            t.bufLen = static_cast<SQLLEN>((total + 1) * static_cast<size_t>(unit));
            // This reuses the same chunk, so success here means the earlier zero-room call
            // consumed nothing.
            r = ConvertToC(v, t, &chunk, scratch);
            ASSERT_EQ(SQL_SUCCESS, r.rc);
            // The length is the whole text again, which confirms that the read starts from offset
            // zero.
            EXPECT_EQ(static_cast<SQLLEN>(total * static_cast<size_t>(unit)), ind);
            if (c.wide)
                EXPECT_EQ(wtext, std::u16string(static_cast<const char16_t*>(room.data())));
            else
                EXPECT_EQ(text, std::string(static_cast<const char*>(room.data())));
            EXPECT_TRUE(room.GuardsIntact());
            // Once the value has been delivered whole, the same chunk reports SQL_NO_DATA.
            EXPECT_EQ(SQL_NO_DATA, ConvertToC(v, t, &chunk, scratch).rc);
            return;
        }
    }
    // Every unit has been delivered once, no more and no less, before the join is compared.
    EXPECT_EQ(total, consumed);
    if (c.wide)
        EXPECT_EQ(wtext, wjoined);
    else
        EXPECT_EQ(text, joined);
}

// Builds every combination of width, buffer size, character and cut offset, plus the empty-text
// rows.
std::vector<PieceCase> AllPieceCases()
{
    std::vector<PieceCase> out;
    // 2-, 3- and 4-byte characters; the last is a surrogate pair in UTF-16.
    const char* specials[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (bool wide : {false, true})
        for (SQLLEN size : {1, 2, 3, 4, 5, 4096})
            for (const char* sp : specials)
                for (size_t before = 0; before < 4; ++before) {
                    // Put the character across the first cut.
                    size_t per =
                        wide ? static_cast<size_t>(size / 2 > 0 ? size / 2 - 1 : 0) : static_cast<size_t>(size - 1);
                    // The ASCII lead is chosen so the character starts at per - before units,
                    // which makes the first cut fall `before` units into it. Char size 5 with
                    // before 1 gives per 4 and lead 3, so the cut lands one byte inside the
                    // character. The lead is clamped at 0 when per is smaller.
                    size_t lead = per > before ? per - before : 0;
                    // For size 4096 the lead is 4095 - before for both widths, instead of the
                    // clamped value.
                    out.push_back(PieceCase{wide, size, sp, size == 4096 ? 4095 - before : lead});
                }
    // The empty text where its terminator does not fit, and where it does.
    for (bool wide : {false, true})
        for (SQLLEN size : {0, 1, 2}) out.push_back(PieceCase{wide, size, "", 0, 0});
    return out;
}

// The row index is appended to each label. For example, every narrow size-1 row gets lead 0, so
// four rows per character would otherwise share one name.
INSTANTIATE_TEST_SUITE_P(Table, Pieces, ::testing::ValuesIn(AllPieceCases()),
                         [](const ::testing::TestParamInfo<PieceCase>& i) {
                             return Label(i.param) + "_" + std::to_string(i.index);
                         });

// A bound buffer (no chunk state) gets the same cut.
TEST(BoundText, CutsInsideACharacterWithinTheGuards)
{
    SqlData v(SQL_VARCHAR);
    // Two ASCII bytes and a three-byte character make five bytes in all.
    v.SetChars("ab\xe2\x82\xac");
    ConvScratch scratch;
    // Four bytes hold three bytes of text plus the terminator.
    Guarded buf(4);
    SQLLEN ind = 0;
    ConvTarget t;
    t.cType = SQL_C_CHAR;
    t.buf = buf.data();
    t.bufLen = 4;
    t.lenPtr = t.indPtr = &ind;
    // A null chunk takes the bound-column path: one call, with no state kept for later pieces.
    ConvResult r = ConvertToC(v, t, nullptr, scratch);
    EXPECT_STREQ("01004", StateOf(r));
    // The cut keeps the character's first byte rather than stopping at the character boundary,
    // then writes the terminator in the fourth byte.
    EXPECT_EQ(0, std::memcmp(buf.data(), "ab\xe2\0", 4));
    // The reported length is the full five bytes, not the three that fit.
    EXPECT_EQ(5, ind);
    EXPECT_TRUE(buf.GuardsIntact());
}

// A long text cell with a byte that is not UTF-8 (where a piece ends, inside
// one, at either end): the SQL_C_CHAR pieces join to the text with U+FFFD in
// its place, the text the SQL_C_WCHAR pieces join to.
TEST(BadByteInPieces, CharAndWcharJoinToTheSameText)
{
    // The bad byte goes at the first byte, just before and at the end of the first 4096-byte
    // piece, inside the second piece, and at the last byte.
    for (size_t at : {size_t(0), size_t(4095), size_t(4096), size_t(5000), size_t(9999)}) {
        std::string text(10000, 'a');
        // The byte 0xFF never occurs in UTF-8, so this one position becomes the replacement
        // character.
        text[at] = '\xff';
        // One byte becomes the three-byte U+FFFD, so expected is two bytes longer than the cell.
        std::string expected = text.substr(0, at) + "\xef\xbf\xbd" + text.substr(at + 1);
        SqlData v(SQL_VARCHAR);
        v.SetChars(text);
        ConvScratch scratch;
        for (bool wide : {false, true}) {
            ConvTarget t;
            t.cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
            SQLLEN ind = 0;
            t.lenPtr = t.indPtr = &ind;
            // Each buffer holds 4096 units plus the terminator, so every narrow piece but the last
            // is 4096 bytes long.
            t.bufLen = 4097 * (wide ? 2 : 1);
            ChunkState chunk;
            std::string joined;
            std::u16string wjoined;
            // Ten calls is more than the pieces of a text about ten thousand bytes long plus the
            // final SQL_NO_DATA.
            for (int call = 0; call < 10; ++call) {
                Guarded buf(static_cast<size_t>(t.bufLen));
                t.buf = buf.data();
                const ConvResult r = ConvertToC(v, t, &chunk, scratch);
                ASSERT_TRUE(buf.GuardsIntact());
                if (r.rc == SQL_NO_DATA) break;
                ASSERT_TRUE(SQL_SUCCEEDED(r.rc)) << at;
                if (wide)
                    wjoined += std::u16string(static_cast<const char16_t*>(buf.data()));
                else
                    joined += std::string(static_cast<const char*>(buf.data()));
            }
            // Wide pieces are turned back into UTF-8 so both widths are checked against the same
            // expected text.
            if (wide)
                EXPECT_EQ(expected, Simba::Support::Utf16ToUtf8(wjoined)) << at;
            else
                EXPECT_EQ(expected, joined) << at;
        }
        // Bound, whole.
        std::vector<char> whole(expected.size() + 1);
        ConvTarget t;
        t.cType = SQL_C_CHAR;
        SQLLEN ind = 0;
        t.lenPtr = t.indPtr = &ind;
        t.buf = whole.data();
        t.bufLen = static_cast<SQLLEN>(whole.size());
        EXPECT_EQ(SQL_SUCCESS, ConvertToC(v, t, nullptr, scratch).rc);
        EXPECT_EQ(expected, std::string(whole.data())) << at;
        // The length reported for a bound read counts the replaced text, not the raw bytes of the
        // cell.
        EXPECT_EQ(static_cast<SQLLEN>(expected.size()), ind);
    }
}

// One U+FFFD for each maximal part of a bad sequence: the longest start of
// a well-formed sequence, or one byte where none begins.
struct BadSequence {
    const char* label;
    std::string bytes;
    std::string text;  // as SQL_C_CHAR and SQL_C_WCHAR give it
};

// R is the three-byte UTF-8 form of U+FFFD, used only to spell the table below; it is undefined
// right after the table.
#define R "\xEF\xBF\xBD"

// Each row gives the raw bytes and the text both widths must produce. For example, cut_three's two
// leading bytes form one maximal part, so one R comes before z; lead_ff's single byte becomes one
// R between a and z.
const BadSequence kBadSequences[] = {
    {"overlong_e0", "\xE0\x80\x80", R R R},
    {"overlong_e0_9f", "\xE0\x9F\xBF", R R R},
    {"surrogate_high", "\xED\xA0\x80", R R R},
    {"surrogate_low", "\xED\xBF\xBF", R R R},
    {"past_10ffff", "\xF4\x90\x80\x80", R R R R},
    {"past_10ffff_bf", "\xF4\xBF\xBF\xBF", R R R R},
    {"overlong_f0", "\xF0\x80\x80\x80", R R R R},
    {"overlong_f0_8f", "\xF0\x8F\xBF\xBF", R R R R},
    {"overlong_c0", "\xC0\x80", R R},
    {"overlong_c1", "\xC1\xBF", R R},
    {"lead_f5", "\xF5\x80\x80\x80", R R R R},
    {"lead_f8", "\xF8\x88\x80\x80\x80", R R R R R},
    {"lead_ff", "a\xFFz", "a" R "z"},
    {"lone_continuation", "a\x80z", "a" R "z"},
    {"two_continuations", "\x80\xBF", R R},
    {"continuation_after_char", "\xC3\xA9\xA9", "\xC3\xA9" R},
    {"cut_two", "\xC3z", R "z"},
    {"cut_three", "\xE2\x82z", R "z"},
    {"cut_four", "\xF0\x9F\x98z", R "z"},
    {"cut_then_char", "\xE1\x80\xC3\xA9", R "\xC3\xA9"},
    {"cut_at_end_three", "ab\xE2\x82", "ab" R},
    {"cut_at_end_four", "ab\xF0\x9F\x98", "ab" R},
    {"lead_at_end", "ab\xF4", "ab" R},
    // The Unicode standard's example of the practice.
    {"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
    // Their well-formed neighbours.
    {"first_three", "\xE0\xA0\x80", "\xE0\xA0\x80"},
    {"last_before_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"first_after_surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
    {"first_four", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
    {"last_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"replacement_itself", R, R},
};

#undef R

// Each bad sequence read as SQL_C_CHAR (bound whole, and in pieces of one
// character) and as SQL_C_WCHAR gives the same text, alone and inside a
// long ASCII text (past the short scan, on every road of the check).
TEST(BadSequences, CharAndWcharGiveOneReplacementPerMaximalPart)
{
    // Each row runs once on each text-scan road; the setting is global, so it is set back to false
    // at the end.
    for (bool scalar : {false, true}) {
        UseScalarTextScan(scalar);
        for (const BadSequence& c : kBadSequences)
            for (size_t pad : {size_t(0), size_t(70), size_t(8200)}) {
                const std::string bytes = std::string(pad, 'p') + c.bytes + "tail";
                const std::string want = std::string(pad, 'p') + c.text + "tail";
                // Names the row, the pad and the scan road in failure messages.
                const std::string where =
                    std::string(c.label) + " after " + std::to_string(pad) + (scalar ? " scalar" : "");
                SqlData v(SQL_VARCHAR);
                v.SetChars(bytes);
                ConvScratch scratch;
                ConvTarget t;
                SQLLEN ind = 0;
                t.lenPtr = t.indPtr = &ind;
                // Bound, the buffer large enough for the text as it came.
                std::vector<char> whole(want.size() + 1);
                t.cType = SQL_C_CHAR;
                t.buf = whole.data();
                t.bufLen = static_cast<SQLLEN>(whole.size());
                ASSERT_EQ(SQL_SUCCESS, ConvertToC(v, t, nullptr, scratch).rc) << where;
                EXPECT_EQ(want, std::string(whole.data())) << where;
                EXPECT_EQ(static_cast<SQLLEN>(want.size()), ind) << where;
                // In pieces of at most four bytes, and wide in pieces of 3 units.
                for (bool wide : {false, true}) {
                    t.cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
                    // Narrow pieces hold 4 bytes (5 with the terminator); wide pieces hold 3 units
                    // (8 bytes with the terminator).
                    t.bufLen = wide ? 8 : 5;
                    ChunkState chunk;
                    std::string joined;
                    std::u16string wjoined;
                    // No read can need more calls than want has bytes plus one, so this bound ends
                    // a read that does not stop.
                    for (size_t call = 0; call <= want.size(); ++call) {
                        Guarded buf(static_cast<size_t>(t.bufLen));
                        t.buf = buf.data();
                        const ConvResult r = ConvertToC(v, t, &chunk, scratch);
                        ASSERT_TRUE(buf.GuardsIntact()) << where;
                        if (r.rc == SQL_NO_DATA) break;
                        ASSERT_TRUE(SQL_SUCCEEDED(r.rc)) << where;
                        if (wide)
                            wjoined += std::u16string(static_cast<const char16_t*>(buf.data()));
                        else
                            joined += std::string(static_cast<const char*>(buf.data()));
                    }
                    EXPECT_EQ(want, wide ? Simba::Support::Utf16ToUtf8(wjoined) : joined)
                        << where << (wide ? " wchar" : " char");
                }
            }
    }
    // Restores the default scan so later tests do not inherit the scalar road.
    UseScalarTextScan(false);
}

struct NumericCase {
    const char* text;
    SQLRETURN rc;
    const char* state;
};

class NumericLiteral : public ::testing::TestWithParam<NumericCase> {};

// Converts the text to SQL_C_NUMERIC with precision 38 and scale 2, and checks only the return
// code, the state and the guards.
TEST_P(NumericLiteral, ExponentIsBoundedBeforeExpanding)
{
    const NumericCase& c = GetParam();
    SqlData v(SQL_VARCHAR);
    v.SetChars(c.text);
    ConvScratch scratch;
    // The buffer is exactly one SQL_NUMERIC_STRUCT, so any write past the struct hits a guard.
    Guarded buf(sizeof(SQL_NUMERIC_STRUCT));
    SQLLEN ind = 0;
    ConvTarget t;
    t.cType = SQL_C_NUMERIC;
    t.buf = buf.data();
    t.bufLen = sizeof(SQL_NUMERIC_STRUCT);
    t.lenPtr = t.indPtr = &ind;
    t.precision = 38;
    t.scale = 2;
    ConvResult r = ConvertToC(v, t, nullptr, scratch);
    EXPECT_EQ(c.rc, r.rc) << c.text;
    EXPECT_STREQ(c.state, StateOf(r)) << c.text;
    EXPECT_TRUE(buf.GuardsIntact());
}

// Zero with a huge exponent is still zero; 1e39 needs 40 digits, more than precision 38 allows
// (22003); a huge negative exponent leaves only dropped fraction digits (01S07); "1.5e" has no
// exponent digits (22018).
INSTANTIATE_TEST_SUITE_P(Literals, NumericLiteral,
                         ::testing::Values(NumericCase{"0e2000000000", SQL_SUCCESS, nullptr},
                                           NumericCase{"1e2000000000", SQL_ERROR, "22003"},
                                           NumericCase{"1e99999999999999999999", SQL_ERROR, "22003"},
                                           NumericCase{"1e39", SQL_ERROR, "22003"},
                                           NumericCase{"12.5e1", SQL_SUCCESS, nullptr},
                                           NumericCase{"1e-2000000000", SQL_SUCCESS_WITH_INFO, "01S07"},
                                           NumericCase{"1.5e", SQL_ERROR, "22018"}));

// Exact values into every C type: (source cell, C type) -> (rc, SQLSTATE,
// bytes, length), by the ODBC rules of SQL-to-C conversion.
struct ExactCase {
    std::string label;
    SqlData cell;
    SQLSMALLINT cType;
    SQLRETURN rc;
    const char* state;
    // Empty for error rows, whose bytes ExpectConverted never compares.
    std::string bytes;  // what the buffer holds; its length is the value's length
    // Passed as the target scale; only the NUMERIC rows set it.
    SQLSMALLINT scale = 0;
};

// The object's raw bytes in host byte order, as they would sit in a bound buffer.
template<class T> std::string Bytes(T v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

SqlData Text(const std::string& s)
{
    SqlData d(SQL_VARCHAR);
    d.SetChars(s);
    return d;
}
SqlData Double(double v)
{
    SqlData d(SQL_DOUBLE);
    d.SetDouble(v);
    return d;
}
SqlData Real(float v)
{
    SqlData d(SQL_REAL);
    d.SetFloat(v);
    return d;
}
// Sets only year, month and day on the timestamp.
SqlData Stamp(int y, int mo, int da)
{
    SqlData d(SQL_TIMESTAMP);
    Simba::Support::TDWTimestamp t;
    t.Year = static_cast<int16_t>(y);
    t.Month = static_cast<uint16_t>(mo);
    t.Day = static_cast<uint16_t>(da);
    d.SetTimestamp(t);
    return d;
}
// A SQL_NUMERIC_STRUCT with the magnitude of the decimal digits given.
std::string NumericOf(SQLCHAR precision, SQLSCHAR scale, bool negative, const std::string& digits)
{
    // Zero-initialised, so val starts as the magnitude 0.
    SQL_NUMERIC_STRUCT n{};
    n.precision = precision;
    n.scale = scale;
    // ODBC's sign convention: 1 for positive and 0 for negative.
    n.sign = negative ? 0 : 1;
    // Each digit multiplies the little-endian base-256 magnitude by ten and adds the digit. For
    // "375": after 3, val[0] is 3; after 7, 37; after 5, 375 = 0x177, so val[0] is 0x77 and val[1]
    // is 0x01.
    for (char ch : digits) {
        unsigned carry = static_cast<unsigned>(ch - '0');
        for (unsigned char& b : n.val) {
            const unsigned x = b * 10u + carry;
            b = static_cast<unsigned char>(x & 0xFF);
            // Any carry out of the last of the 16 bytes is dropped.
            carry = x >> 8;
        }
    }
    return Bytes(n);
}
// The same of precision 38 with a magnitude that fits 64 bits.
std::string Numeric(SQLSCHAR scale, bool negative, uint64_t magnitude)
{
    return NumericOf(38, scale, negative, std::to_string(magnitude));
}
// Widens each ASCII byte to one UTF-16 unit.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string WideBytes(const std::string& ascii)
{
    const std::u16string w = Wide(ascii);
    // Two bytes per unit, as an SQL_C_WCHAR buffer holds them, with no terminator.
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

std::vector<ExactCase> ExactCases()
{
    const char* const e22003 = "22003";
    const char* const e01S07 = "01S07";
    // Rows expected to fail carry empty bytes, because only rc, state and guards are compared on
    // failure.
    std::vector<ExactCase> out{
        {"u64_past_double", Text("10000000000000000001"), SQL_C_UBIGINT, SQL_SUCCESS, nullptr,
         Bytes<uint64_t>(10000000000000000001ull)},
        {"u64_max", Text("18446744073709551615"), SQL_C_UBIGINT, SQL_SUCCESS, nullptr, Bytes<uint64_t>(UINT64_MAX)},
        {"u64_max_plus_1", Text("18446744073709551616"), SQL_C_UBIGINT, SQL_ERROR, e22003, ""},
        {"half_past_2p53_s", Text("9007199254740993.5"), SQL_C_SBIGINT, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<int64_t>(9007199254740993LL)},
        {"half_past_2p53_u", Text("9007199254740993.5"), SQL_C_UBIGINT, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<uint64_t>(9007199254740993ull)},
        {"tiny_fraction_slong", Text("123.0000000000000000001"), SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<int32_t>(123)},
        {"tiny_fraction_sbigint", Text("123.0000000000000000001"), SQL_C_SBIGINT, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<int64_t>(123)},
        {"tiny_fraction_ubigint", Text("123.0000000000000000001"), SQL_C_UBIGINT, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<uint64_t>(123)},
        {"minus_zero", Text("-0"), SQL_C_UBIGINT, SQL_SUCCESS, nullptr, Bytes<uint64_t>(0)},
        {"plus_five", Text("+5"), SQL_C_UBIGINT, SQL_SUCCESS, nullptr, Bytes<uint64_t>(5)},
        {"exponent", Text("1e2"), SQL_C_STINYINT, SQL_SUCCESS, nullptr, Bytes<int8_t>(100)},
        {"exponent_moves_fraction", Text("12.5e-1"), SQL_C_SSHORT, SQL_SUCCESS_WITH_INFO, e01S07, Bytes<int16_t>(1)},
        {"negative_into_unsigned", Text("-1.5"), SQL_C_UBIGINT, SQL_ERROR, e22003, ""},
        {"negative_fraction_into_unsigned", Text("-0.5"), SQL_C_ULONG, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<uint32_t>(0)},
        {"vanishing", Text("7e-400"), SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, e01S07, Bytes<int32_t>(0)},
        {"huge_exponent", Text("1e400"), SQL_C_SBIGINT, SQL_ERROR, e22003, ""},
        {"zero_huge_exponent", Text("0e999999999999"), SQL_C_SBIGINT, SQL_SUCCESS, nullptr, Bytes<int64_t>(0)},
        {"not_a_number", Text("12a"), SQL_C_SLONG, SQL_ERROR, "22018", ""},
        {"bit_nearly_one", Text("1.0000000000000000001"), SQL_C_BIT, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes<unsigned char>(1)},
        {"bit_negative_fraction", Text("-0.5"), SQL_C_BIT, SQL_ERROR, e22003, ""},
        {"double_overflow", Text("1e400"), SQL_C_DOUBLE, SQL_ERROR, e22003, ""},
        {"float_overflow", Text("1e400"), SQL_C_FLOAT, SQL_ERROR, e22003, ""},
        {"double_5000_digits", Text(std::string(5000, '9')), SQL_C_DOUBLE, SQL_ERROR, e22003, ""},
        {"double_underflow", Text("1e-400"), SQL_C_DOUBLE, SQL_SUCCESS, nullptr, Bytes<double>(0)},
        {"double_inf_cell", Double(HUGE_VAL), SQL_C_DOUBLE, SQL_SUCCESS, nullptr, Bytes<double>(HUGE_VAL)},
        {"feb_30_date", Text("2000-02-30"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"feb_30_timestamp", Text("2000-02-30 01:02:03"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"hour_24_time", Text("24:00:00"), SQL_C_TYPE_TIME, SQL_ERROR, "22018", ""},
        {"hour_24_timestamp", Text("2000-01-01 24:00:00"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"time_into_date", Text("12:34:56"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"year_10000_char", Stamp(10000, 1, 1), SQL_C_CHAR, SQL_SUCCESS, nullptr, "10000-01-01 00:00:00"},
        {"year_10000_timestamp", Stamp(10000, 12, 31), SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, nullptr,
         Bytes(SQL_TIMESTAMP_STRUCT{10000, 12, 31, 0, 0, 0, 0})},
        {"year_10000_date", Stamp(10000, 12, 31), SQL_C_TYPE_DATE, SQL_SUCCESS, nullptr,
         Bytes(SQL_DATE_STRUCT{10000, 12, 31})},
        {"year_10000_text_timestamp", Text("10000-01-01 00:00:00"), SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, nullptr,
         Bytes(SQL_TIMESTAMP_STRUCT{10000, 1, 1, 0, 0, 0, 0})},
        {"year_10000_text_date", Text("10000-01-01 00:00:00"), SQL_C_TYPE_DATE, SQL_SUCCESS, nullptr,
         Bytes(SQL_DATE_STRUCT{10000, 1, 1})},
        {"year_10000_leap_day_text", Text(" 10000-02-29 23:59:59.5"), SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, nullptr,
         Bytes(SQL_TIMESTAMP_STRUCT{10000, 2, 29, 23, 59, 59, 500000000})},
        {"year_10000_date_text_with_time", Text("10000-12-31 08:00:00"), SQL_C_TYPE_DATE, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes(SQL_DATE_STRUCT{10000, 12, 31})},
        {"year_10001_text", Text("10001-01-01 00:00:00"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"year_10000_feb_30_text", Text("10000-02-30"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"year_99999_text", Text("99999-01-01"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        // Fraction digits past the ninth: dropped, with 01S07 when one of them is not zero.
        {"tenth_fraction_digit_timestamp", Text("2000-01-01 12:00:00.1234567891"), SQL_C_TYPE_TIMESTAMP,
         SQL_SUCCESS_WITH_INFO, e01S07, Bytes(SQL_TIMESTAMP_STRUCT{2000, 1, 1, 12, 0, 0, 123456789})},
        {"tenth_fraction_digit_zero_timestamp", Text("2000-01-01 12:00:00.1234567890000"), SQL_C_TYPE_TIMESTAMP,
         SQL_SUCCESS, nullptr, Bytes(SQL_TIMESTAMP_STRUCT{2000, 1, 1, 12, 0, 0, 123456789})},
        {"ninth_fraction_digit_timestamp", Text("2000-01-01 12:00:00.000000001"), SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS,
         nullptr, Bytes(SQL_TIMESTAMP_STRUCT{2000, 1, 1, 12, 0, 0, 1})},
        {"tenth_fraction_digit_time", Text("12:00:00.0000000001"), SQL_C_TYPE_TIME, SQL_SUCCESS_WITH_INFO, e01S07,
         Bytes(SQL_TIME_STRUCT{12, 0, 0})},
        {"tenth_fraction_digit_date", Text("2000-01-01 00:00:00.0000000001"), SQL_C_TYPE_DATE, SQL_SUCCESS_WITH_INFO,
         e01S07, Bytes(SQL_DATE_STRUCT{2000, 1, 1})},
        {"zero_fraction_digits_time", Text("12:00:00.0000000000"), SQL_C_TYPE_TIME, SQL_SUCCESS, nullptr,
         Bytes(SQL_TIME_STRUCT{12, 0, 0})},
        // A T may stand between the date and the time; a zone, Z or an offset, is refused.
        {"t_between_date_and_time_timestamp", Text("2000-01-02T03:04:05.25"), SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS,
         nullptr, Bytes(SQL_TIMESTAMP_STRUCT{2000, 1, 2, 3, 4, 5, 250000000})},
        {"zone_z_timestamp", Text("2000-01-02T03:04:05Z"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"zone_offset_timestamp", Text("2000-01-02 03:04:05+01:00"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        // Every field of a date or time text is digits only.
        {"signed_fields_date", Text("+999-+1-+1"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"blank_fields_date", Text("2000- 1- 1"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"one_digit_fields_date", Text("2000-1-1"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"signed_fields_year_10000", Text("10000-+1-+1"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"five_digit_year_below_10000", Text("01999-01-01"), SQL_C_TYPE_DATE, SQL_ERROR, "22018", ""},
        {"signed_time_fields_timestamp", Text("2000-01-01 +1:+2:+3"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"blank_time_fields_time", Text("12: 0: 0"), SQL_C_TYPE_TIME, SQL_ERROR, "22018", ""},
        {"point_without_digit_timestamp", Text("2000-01-01 12:00:00."), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"signed_fraction_timestamp", Text("2000-01-01 12:00:00.+5"), SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", ""},
        {"double_third_char", Double(1.0 / 3), SQL_C_CHAR, SQL_SUCCESS, nullptr, "0.3333333333333333"},
        {"double_third_wchar", Double(1.0 / 3), SQL_C_WCHAR, SQL_SUCCESS, nullptr, WideBytes("0.3333333333333333")},
        {"double_min_subnormal", Double(5e-324), SQL_C_CHAR, SQL_SUCCESS, nullptr, "5e-324"},
        {"real_third_char", Real(1.0f / 3), SQL_C_CHAR, SQL_SUCCESS, nullptr, "0.33333334"},
        {"real_third_wchar", Real(1.0f / 3), SQL_C_WCHAR, SQL_SUCCESS, nullptr, WideBytes("0.33333334")},
        {"double_2p63_numeric", Double(9223372036854775808.0), SQL_C_NUMERIC, SQL_SUCCESS, nullptr,
         Numeric(0, false, 9223372036854775808ull)},
        {"double_exact_numeric", Double(-0.375), SQL_C_NUMERIC, SQL_SUCCESS, nullptr, Numeric(3, true, 375), 3},
        {"double_cut_numeric", Double(0.125), SQL_C_NUMERIC, SQL_SUCCESS_WITH_INFO, e01S07, Numeric(2, false, 12), 2},
        {"double_tenth_numeric", Double(0.1), SQL_C_NUMERIC, SQL_SUCCESS, nullptr, Numeric(2, false, 10), 2},
        {"double_huge_integral_numeric", Double(1e23), SQL_C_NUMERIC, SQL_SUCCESS, nullptr,
         NumericOf(38, 0, false, "99999999999999991611392")},
        // -2.675 is -2.67499999999999982236431605997495353221893310546875.
        {"double_below_half_numeric", Double(-2.675), SQL_C_NUMERIC, SQL_SUCCESS_WITH_INFO, e01S07,
         Numeric(2, true, 267), 2},
        {"double_rounds_to_zero_numeric", Double(-0.001), SQL_C_NUMERIC, SQL_SUCCESS_WITH_INFO, e01S07,
         Numeric(2, false, 0), 2},
    };
    // Every integer width at its bounds and one past them.
    struct Width {
        const char* name;
        SQLSMALLINT cType;
        int64_t min;
        uint64_t max;
        int size;
    };
    // Each width's bounds and the number of bytes its C value takes.
    const Width widths[] = {
        {"stinyint", SQL_C_STINYINT, INT8_MIN, INT8_MAX, 1}, {"utinyint", SQL_C_UTINYINT, 0, UINT8_MAX, 1},
        {"sshort", SQL_C_SSHORT, INT16_MIN, INT16_MAX, 2},   {"ushort", SQL_C_USHORT, 0, UINT16_MAX, 2},
        {"slong", SQL_C_SLONG, INT32_MIN, INT32_MAX, 4},     {"ulong", SQL_C_ULONG, 0, UINT32_MAX, 4},
        {"sbigint", SQL_C_SBIGINT, INT64_MIN, INT64_MAX, 8}, {"ubigint", SQL_C_UBIGINT, 0, UINT64_MAX, 8},
    };
    // Every width gives four rows: the minimum, the maximum, one below the minimum and one above
    // the maximum.
    for (const Width& w : widths) {
        // Negating through uint64_t gives INT64_MIN's magnitude 9223372036854775808, which int64_t
        // cannot hold; unsigned widths have minimum "0".
        const std::string minText = w.min ? "-" + std::to_string(0 - static_cast<uint64_t>(w.min)) : "0";
        // One below is the minimum's magnitude plus one, or "-1" for unsigned widths.
        const std::string belowText =
            w.min ? "-" + std::to_string(0 - static_cast<uint64_t>(w.min) + 1) : std::string("-1");
        // For UINT64_MAX the sum wraps to 0, so the next line spells the value out.
        std::string aboveText = std::to_string(w.max + 1);
        if (w.max == UINT64_MAX) aboveText = "18446744073709551616";
        // The two's-complement bits of the minimum. The row keeps the first `size` bytes of the
        // 64-bit word, which are the narrow value's bytes on a little-endian host.
        const uint64_t minBits = static_cast<uint64_t>(w.min);
        out.push_back({std::string(w.name) + "_min", Text(minText), w.cType, SQL_SUCCESS, nullptr,
                       std::string(reinterpret_cast<const char*>(&minBits), static_cast<size_t>(w.size))});
        // UINT64_MAX is spelled out as text to match the other rows' literal form.
        out.push_back({std::string(w.name) + "_max",
                       Text(w.max == UINT64_MAX ? "18446744073709551615" : std::to_string(w.max)), w.cType, SQL_SUCCESS,
                       nullptr, std::string(reinterpret_cast<const char*>(&w.max), static_cast<size_t>(w.size))});
        // Out of range in either direction is an error with 22003 and no bytes to compare.
        out.push_back({std::string(w.name) + "_below", Text(belowText), w.cType, SQL_ERROR, e22003, ""});
        out.push_back({std::string(w.name) + "_above", Text(aboveText), w.cType, SQL_ERROR, e22003, ""});
    }
    return out;
}

// Converts a cell into a guarded 64-byte buffer of the C type and checks the
// return code, the state and, on success, the bytes and their length.
void ExpectConverted(const SqlData& cell, SQLSMALLINT cType, SQLSMALLINT precision, SQLSMALLINT scale, SQLRETURN rc,
                     const char* state, const std::string& bytes, const char* source)
{
    ConvScratch scratch;
    Guarded buf(64);
    // The length starts at -999, which no expected length equals, so a length that is never
    // written fails the check below.
    SQLLEN ind = -999;
    ConvTarget t;
    t.cType = cType;
    t.buf = buf.data();
    // 64 bytes is larger than any fixed C type in these tables.
    t.bufLen = 64;
    t.lenPtr = t.indPtr = &ind;
    t.precision = precision;
    t.scale = scale;
    const ConvResult r = ConvertToC(cell, t, nullptr, scratch);
    EXPECT_EQ(rc, r.rc) << source;
    EXPECT_STREQ(state, StateOf(r)) << source;
    EXPECT_TRUE(buf.GuardsIntact());
    // A failure ends the check after rc, state and guards.
    if (!SQL_SUCCEEDED(rc)) return;
    // For character targets this length counts the text without its terminator.
    EXPECT_EQ(static_cast<SQLLEN>(bytes.size()), ind) << source;
    // Only the first bytes.size() bytes are compared, so anything after a character result's text
    // is not checked.
    EXPECT_EQ(bytes, std::string(static_cast<const char*>(buf.data()), bytes.size())) << source;
}

class ExactValues : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactValues, AsOdbcConvertsThem)
{
    const ExactCase& c = GetParam();
    // Precision is always 38 here; only the scale comes from the row.
    ExpectConverted(c.cell, c.cType, 38, c.scale, c.rc, c.state, c.bytes, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ExactValues, ::testing::ValuesIn(ExactCases()),
                         [](const ::testing::TestParamInfo<ExactCase>& i) { return i.param.label; });

// The same value from a DOUBLE, a REAL and a VARCHAR cell gives one answer in
// each target: NUMERIC cuts at its scale as the integer types do, warning
// only when non-zero digits are dropped.
struct AgreeCase {
    const char* label;
    const char* value;  // the VARCHAR's text; the DOUBLE and REAL hold it read as a number
    SQLSMALLINT cType;
    SQLSMALLINT precision, scale;
    SQLRETURN rc;
    const char* state;
    std::string bytes;
};

class SourcesAgree : public ::testing::TestWithParam<AgreeCase> {};

// Runs one row against a DOUBLE, a REAL and a VARCHAR cell holding the same value, expecting
// identical outcomes from all three.
TEST_P(SourcesAgree, DoubleRealAndTextGiveTheSameValue)
{
    const AgreeCase& c = GetParam();
    // strtod gives the DOUBLE's value; the REAL holds that double narrowed to float, which for 0.1
    // is a different binary value.
    const double d = std::strtod(c.value, nullptr);
    const struct {
        const char* name;
        SqlData cell;
    } sources[] = {{"DOUBLE", Double(d)}, {"REAL", Real(static_cast<float>(d))}, {"VARCHAR", Text(c.value)}};
    for (const auto& src : sources) {
        ExpectConverted(src.cell, c.cType, c.precision, c.scale, c.rc, c.state, c.bytes, src.name);
    }
}

std::vector<AgreeCase> AgreeCases()
{
    const char* const e01S07 = "01S07";
    const SQLRETURN info = SQL_SUCCESS_WITH_INFO;
    // Digits past the scale are cut, not rounded: 1.5 at scale 0 gives 1 and -1.5 gives magnitude
    // 1, each with 01S07. 123456.5 has six integer digits against precision 5, so it gives 22003.
    return {
        {"tenth_numeric_38_2", "0.1", SQL_C_NUMERIC, 38, 2, SQL_SUCCESS, nullptr, NumericOf(38, 2, false, "10")},
        {"tenth_numeric_5_0", "0.1", SQL_C_NUMERIC, 5, 0, info, e01S07, NumericOf(5, 0, false, "0")},
        {"tenth_sbigint", "0.1", SQL_C_SBIGINT, 38, 0, info, e01S07, Bytes<int64_t>(0)},
        {"eighth_numeric_38_2", "0.125", SQL_C_NUMERIC, 38, 2, info, e01S07, NumericOf(38, 2, false, "12")},
        {"eighth_numeric_5_0", "0.125", SQL_C_NUMERIC, 5, 0, info, e01S07, NumericOf(5, 0, false, "0")},
        {"eighth_sbigint", "0.125", SQL_C_SBIGINT, 38, 0, info, e01S07, Bytes<int64_t>(0)},
        {"one_and_half_numeric_38_2", "1.5", SQL_C_NUMERIC, 38, 2, SQL_SUCCESS, nullptr,
         NumericOf(38, 2, false, "150")},
        {"one_and_half_numeric_5_0", "1.5", SQL_C_NUMERIC, 5, 0, info, e01S07, NumericOf(5, 0, false, "1")},
        {"one_and_half_sbigint", "1.5", SQL_C_SBIGINT, 38, 0, info, e01S07, Bytes<int64_t>(1)},
        {"minus_one_and_half_numeric_5_0", "-1.5", SQL_C_NUMERIC, 5, 0, info, e01S07, NumericOf(5, 0, true, "1")},
        {"minus_one_and_half_sbigint", "-1.5", SQL_C_SBIGINT, 38, 0, info, e01S07, Bytes<int64_t>(-1)},
        {"past_precision_numeric_5_0", "123456.5", SQL_C_NUMERIC, 5, 0, SQL_ERROR, "22003", ""},
        // A double's shortest text of this one has an exponent.
        {"tiny_numeric_38_2", "0.00001", SQL_C_NUMERIC, 38, 2, info, e01S07, NumericOf(38, 2, false, "0")},
        {"tiny_sbigint", "0.00001", SQL_C_SBIGINT, 38, 0, info, e01S07, Bytes<int64_t>(0)},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, SourcesAgree, ::testing::ValuesIn(AgreeCases()),
                         [](const ::testing::TestParamInfo<AgreeCase>& i) { return std::string(i.param.label); });

// A timestamp of year 10000 written as text reads back as the same timestamp.
TEST(ExactValues, Year10000TextReadsBack)
{
    // A year past four digits, with a fraction of 999999000 nanoseconds.
    SqlData cell(SQL_TIMESTAMP);
    Simba::Support::TDWTimestamp ts;
    ts.Year = 10000;
    ts.Month = 12;
    ts.Day = 31;
    ts.Hour = 23;
    ts.Minute = 59;
    ts.Second = 59;
    ts.Fraction = 999999000;
    cell.SetTimestamp(ts);
    ConvScratch scratch;
    char text[64] = {};
    SQLLEN ind = 0;
    ConvTarget t;
    t.cType = SQL_C_CHAR;
    t.buf = text;
    t.bufLen = sizeof text;
    t.lenPtr = t.indPtr = &ind;
    ASSERT_EQ(SQL_SUCCESS, ConvertToC(cell, t, nullptr, scratch).rc);
    // The text shows the fraction as six digits, .999999.
    EXPECT_STREQ("10000-12-31 23:59:59.999999", text);
    // Both the ODBC 3 and the ODBC 2 timestamp C types are checked.
    for (SQLSMALLINT cType : {SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP}) {
        SQL_TIMESTAMP_STRUCT back{};
        t.cType = cType;
        t.buf = &back;
        t.bufLen = sizeof back;
        // Reads the text back into a timestamp struct.
        ASSERT_EQ(SQL_SUCCESS, ConvertToC(Text(text), t, nullptr, scratch).rc);
        SQL_TIMESTAMP_STRUCT direct{};
        t.buf = &direct;
        // Converting the cell directly must give the same bytes in every field as the text round
        // trip.
        ASSERT_EQ(SQL_SUCCESS, ConvertToC(cell, t, nullptr, scratch).rc);
        EXPECT_EQ(0, std::memcmp(&direct, &back, sizeof back));
        EXPECT_EQ(10000, back.year);
    }
}

// A time alone into a timestamp takes the current local date.
TEST(ExactValues, TimeIntoTimestampTakesToday)
{
    ConvScratch scratch;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    ConvTarget t;
    t.cType = SQL_C_TYPE_TIMESTAMP;
    t.buf = &ts;
    t.bufLen = sizeof ts;
    t.lenPtr = t.indPtr = &ind;
    auto today = [] {
        // Uses the POSIX localtime_r to get the local calendar date.
        const time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        return std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    };
    // The date is taken both before and after the conversion, so a midnight that falls between the
    // two still passes.
    const std::vector<int> before = today();
    // Leading and trailing blanks around the time are accepted.
    ASSERT_EQ(SQL_SUCCESS, ConvertToC(Text(" 12:34:56.5 "), t, nullptr, scratch).rc);
    const std::vector<int> got{ts.year, ts.month, ts.day};
    EXPECT_TRUE(got == before || got == today());
    EXPECT_EQ(12, ts.hour);
    EXPECT_EQ(34, ts.minute);
    EXPECT_EQ(56, ts.second);
    // A half second is 500000000 nanoseconds.
    EXPECT_EQ(500000000u, ts.fraction);
    EXPECT_EQ(static_cast<SQLLEN>(sizeof ts), ind);
}

// Every cell kind into every C type class, bound and in SQLGetData pieces,
// through one converter per (cell, C type) as the statement layer keeps it:
// the outcomes are those recorded in ConversionTable.txt, byte for byte.
std::vector<std::string> OutcomeLines(const ConversionCases::Cell& cell, const ConversionCases::Target& tg)
{
    // The converter is chosen once and serves every size and both modes.
    const ColumnConverter conv = ChooseConverter(cell.data.GetSqlType(), cell.data.GetSqlType(), tg.cType);
    ConvScratch scratch;
    // One chunk state is shared by every call of this cell and target; the call lambda resets it
    // at the start of each new read.
    ChunkState chunk;
    // `first` marks the start of a new read, `getdata` chooses piecewise or bound, and size is the
    // buffer length in bytes.
    auto call = [&](SQLLEN size, bool getdata, bool first, void* buf, SQLLEN* ind) {
        if (first) chunk = ChunkState();
        ConvTarget t;
        t.cType = tg.cType;
        t.precision = tg.precision;
        t.scale = tg.scale;
        t.bufLen = size;
        t.buf = buf;
        t.lenPtr = t.indPtr = ind;
        // Piecewise calls pass the shared chunk; bound calls pass null, so they keep no state.
        const ConvResult r = ConvertData(conv, cell.data, t, getdata ? &chunk : nullptr, scratch);
        return ConversionCases::CallResult{r.rc, StateOf(r)};
    };
    // Starts true; OutcomeLinesOf is given it and the check below expects it to stay true.
    bool today = true;
    std::vector<std::string> lines = ConversionCases::OutcomeLinesOf(cell.label, tg, call, today);
    EXPECT_TRUE(today) << cell.label << " into " << tg.label << ": a time alone takes today's date";
    return lines;
}

// ZV_PRINT_CONVERSION_TABLE=1 rewrites the recorded table from the code
// under test, listing the lines that moved instead of failing on them.
TEST(ConversionTable, EveryCellIntoEveryTypeAsRecorded)
{
    // The table's path is fixed by a macro at build time.
    const std::string path = ZV_CONVERSION_TABLE_FILE;
    // Only whether the variable is present is tested, so any value, even an empty one, turns on
    // the rewrite.
    const bool rewrite = std::getenv("ZV_PRINT_CONVERSION_TABLE") != nullptr;
    std::ifstream in(path);
    const std::map<std::string, std::string> recorded = ConversionCases::RecordedOutcomes(in);
    // When checking, an empty or missing table fails; when rewriting, a missing file is allowed.
    if (!rewrite) { ASSERT_FALSE(recorded.empty()) << path << ": no recorded lines"; }
    int moved = 0;
    // Counts every line that moved; when rewriting it prints them, otherwise only the first 40
    // become failures, to keep output short.
    auto report = [&](const std::string& what) {
        ++moved;
        if (rewrite)
            std::cout << what << "\n";
        else if (moved <= 40)
            ADD_FAILURE() << what;
    };
    std::vector<std::string> lines;
    std::set<std::string> made;
    // Every cell against every target, in the same order each run, which fixes the order of the
    // rewritten file.
    for (const auto& cell : ConversionCases::Cells())
        for (const auto& target : ConversionCases::Targets())
            for (const std::string& line : OutcomeLines(cell, target)) {
                lines.push_back(line);
                std::string key, outcome;
                // Splits each line into its case key and its recorded outcome.
                ASSERT_TRUE(ConversionCases::SplitOutcomeLine(line, key, outcome)) << line;
                // Two cases with one key would hide each other in the map, so duplicates fail.
                EXPECT_TRUE(made.insert(key).second) << "two cases make " << key;
                const auto it = recorded.find(key);
                // A key the table lacks counts as moved, and so does a changed outcome.
                if (it == recorded.end())
                    report(key + "\n  recorded: (none)\n  now:      " + outcome);
                else if (it->second != outcome)
                    report(key + "\n  recorded: " + it->second + "\n  now:      " + outcome);
            }
    // Recorded keys that no case makes any longer also count as moved.
    for (const auto& r : recorded)
        if (!made.count(r.first)) report(r.first + "\n  recorded: " + r.second + "\n  now:      (no such case)");
    if (!rewrite) {
        EXPECT_EQ(0, moved) << moved << " lines moved (the first 40 shown); rewrite the table with "
                            << "ZV_PRINT_CONVERSION_TABLE=1 if they moved on purpose";
        return;
    }
    // Truncates the file and writes the head and then every generated line, so the file matches
    // the code under test exactly.
    std::ofstream out(path, std::ios::trunc);
    out << ConversionCases::kTableHead;
    for (const std::string& line : lines) out << line << "\n";
    ASSERT_TRUE(out.good()) << path;
    std::cout << "rewrote " << path << ": " << lines.size() << " lines, " << moved << " moved\n";
}

// A wide cell read as narrow text in pieces: the scratch form made for the
// first piece serves the others, also when another cell used the scratch
// before.
TEST(WideCellPieces, JoinToTheCellsUtf8)
{
    SqlData w(SQL_WVARCHAR);
    // The text mixes 2-byte characters and one outside the 16-bit range, which is a surrogate pair
    // in UTF-16.
    w.SetWChars(u"caf\u00e9 \U0001F600 na\u00efve");
    const std::string expected = "caf\xc3\xa9 \xf0\x9f\x98\x80 na\xc3\xafve";
    ConvScratch scratch;
    SqlData other(SQL_WVARCHAR);
    other.SetWChars(u"a much longer text that leaves the scratch larger than the next one");
    ConvTarget t;
    t.cType = SQL_C_CHAR;
    SQLLEN ind = 0;
    t.lenPtr = t.indPtr = &ind;
    char big[128];
    t.buf = big;
    t.bufLen = sizeof big;
    // A longer wide cell is converted first, so the scratch already holds a larger form when the
    // pieced read begins.
    ASSERT_EQ(SQL_SUCCESS, ConvertToC(other, t, nullptr, scratch).rc);
    ChunkState chunk;
    std::string joined;
    for (int call = 0; call < 100; ++call) {
        // Three bytes of text per piece, so cuts fall inside the multi-byte UTF-8 characters.
        Guarded buf(4);
        t.buf = buf.data();
        t.bufLen = 4;
        ConvResult r = ConvertToC(w, t, &chunk, scratch);
        ASSERT_TRUE(buf.GuardsIntact());
        if (r.rc == SQL_NO_DATA) break;
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc));
        joined += static_cast<const char*>(buf.data());
    }
    EXPECT_EQ(expected, joined);
}

// ASCII text widened into SQL_C_WCHAR: every length up to 40 in every buffer
// up to two units longer, in pieces and whole (bound), each piece cut at
// the buffer with 01004, joining to the text; nothing past the buffer, and
// a text that turns non-ASCII in its last byte widened as UTF-8.
TEST(AsciiWideText, EveryLengthInEveryBuffer)
{
    for (bool lastIsWide : {false, true})
        for (size_t len = 0; len <= 40; ++len) {
            std::string text;
            // Bytes (k * 37) % 127 + 1 run from 1 to 127, so the text is ASCII with no zero byte.
            // k = 0 gives 1, k = 1 gives 38, and k = 4 gives 23.
            for (size_t k = 0; k < len; ++k) text.push_back(static_cast<char>(1 + (k * 37) % 127));
            // Replaces the last two bytes with a 2-byte character, so only the end is non-ASCII
            // and want is one unit shorter than len. Texts shorter than two bytes stay ASCII.
            if (lastIsWide && len >= 2) text.replace(len - 2, 2, "\xc3\xa9");
            const std::u16string want = Utf8ToUtf16(text);
            SqlData v(SQL_VARCHAR);
            v.SetChars(text);
            // Buffers run from room for the terminator alone up to two units more than the whole
            // text needs.
            for (SQLLEN units = 1; units <= static_cast<SQLLEN>(want.size()) + 2; ++units)
                for (bool pieces : {true, false}) {
                    // Each run gets a fresh scratch and chunk, so no state carries over between
                    // sizes.
                    ConvScratch scratch;
                    ConvTarget t;
                    t.cType = SQL_C_WCHAR;
                    SQLLEN ind = 0;
                    t.lenPtr = t.indPtr = &ind;
                    t.bufLen = units * 2;
                    ChunkState chunk;
                    std::u16string joined;
                    for (int call = 0; call < 100; ++call) {
                        Guarded buf(static_cast<size_t>(t.bufLen));
                        t.buf = buf.data();
                        const ConvResult r = ConvertToC(v, t, pieces ? &chunk : nullptr, scratch);
                        ASSERT_TRUE(buf.GuardsIntact()) << len << " " << units;
                        if (r.rc == SQL_NO_DATA) break;
                        // Units not yet delivered; each call reports them in bytes.
                        const size_t left = want.size() - joined.size();
                        ASSERT_EQ(static_cast<SQLLEN>(left * 2), ind) << len << " " << units;
                        // A piece holds at most units - 1 units, and the last one holds what is
                        // left.
                        const size_t got = std::min(left, static_cast<size_t>(units - 1));
                        const char16_t* w = reinterpret_cast<const char16_t*>(buf.data());
                        ASSERT_EQ(want.substr(joined.size(), got), std::u16string(w, got)) << len << " " << units;
                        // The terminator sits right after the delivered units.
                        ASSERT_EQ(0, w[got]);
                        // A piece shorter than what is left must be a truncation, and the piece
                        // that ends the text a plain success.
                        ASSERT_EQ(got < left ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, r.rc) << len << " " << units;
                        if (got < left) { ASSERT_STREQ("01004", StateOf(r)); }
                        joined += std::u16string(w, got);
                        // A bound read is one call; with one unit per buffer nothing fits beside
                        // the terminator, so a pieced read would not advance.
                        if (!pieces || units == 1) break;
                    }
                    // Only pieced reads that can advance have a join to compare.
                    if (pieces && units > 1) { EXPECT_EQ(want, joined) << len << " " << units; }
                }
        }
}

// Integers either side of every power of ten, narrow and wide, and through
// a view as the fetch loop reads them.
TEST(IntegerText, EveryDigitCountAsPrintfWritesIt)
{
    // Each value is paired with whether it is read as unsigned.
    std::vector<std::pair<int64_t, bool>> values{{0, false}, {INT64_MIN, false}, {-1, false}};
    uint64_t p = 1;
    // p runs from 1 up to 10^19, which still fits in uint64_t.
    for (int k = 0; k < 20; ++k, p *= 10) {
        // The values just below, at and just above each power. For k = 0 these are 0, 1 and 2; for
        // k = 2 they are 99, 100 and 101.
        for (uint64_t u : {p - 1, p, p + 1}) {
            values.push_back({static_cast<int64_t>(u), true});
            // A negative is added only where its magnitude fits in int64_t.
            if (u <= static_cast<uint64_t>(INT64_MAX)) values.push_back({-static_cast<int64_t>(u), false});
        }
    }
    // -1 stored unsigned reads back as UINT64_MAX.
    values.push_back({-1, true});  // UINT64_MAX
    for (const auto& [i, isUnsigned] : values) {
        char expected[32];
        // printf's decimal text is the expected output for both widths.
        if (isUnsigned)
            std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(i));
        else
            std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(i));
        SqlData d(SQL_BIGINT, isUnsigned);
        if (isUnsigned)
            d.SetUInt64(static_cast<uint64_t>(i));
        else
            d.SetInt64(i);
        for (SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR}) {
            // A 32-unit SQLWCHAR buffer serves both targets; its size in bytes is the buffer
            // length passed.
            SQLWCHAR buf[32] = {};
            SQLLEN len = 0;
            ConvTarget t;
            t.cType = cType;
            t.buf = buf;
            t.bufLen = sizeof buf;
            t.lenPtr = t.indPtr = &len;
            ConvScratch scratch;
            const ColumnConverter conv = ChooseConverter(SQL_BIGINT, SQL_BIGINT, cType);
            CellView v;
            // The view has to exist before ConvertCell can read it, as it must in the fetch loop.
            ASSERT_TRUE(ViewOf(conv, d, v));
            ASSERT_EQ(SQL_SUCCESS, ConvertCell(conv, v, t, nullptr, scratch).rc) << expected;
            std::string got;
            if (cType == SQL_C_CHAR) {
                got = reinterpret_cast<const char*>(buf);
            } else {
                // Digits and '-' are ASCII, so narrowing each unit back gives the same string.
                for (const SQLWCHAR* w = buf; *w; ++w) got.push_back(static_cast<char>(*w));
            }
            EXPECT_EQ(expected, got) << (cType == SQL_C_CHAR ? "char" : "wchar");
            // The length is in bytes: one per character for SQL_C_CHAR, sizeof(SQLWCHAR) per unit
            // for SQL_C_WCHAR.
            EXPECT_EQ(static_cast<SQLLEN>(got.size() * (cType == SQL_C_CHAR ? 1 : sizeof(SQLWCHAR))), len);
        }
    }
}

TEST(AppBufferLength, ClampsToTheWidthOfTheWord)
{
    SQLSMALLINT s = 0;
    // 70037 is more than a SQLSMALLINT holds, so the stored length is clamped to 32767.
    AppBuffer::Length(&s, 70037);
    EXPECT_EQ(32767, s);
    // A value exactly at the limit is stored unchanged.
    AppBuffer::Length(&s, 32767);
    EXPECT_EQ(32767, s);
    SQLINTEGER i = 0;
    // Five billion is past INT32_MAX, so a SQLINTEGER receives INT32_MAX.
    AppBuffer::Length(&i, static_cast<SQLLEN>(5000000000LL));
    EXPECT_EQ(INT32_MAX, i);
    SQLLEN l = 0;
    // Where SQLLEN is 64 bits, the value is stored as it is.
    AppBuffer::Length(&l, static_cast<SQLLEN>(5000000000LL));
    EXPECT_EQ(5000000000LL, l);
}

}  // namespace
