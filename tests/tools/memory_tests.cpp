// Guarded allocation: the large-request test, refusals and ZVMakeUnique.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tools/MemoryManager.h"
#include "tools/ZVException.h"
#include "tools/ZVRAIITools.h"

using namespace ZelvarData;

namespace {

struct SizeCase {
    size_t size;
    bool allowed;
};

class CanAllocate : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CanAllocate, OnlyLargeRequestsMeetTheFigures)
{
    // Streaming the size makes a failing row name its own request.
    EXPECT_EQ(canAllocate(GetParam().size), GetParam().allowed) << GetParam().size;
}

// The rows pin the limit: 209715199 bytes is granted and 209715200 is refused. Zero and 2^40 check
// the two ends of the range.
INSTANTIATE_TEST_SUITE_P(Cases, CanAllocate,
                         ::testing::Values(SizeCase{0, true}, SizeCase{16777216, true}, SizeCase{209715199, true},
                                           SizeCase{209715200, false}, SizeCase{size_t(1) << 40, false}));

TEST(GuardedNew, RefusalThrowsWithTheCallersSiteInTheInfoText)
{
    try {
        // This calls the four-argument operator new directly. The delete only runs if the refused
        // request was wrongly granted, so the block is freed before FAIL reports it.
        void* p = operator new(209715200, "Caller::fn", "caller.cpp", 77);
        ::operator delete(p);
        FAIL() << "a 200 MiB request must be refused";
    } catch (const ZVException& e) {
        // The info text carries the caller's function, file and line as passed to operator new.
        // getFunction, getFile and getLine report the throwing site inside the memory manager
        // instead.
        EXPECT_EQ(e.getInfo().text,
                  "Allocation failed at function Caller::fn, file: caller.cpp, line 77. allocation size 209715200.");
        EXPECT_EQ(e.getInfo().severity, ZelvarLog::ERROR);
        EXPECT_EQ(e.getInfo().category, ZelvarLog::MEMORY_MANAGER);
        EXPECT_EQ(e.getMessageText(), "[] Memory Allocation Failure");
        EXPECT_EQ(e.getFunction(), "operator new");
        EXPECT_EQ(e.getFile(), "MemoryManager.cpp");
        EXPECT_EQ(e.getLine(), 51);
        EXPECT_EQ(e.getNested(), nullptr);
    }
}

TEST(GuardedNew, ArrayRefusalNamesTheArrayForm)
{
    try {
        // The placement-new array form reaches operator new[] with the same caller arguments.
        char* p = new ("Caller::arr", "caller.cpp", 9) char[209715200];
        delete[] p;
        FAIL() << "a 200 MiB request must be refused";
    } catch (const ZVException& e) {
        EXPECT_EQ(e.getFunction(), "operator new[]");
        EXPECT_EQ(e.getLine(), 72);
    }
}

TEST(GuardedNew, SmallRequestsAreServedAndFreedNormally)
{
    // Below the limit, the guarded forms hand out memory that plain delete and delete[] release.
    // The trailing () value-initialises the ints, so a[15] reads 0.
    std::string* s = new ("T::f", "t.cpp", 1) std::string("abc");
    EXPECT_EQ(*s, "abc");
    delete s;
    int* a = new ("T::f", "t.cpp", 2) int[16]();
    EXPECT_EQ(a[15], 0);
    delete[] a;
}

// alive counts instances constructed and not yet destroyed. The increment follows the throw, so a
// refused construction leaves it unchanged. m_owned is initialised before the body runs, so it is
// destroyed when the body throws.
struct Counted {
    static int alive;
    explicit Counted(bool fail, std::unique_ptr<int> owned) : m_owned(std::move(owned))
    {
        if (fail) throw std::invalid_argument("constructor refused");
        ++alive;
    }
    ~Counted() { --alive; }
    std::unique_ptr<int> m_owned;
};
int Counted::alive = 0;

TEST(ZVMakeUnique, MovesHandlesIntoTheNewObject)
{
    auto handle = std::make_unique<int>(5);
    auto obj = ZVMakeUnique<Counted>(false, std::move(handle));
    // ZVMakeUnique forwards the moved handle into the constructor, so the caller's pointer is left
    // null.
    EXPECT_EQ(handle, nullptr);
    ASSERT_NE(obj->m_owned, nullptr);
    EXPECT_EQ(*obj->m_owned, 5);
    EXPECT_EQ(Counted::alive, 1);
    obj.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(ZVMakeUnique, ThrowingConstructorLeavesNoMemoryAndPassesItsException)
{
    // The placement delete releases the block; the sanitizer build checks the
    // release matches the allocation and that nothing leaks.
    try {
        // The int is already owned by m_owned when the constructor throws, so destroying the
        // member frees it.
        ZVMakeUnique<Counted>(true, std::make_unique<int>(1));
        FAIL() << "the constructor throws";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "constructor refused");
    }
    // Zero here shows the increment never ran for the refused object.
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
