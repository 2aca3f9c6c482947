// The library's module handle: the base address at which the shared library (or,
// when linked statically, the program) was loaded, recorded once at load time.
#pragma once

#include "Platform/Win32UI.h"

namespace ZelvarPlatform {

// The handle of the module holding this code; never null once the module is loaded.
HINSTANCE CurrentModuleHandle();

}  // namespace ZelvarPlatform
