// Guarded allocation: operator new forms that record the requesting site and
// refuse very large requests when memory is short. Every failure throws
// ZelvarData::ZVException; these forms never return null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZelvarData {

// Requests of this size or more are compared with the memory figures.
constexpr size_t kLargeAllocationThreshold = 209715200;  // 200 MiB

// Memory considered available, and what must stay available after a large
// allocation (0 turns the check off). Nothing changes them.
extern volatile uint64_t availableMemory;
extern uint64_t memoryReserve;

// The large-request test alone.
bool canAllocate(size_t size);

}  // namespace ZelvarData

void* operator new(size_t size, const char* function, const char* file, int line);
void* operator new[](size_t size, const char* function, const char* file, int line);
// Run only when a constructor called from a guarded new expression throws.
void operator delete(void* p, const char* function, const char* file, int line) noexcept;
void operator delete[](void* p, const char* function, const char* file, int line) noexcept;
