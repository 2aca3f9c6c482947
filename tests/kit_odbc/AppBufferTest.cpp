// The buffer writer at every output width (narrow and wide text, pieces of
// text and binary, length words, fixed values) into buffers of 0 to 9 bytes:
// exactly the bytes it should write change, nothing past the buffer does.
#include "Kit/ODBC/AppBuffer.h"
#include "tests/kit_odbc/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Simba::ODBC;

namespace {

// Checks each writer of AppBuffer against bytes built here on their own: Bytes renders a narrow or
// wide prefix with its terminator, WholePrefix finds how many units fit without splitting a
// character, and Holds compares a guarded buffer with that expectation, where every byte not
// expected must still be the guard value. The string tests run every text in both encodings
// through every size up to kMaxBuffer. The piece tests add every start offset. Length words and
// fixed values go into buffers of exactly their own size.
const size_t kMaxBuffer = 9;

// One text in both encodings, with 1-, 2-, 3- and 4-byte characters (the
// last a surrogate pair in UTF-16).
struct Text {
    const char* name;
    std::string utf8;
    // Counted in UTF-16 code units, so four_byte has 6 units here against 10 bytes in utf8.
    std::u16string utf16;
};

const Text kTexts[] = {
    {"empty", "", u""},
    {"ascii", "abcdefghijk", u"abcdefghijk"},
    {"two_byte", "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", u"a\u00e9\u00e9\u00e9\u00e9"},
    {"three_byte",
     "\xe2\x82\xac"
     "b\xe2\x82\xac\xe2\x82\xac",
     u"\u20acb\u20ac\u20ac"},
    {"four_byte", "x\xf0\x9f\x98\x80\xf0\x9f\x98\x80y", u"x\U0001F600\U0001F600y"},
};

// The bytes of a narrow or wide text as they land in the buffer.
std::vector<unsigned char> Bytes(const Text& t, bool wide, size_t units)
{
    std::vector<unsigned char> out;
    if (!wide) {
        // units must not pass the utf8 size; the zero byte after the copy is the narrow
        // terminator.
        out.assign(t.utf8.begin(), t.utf8.begin() + static_cast<std::ptrdiff_t>(units));
        out.push_back(0);
        return out;
    }
    // Writes units code units and then one zero unit, each copied as its native bytes, so the
    // expectation follows the host's byte order.
    for (size_t k = 0; k <= units; ++k) {
        SQLWCHAR w = k < units ? static_cast<SQLWCHAR>(t.utf16[k]) : 0;
        unsigned char b[sizeof w];
        std::memcpy(b, &w, sizeof w);
        out.insert(out.end(), b, b + sizeof w);
    }
    return out;
}

// The longest prefix of whole characters of at most max units.
size_t WholePrefix(const Text& t, bool wide, size_t max)
{
    size_t n = wide ? t.utf16.size() : t.utf8.size();
    if (max >= n) return n;
    n = max;
    if (wide) {
        // Looks at the unit just past the prefix: a low surrogate there means the prefix ends on a
        // high surrogate, which is dropped. For four_byte with max 2, utf16[2] is a low surrogate,
        // so n becomes 1.
        if (n > 0 && t.utf16[n] >= 0xDC00 && t.utf16[n] <= 0xDFFF) --n;
    } else {
        while (n > 0 && (static_cast<unsigned char>(t.utf8[n]) & 0xC0) == 0x80) --n;
    }
    return n;
}

// The buffer holds want at its start and guard bytes after it.
::testing::AssertionResult Holds(const Guarded& buf, const std::vector<unsigned char>& want)
{
    if (!buf.GuardsIntact()) return ::testing::AssertionFailure() << "a guard byte changed";
    // Stops before indexing want past the buffer when the expectation itself is too long.
    if (want.size() > buf.n) return ::testing::AssertionFailure() << "expected more than the buffer";
    for (size_t k = 0; k < buf.n; ++k) {
        // Bytes beyond want must keep the guard value, so a writer that writes even one byte too
        // many inside the buffer fails here.
        unsigned char expected = k < want.size() ? want[k] : kGuard;
        if (buf.bytes()[k] != expected)
            return ::testing::AssertionFailure()
                   << "byte " << k << " is " << int(buf.bytes()[k]) << ", expected " << int(expected);
    }
    return ::testing::AssertionSuccess();
}

TEST(AppBufferString, WholeCharactersAndATerminatorWithinEveryBufferSize)
{
    for (bool wide : {false, true})
        for (const Text& t : kTexts)
            for (size_t size = 0; size <= kMaxBuffer; ++size) {
                SCOPED_TRACE(std::string(wide ? "wide " : "narrow ") + t.name + " in " + std::to_string(size));
                const size_t unit = wide ? sizeof(SQLWCHAR) : 1;
                const size_t length = wide ? t.utf16.size() : t.utf8.size();
                Guarded buf(size);
                // Starts at -1 so the test sees that the total was written.
                SQLLEN total = -1;
                bool truncated = AppBuffer::String(t.utf8, wide, buf.data(), static_cast<SQLLEN>(size), &total);
                // The total is the whole text's length in bytes, whatever the buffer size.
                EXPECT_EQ(static_cast<SQLLEN>(length * unit), total);
                // With no room for even a terminator nothing is written, and only a non-empty text
                // counts as truncated.
                if (size < unit) {
                    EXPECT_EQ(length > 0, truncated);
                    EXPECT_TRUE(Holds(buf, {}));
                    continue;
                }
                // One unit is kept for the terminator. For narrow two_byte in 5 bytes, max is 4
                // and utf8[4] is a continuation, so n is 3: "a", one é, then zero, and byte 4
                // keeps its guard.
                size_t n = WholePrefix(t, wide, size / unit - 1);
                EXPECT_EQ(n < length, truncated);
                EXPECT_TRUE(Holds(buf, Bytes(t, wide, n)));
            }
}

TEST(AppBufferString, NullBufferOrLengthIsSkipped)
{
    for (bool wide : {false, true}) {
        SQLLEN total = -1;
        // Without a buffer the call reports no truncation but still gives the full total.
        EXPECT_FALSE(AppBuffer::String("abc", wide, nullptr, 8, &total));
        EXPECT_EQ(wide ? 6 : 3, total);
        Guarded buf(8);
        // The writer is given 2 of the 8 bytes and no total pointer; it must report truncation and
        // leave the guards past the 8 bytes alone.
        EXPECT_TRUE(AppBuffer::String("abc", wide, buf.data(), 2, nullptr));
        EXPECT_TRUE(buf.GuardsIntact());
    }
}

// Pieces may end inside a character: as many units as fit beside the
// terminator (binary: as many bytes as fit, no terminator), from an offset.
TEST(AppBufferPiece, AsManyUnitsAsFitFromEveryOffset)
{
    enum Kind { Narrow, Wide, Binary };
    for (Kind kind : {Narrow, Wide, Binary})
        for (const Text& t : kTexts) {
            const size_t length = kind == Wide ? t.utf16.size() : t.utf8.size();
            for (size_t offset = 0; offset <= length; ++offset)
                for (size_t size = 0; size <= kMaxBuffer; ++size) {
                    // The kind is traced as its number: 0 narrow, 1 wide, 2 binary.
                    SCOPED_TRACE(std::to_string(kind) + " " + t.name + " from " + std::to_string(offset) + " in " +
                                 std::to_string(size));
                    Guarded buf(size);
                    const SQLLEN cap = static_cast<SQLLEN>(size);
                    size_t got = 0;
                    std::vector<unsigned char> want;
                    if (kind == Binary) {
                        got = AppBuffer::BinaryPiece(t.utf8, offset, buf.data(), cap);
                        // Binary takes as many bytes as remain or fit, with no terminator.
                        size_t n = std::min(length - offset, size);
                        EXPECT_EQ(n, got);
                        want.assign(t.utf8.begin() + static_cast<std::ptrdiff_t>(offset),
                                    t.utf8.begin() + static_cast<std::ptrdiff_t>(offset + n));
                    } else {
                        const bool wide = kind == Wide;
                        const size_t units = size / (wide ? sizeof(SQLWCHAR) : 1);
                        got = wide ? AppBuffer::WTextPiece(t.utf16, offset, buf.data(), cap)
                                   : AppBuffer::TextPiece(t.utf8, offset, buf.data(), cap);
                        // A piece may end inside a character. For narrow four_byte from offset 1
                        // in 3 bytes, n is 2: the lead and one continuation byte of the emoji,
                        // then zero.
                        size_t n = units == 0 ? 0 : std::min(length - offset, units - 1);
                        EXPECT_EQ(n, got);
                        if (units > 0) {
                            // Only the encoding in use is cut at the offset; Bytes reads only that
                            // one.
                            Text rest{t.name, t.utf8.substr(wide ? 0 : offset), t.utf16.substr(wide ? offset : 0)};
                            want = Bytes(rest, wide, n);
                        }
                    }
                    EXPECT_TRUE(Holds(buf, want));
                }
        }
}

TEST(AppBufferPiece, NullBufferTakesNothing)
{
    EXPECT_EQ(0u, AppBuffer::TextPiece("abc", 0, nullptr, 8));
    EXPECT_EQ(0u, AppBuffer::WTextPiece(u"abc", 0, nullptr, 8));
    EXPECT_EQ(0u, AppBuffer::BinaryPiece("abc", 0, nullptr, 8));
}

// Length and indicator words of each width: the word itself and nothing
// beside it, clamped to what the word holds.
template<class T> class AppBufferLength : public ::testing::Test {};

using LengthWords = ::testing::Types<SQLSMALLINT, SQLUSMALLINT, SQLINTEGER, SQLUINTEGER, SQLLEN, SQLULEN>;
TYPED_TEST_SUITE(AppBufferLength, LengthWords);

TYPED_TEST(AppBufferLength, WritesOnlyItsWord)
{
    for (SQLLEN v :
         {SQLLEN(0), SQLLEN(7), SQLLEN(SQL_NULL_DATA), SQLLEN(SQL_NO_TOTAL), SQLLEN(70000), SQLLEN(5000000000LL)}) {
        SCOPED_TRACE(v);
        Guarded buf(sizeof(TypeParam));
        AppBuffer::Length(static_cast<TypeParam*>(buf.data()), v);
        TypeParam word;
        std::memcpy(&word, buf.bytes(), sizeof word);
        TypeParam want = static_cast<TypeParam>(v);
        // Only narrower words above their maximum are clamped, so 70000 in SQLSMALLINT expects
        // 32767; negative values expect the plain conversion.
        if (sizeof(TypeParam) < sizeof(SQLLEN) && v > static_cast<SQLLEN>(std::numeric_limits<TypeParam>::max()))
            want = std::numeric_limits<TypeParam>::max();
        EXPECT_EQ(want, word);
        EXPECT_TRUE(buf.GuardsIntact());
    }
    // A null word comes last, and the test gets past it only if Length skips the write.
    AppBuffer::Length(static_cast<TypeParam*>(nullptr), 1);
}

// Fixed values of every size the conversions write: exactly their bytes.
template<class T> void ExpectValueWritten(const T& v)
{
    SCOPED_TRACE(sizeof v);
    unsigned char want[sizeof v];
    // The expectation is the value's own byte image, so the writer must copy sizeof v bytes
    // unchanged.
    std::memcpy(want, &v, sizeof v);
    Guarded buf(sizeof v);
    AppBuffer::Value(buf.data(), v);
    EXPECT_TRUE(Holds(buf, std::vector<unsigned char>(want, want + sizeof v)));
    AppBuffer::Value(nullptr, v);
}

TEST(AppBufferFixed, WritesExactlyTheValue)
{
    ExpectValueWritten(SQLCHAR(0x7f));
    ExpectValueWritten(SQLSMALLINT(-2));
    ExpectValueWritten(SQLINTEGER(-123456));
    ExpectValueWritten(SQLBIGINT(-9000000000LL));
    ExpectValueWritten(2.25);
    ExpectValueWritten(SQL_DATE_STRUCT{2015, 1, 31});
    ExpectValueWritten(SQL_TIME_STRUCT{10, 20, 30});
    ExpectValueWritten(SQL_TIMESTAMP_STRUCT{2015, 1, 31, 10, 20, 30, 123456000});
    // Each digit byte gets a distinct value, so a shifted or swapped byte shows.
    SQL_NUMERIC_STRUCT numeric{38, 2, 1, {}};
    for (unsigned k = 0; k < SQL_MAX_NUMERIC_LEN; ++k) numeric.val[k] = static_cast<SQLCHAR>(k + 1);
    ExpectValueWritten(numeric);
}

}  // namespace
