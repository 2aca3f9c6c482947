// A long statement rewritten again and again must not grow the heap each
// time: after the first rewrite the program break stays where it is and no
// chunk of the allocator is mapped and unmapped anew. Every allocation and
// release of the program goes through the hooks below, which watch the break
// and the allocator's mapped chunks (not a timing).
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "DataEngine/ULStatementRewrite.h"
#include "tests/generator/GeneratorTestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_OWN_ALLOCATOR 0
#else
#define ZV_OWN_ALLOCATOR 1
#endif

// The hooks and the statements exist only where the test runs.
#if ZV_OWN_ALLOCATOR
namespace {

// Changes of the program break and of the count of mapped chunks seen while watching.
struct HeapWatch {
    bool on = false;
    void* lastBreak = nullptr;
    std::size_t lastMapped = 0;
    unsigned breakMoves = 0;
    unsigned mappedChanges = 0;
};
HeapWatch g_watch;

void Observe(bool in_mapped)
{
    if (!g_watch.on) { return; }
    void* now = sbrk(0);
    if (now != g_watch.lastBreak) {
        ++g_watch.breakMoves;
        g_watch.lastBreak = now;
    }
    if (in_mapped) {
        const std::size_t mapped = mallinfo2().hblks;
        if (mapped != g_watch.lastMapped) {
            ++g_watch.mappedChanges;
            g_watch.lastMapped = mapped;
        }
    }
}

void StartWatching()
{
    g_watch.lastBreak = sbrk(0);
    g_watch.lastMapped = mallinfo2().hblks;
    g_watch.breakMoves = 0;
    g_watch.mappedChanges = 0;
    g_watch.on = true;
}

// Large requests are the ones the allocator may map.
const std::size_t LARGE = 32 * 1024;

}  // namespace

void* operator new(std::size_t in_size)
{
    void* p = std::malloc(in_size == 0 ? 1 : in_size);
    if (p == nullptr) { throw std::bad_alloc(); }
    Observe(in_size >= LARGE);
    return p;
}
void* operator new[](std::size_t in_size) { return operator new(in_size); }
namespace {
// Every replaced delete frees here.
void Release(void* in_p) noexcept
{
    const bool large = in_p != nullptr && malloc_usable_size(in_p) >= LARGE;
    std::free(in_p);
    Observe(large);
}
}  // namespace
void operator delete(void* in_p) noexcept { Release(in_p); }
void operator delete[](void* in_p) noexcept { Release(in_p); }
void operator delete(void* in_p, std::size_t) noexcept { Release(in_p); }
void operator delete[](void* in_p, std::size_t) noexcept { Release(in_p); }

namespace {

std::string InList(int in_terms)
{
    std::string sql = "select top 10 id, name from sales where id in (";
    for (int i = 0; i < in_terms; ++i) { sql += (i == 0 ? "" : ", ") + std::to_string(1 + i * 7); }
    return sql + ")";
}

std::string OrChain(int in_terms)
{
    std::string sql = "select id, name from sales where code = 0";
    for (int i = 1; i < in_terms; ++i) { sql += " or code = " + std::to_string(i * 3); }
    return sql;
}

std::string JoinChain(int in_joins)
{
    std::string sql = "select top 1 t0.a from t0";
    for (int i = 1; i <= in_joins; ++i) {
        sql +=
            " left join t" + std::to_string(i) + " on t" + std::to_string(i - 1) + ".a = t" + std::to_string(i) + ".a";
    }
    return sql;
}

}  // namespace
#endif

namespace {

TEST(RewriteHeap, RepeatedLongStatementDoesNotGrowTheHeap)
{
#if !ZV_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator has no program break to watch";
#else
    auto limits = [](Simba::Support::simba_int32 in_id) { return GeneratorTest::DriverLimitProperty(in_id); };
    struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"1,000-term IN list", InList(1000)},
        {"10,000-term IN list", InList(10000)},
        {"500-term OR chain", OrChain(500)},
        {"300 LEFT JOINs", JoinChain(300)},
    };
    for (const auto& c : cases) {
        // The first two rewrites set the heap up: the allocator raises its
        // mapping and trimming thresholds once it frees its first mapped chunks.
        std::string first = Simba::RurevEduve::RewriteStatement(nullptr, limits, c.sql);
        ASSERT_NE(first, c.sql) << c.name << " is not rewritten";
        first = Simba::RurevEduve::RewriteStatement(nullptr, limits, c.sql);
        StartWatching();
        for (int i = 0; i < 40; ++i) {
            const std::string sent = Simba::RurevEduve::RewriteStatement(nullptr, limits, c.sql);
            if (sent != first) {
                g_watch.on = false;
                FAIL() << c.name << ": rewrite " << i << " differs";
            }
        }
        g_watch.on = false;
        EXPECT_EQ(0u, g_watch.breakMoves) << c.name << ": the program break moved";
        EXPECT_EQ(0u, g_watch.mappedChanges) << c.name << ": chunks were mapped or unmapped";
    }
#endif
}

}  // namespace
