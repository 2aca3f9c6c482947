// Records the library's load address once, from an address inside it.
#include "Platform/ModuleHandle.h"

#include <dlfcn.h>

namespace ZelvarPlatform {

HINSTANCE CurrentModuleHandle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CurrentModuleHandle), &info) != 0 && info.dli_fbase != nullptr)
        return info.dli_fbase;
    static char fallback;
    return &fallback;
}

}  // namespace ZelvarPlatform
