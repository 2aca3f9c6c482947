// DllMain, run when the library is loaded: records the module handle the setup
// and the driver factory hand out.
#include "Setup/ConfigDSN.h"

#include "Platform/ModuleHandle.h"

#include <atomic>

namespace {

const DWORD DLL_PROCESS_ATTACH = 1;

std::atomic<HINSTANCE> g_module{nullptr};

// A shared library on Linux has no entry routine: run DllMain when it is loaded.
__attribute__((constructor)) void OnLibraryLoad()
{
    DllMain(ZelvarPlatform::CurrentModuleHandle(), DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace

BOOL DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) g_module.store(module);
    return TRUE;
}

namespace Simba {
namespace RurevEduve {

HINSTANCE GetModuleInstance()
{
    HINSTANCE module = g_module.load();
    return module != nullptr ? module : ZelvarPlatform::CurrentModuleHandle();
}

}  // namespace RurevEduve
}  // namespace Simba
