// Atomic read-modify-write helpers on plain integers in shared memory.
// Every operation is sequentially consistent; targets must be naturally aligned.
#pragma once

#include <cstdint>

namespace ZelvarData {

// When *target == expected, stores desired. Always returns the previous value.
inline int32_t atomicCompareExchange32(volatile int32_t* target, int32_t desired, int32_t expected)
{
    int32_t prev = expected;
    __atomic_compare_exchange_n(target, &prev, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return prev;
}

inline uint64_t atomicCompareExchange64(volatile uint64_t* target, uint64_t desired, uint64_t expected)
{
    uint64_t prev = expected;
    __atomic_compare_exchange_n(target, &prev, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return prev;
}

// Adds addend (modulo 2^32) and returns the value before the addition.
inline uint32_t atomicFetchAdd32(volatile uint32_t* target, uint32_t addend)
{
    return __atomic_fetch_add(target, addend, __ATOMIC_SEQ_CST);
}

// Adds 1 (modulo 2^32) and returns the value after the addition.
inline uint32_t atomicIncrement32(volatile uint32_t* target)
{
    return __atomic_add_fetch(target, 1u, __ATOMIC_SEQ_CST);
}

}  // namespace ZelvarData
