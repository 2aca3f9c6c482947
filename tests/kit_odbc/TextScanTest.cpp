// The ASCII scan and the UTF-8 check on both their roads (AVX2, where the
// processor has it, and byte words), against a plain decoder that reads the
// table of well-formed byte sequences: every length to 300 with a fault at
// every place, and long texts with faults at the edges of the scans' blocks.
// Each text lies in an allocation of exactly its size, so that a read past
// it is seen by the address sanitizer; so does the application's buffer of
// the copy that checks as it copies (AppBuffer::Utf8Text).
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Simba::ODBC;

namespace {

// The well-formed sequences: each byte's range, row by row.
struct Row {
    int len;
    unsigned char lo[4], hi[4];
};
const Row kRows[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// Whether s is UTF-8; otherwise the offset of the first sequence no row matches.
bool Reference(const std::string& s, size_t& bad)
{
    for (size_t i = 0; i < s.size();) {
        int whole = 0;
        for (const Row& r : kRows) {
            int m = 0;
            while (m < r.len && i + m < s.size() && static_cast<unsigned char>(s[i + m]) >= r.lo[m] &&
                   static_cast<unsigned char>(s[i + m]) <= r.hi[m])
                ++m;
            if (m == r.len) whole = m;
        }
        if (!whole) {
            bad = i;
            return false;
        }
        i += static_cast<size_t>(whole);
    }
    return true;
}

// A copy of s in an allocation of its size.
struct Exact {
    explicit Exact(const std::string& s) : n(s.size()), p(new char[s.size()])
    {
        std::copy(s.begin(), s.end(), p.get());
    }
    size_t n;
    std::unique_ptr<char[]> p;
};

// The roads to run: AVX2 only where the processor has it.
std::vector<bool> Roads()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) return {false, true};
#endif
    return {true};
}

class ScalarRoad {
public:
    explicit ScalarRoad(bool on) { UseScalarTextScan(on); }
    ~ScalarRoad() { UseScalarTextScan(false); }
};

// Valid text of exactly len bytes: chars in turn, ASCII where the next does not fit.
std::string Text(size_t len, const std::vector<std::string>& chars)
{
    std::string s;
    for (size_t k = 0; s.size() < len; ++k) {
        const std::string& c = chars[k % chars.size()];
        s += s.size() + c.size() <= len ? c : std::string(1, 'a' + static_cast<char>(k % 26));
    }
    return s;
}

// Characters whose lead byte, put in another's place, makes each kind of fault.
const std::vector<std::string> kMixed{"a",       "\xD0\xB1",     "\xE2\x82\xAC",     "\xF0\x9F\x98\x80",
                                      "z",       "\xE6\xB0\xB4", "\xF4\x8F\xBF\xBF", "\xC2\x80",
                                      "\xD0\xB6"};
// Mostly ASCII: whole blocks of 32 without a high bit, and characters across their edges.
const std::vector<std::string> kSparse{"abcdefghijklmnopqrstuvwxyz01234",
                                       "\xE2\x82\xAC",
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                       "\xF0\x9F\x98\x80",
                                       "0123456789",
                                       "\xC3\xA9"};
// A continuation, an overlong lead, leads of three and four bytes (with the
// bounds of their second byte), a byte no text holds, ASCII (which cuts a
// character it lands in).
const unsigned char kFaults[] = {0x80, 0xC0, 0xE0, 0xED, 0xF0, 0xF4, 0xFF, 'A'};

// The copy into an application's buffer of exactly size + 1 bytes that
// checks as it copies: the whole text and its terminator when it is UTF-8,
// else at most its bytes at their places and no terminator.
testing::AssertionResult CopyChecks(const Exact& e, bool valid)
{
    const char kUnwritten = static_cast<char>(0xFE);  // in no text here
    std::unique_ptr<char[]> buf(new char[e.n + 1]);
    std::fill(buf.get(), buf.get() + e.n + 1, kUnwritten);
    const char* t = e.p.get();
    if (AppBuffer::Utf8Text(t, e.n, buf.get()) != valid) return testing::AssertionFailure() << "told " << !valid;
    if (valid) {
        if (!std::equal(t, t + e.n, buf.get()) || buf[e.n] != '\0') return testing::AssertionFailure() << "copy";
        return testing::AssertionSuccess();
    }
    for (size_t k = 0; k <= e.n; ++k)
        if (buf[k] != kUnwritten && (k == e.n || buf[k] != t[k]))
            return testing::AssertionFailure() << "wrote byte " << k;
    return testing::AssertionSuccess();
}

