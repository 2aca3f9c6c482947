// Factory of exclusively owned objects through the guarded allocation.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "tools/MemoryManager.h"

namespace ZelvarData {

// Creates a T with the guarded operator new; when T's constructor throws, the
// matching placement delete frees the memory and the exception passes on.
template<typename T, typename... Args> std::unique_ptr<T> ZVMakeUnique(Args&&... args)
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned types need their own allocation");
    return std::unique_ptr<T>(new ("ZelvarData::ZVMakeUnique", "tools/ZVRAIITools.h", 13)
                                  T(std::forward<Args>(args)...));
}

}  // namespace ZelvarData
