// The guarded operator new forms: the requesting site recorded, very large
// requests refused when memory is short, ZVException on failure.
#include "tools/MemoryManager.h"

#include <new>

#include "tools/AtomicHelpers.h"
#include "tools/ZVException.h"

namespace ZelvarData {

volatile uint64_t availableMemory = 16777216;  // 16 MiB
uint64_t memoryReserve = 1048576;              // 1 MiB

bool canAllocate(size_t size)
{
    if (size < kLargeAllocationThreshold || memoryReserve == 0) return true;
    const uint64_t available = atomicCompareExchange64(&availableMemory, 0, 0);
    return size < available && available - size >= memoryReserve;
}

namespace {

[[noreturn]] void throwAllocationFailure(const char* origin, int originLine, size_t size, const char* function,
                                         const char* file, int line)
{
    throw ZVException(ExceptionMessage(ZV_MSG_MEMORY_ALLOCATION_FAILURE),
                      ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::MEMORY_MANAGER,
                                    "Allocation failed at function %s, file: %s, line %d. "
                                    "allocation size %zu.",
                                    function ? function : "", file ? file : "", line, size),
                      origin, "MemoryManager.cpp", originLine, nullptr, nullptr, true, true);
}

}  // namespace
}  // namespace ZelvarData

void* operator new(size_t size, const char* function, const char* file, int line)
{
    if (ZelvarData::canAllocate(size)) {
        if (void* p = ::operator new(size, std::nothrow)) return p;
    }
    ZelvarData::throwAllocationFailure("operator new", 51, size, function, file, line);
}

void* operator new[](size_t size, const char* function, const char* file, int line)
{
    if (ZelvarData::canAllocate(size)) {
        if (void* p = ::operator new[](size, std::nothrow)) return p;
    }
    ZelvarData::throwAllocationFailure("operator new[]", 72, size, function, file, line);
}

// Memory from the guarded forms comes from the standard operator new, so it
// goes back through the matching standard operator delete.
void operator delete(void* p, const char*, const char*, int) noexcept { ::operator delete(p); }

void operator delete[](void* p, const char*, const char*, int) noexcept { ::operator delete[](p); }
