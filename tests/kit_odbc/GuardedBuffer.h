// A buffer of application memory between two guard zones: a write past
// either end of it shows in the guards.
#pragma once

#include <cstddef>
#include <vector>

const unsigned char kGuard = 0xA5;
const size_t kGuardBytes = 16;

// n bytes between two guard zones; the n bytes start out as guard bytes too,
// so that the bytes a writer left alone can be told apart.
struct Guarded {
    std::vector<unsigned char> mem;
    size_t n;
    explicit Guarded(size_t size) : mem(size + 2 * kGuardBytes, kGuard), n(size) {}
    void* data() { return mem.data() + kGuardBytes; }
    const unsigned char* bytes() const { return mem.data() + kGuardBytes; }
    bool GuardsIntact() const
    {
        for (size_t k = 0; k < kGuardBytes; ++k)
            if (mem[k] != kGuard || mem[kGuardBytes + n + k] != kGuard) return false;
        return true;
    }
};