// s, and s with each fault at each of places, checked on every road against
// the reference, by the check alone and by the copy that checks.
void CheckFaults(const std::string& s, const std::vector<size_t>& places, const char* what)
{
    size_t bad = 0;
    ASSERT_TRUE(Reference(s, bad)) << what;
    std::vector<std::string> texts{s};
    for (size_t at : places)
        for (unsigned char f : kFaults) {
            std::string t = s;
            t[at] = static_cast<char>(f);
            texts.push_back(t);
        }
    for (size_t k = 0; k < texts.size(); ++k) {
        const Exact e(texts[k]);
        size_t want = 0;
        const bool valid = Reference(texts[k], want);
        for (bool scalar : Roads()) {
            ScalarRoad road(scalar);
            size_t got = 12345;
            ASSERT_EQ(valid, IsValidUtf8(e.p.get(), e.n, got))
                << what << " length " << e.n << " text " << k << (scalar ? " scalar" : " avx2");
            if (!valid)
                ASSERT_EQ(want, got) << what << " length " << e.n << " text " << k << (scalar ? " scalar" : " avx2");
            ASSERT_TRUE(CopyChecks(e, valid))
                << what << " copy, length " << e.n << " text " << k << (scalar ? " scalar" : " avx2");
        }
    }
}

std::vector<size_t> Every(size_t n)
{
    std::vector<size_t> v;
    for (size_t k = 0; k < n; ++k) v.push_back(k);
    return v;
}

// ASCII text of every length to 300 with a byte past ASCII at every place:
// the scan finds it, and an é there (valid) is no fault.
TEST(TextScan, AsciiEveryLengthEveryPlaceOnEveryRoad)
{
    for (bool scalar : Roads()) {
        ScalarRoad road(scalar);
        for (size_t len = 0; len <= 300; ++len) {
            std::string s;
            for (size_t k = 0; k < len; ++k) s.push_back(static_cast<char>(1 + (k * 37) % 127));
            const Exact clean(s);
            size_t bad;
            ASSERT_TRUE(IsAscii(clean.p.get(), clean.n)) << len;
            ASSERT_TRUE(IsValidUtf8(clean.p.get(), clean.n, bad)) << len;
            ASSERT_TRUE(CopyChecks(clean, true)) << len;
            for (size_t at = 0; at < len; ++at) {
                for (unsigned char high : {0x80, 0xFF}) {
                    std::string t = s;
                    t[at] = static_cast<char>(high);
                    const Exact e(t);
                    ASSERT_FALSE(IsAscii(e.p.get(), e.n)) << len << " at " << at << (scalar ? " scalar" : " avx2");
                    bad = 12345;
                    ASSERT_FALSE(IsValidUtf8(e.p.get(), e.n, bad)) << len << " at " << at;
                    ASSERT_EQ(at, bad) << len << (scalar ? " scalar" : " avx2");
                    ASSERT_TRUE(CopyChecks(e, false)) << len << " at " << at;
                }
                if (at + 1 < len) {
                    std::string t = s;
                    t.replace(at, 2, "\xC3\xA9");
                    const Exact e(t);
                    ASSERT_FALSE(IsAscii(e.p.get(), e.n)) << len << " at " << at;
                    ASSERT_TRUE(IsValidUtf8(e.p.get(), e.n, bad))
                        << len << " at " << at << (scalar ? " scalar" : " avx2");
                    ASSERT_TRUE(CopyChecks(e, true)) << len << " at " << at;
                }
            }
        }
    }
}

// Text of every length to 300, of characters of one to four bytes or mostly
// ASCII, with each fault at every place: valid or at fault where the
// reference says, on every road.
TEST(TextScan, Utf8EveryLengthEveryPlaceOnEveryRoad)
{
    for (size_t len = 0; len <= 300; ++len) CheckFaults(Text(len, kMixed), Every(len), "mixed");
}

TEST(TextScan, MostlyAsciiUtf8EveryLengthEveryPlaceOnEveryRoad)
{
    for (size_t len = 0; len <= 300; ++len) CheckFaults(Text(len, kSparse), Every(len), "sparse");
}

// Long texts, faults at the edges of the 32-byte and 256-byte steps and the 8 KiB blocks
// of the ASCII scan, and at the end.
TEST(TextScan, Utf8LongTextsFaultsAtBlockEdges)
{
    for (size_t len : {size_t(4097), size_t(8191), size_t(8192), size_t(8193), size_t(16400)}) {
        std::vector<size_t> places;
        for (size_t edge :
             {size_t(0), size_t(32), size_t(64), size_t(256), size_t(4096), size_t(8192), size_t(16384), len})
            for (size_t d = 0; d < 8; ++d) {
                if (edge + d >= 4 && edge + d - 4 < len) places.push_back(edge + d - 4);
            }
        CheckFaults(Text(len, kMixed), places, "mixed");
        CheckFaults(Text(len, kSparse), places, "sparse");
        CheckFaults(std::string(len - 2, 'q') + "\xC3\xA9", places, "ascii then one");
        CheckFaults(Text(len, {"\xD0\x9A", "\xD0\xB8", "\xD1\x80"}), places, "cyrillic");
    }
}

}  // namespace
