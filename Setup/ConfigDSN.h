// The ODBC installer entry of the library and the module handle it and the driver
// factory hand out.
#pragma once

#include "Platform/Win32UI.h"
#include "Setup/DSNSettings.h"

#include <string>

extern "C" {
// Adds (1, 4), configures (2, 5) or removes (3, 6) a data source of this driver.
BOOL ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes);
}

// The library's entry routine: records the module handle on process attach (1).
BOOL DllMain(HINSTANCE module, DWORD reason, void* reserved);

namespace Simba {
namespace RurevEduve {

// The module handle recorded by DllMain when the library was loaded.
HINSTANCE GetModuleInstance();

// Installer attributes to a map: the list "key=value\0key=value\0" (pairs each
// ended by a NUL) or one text "key=value\key=value..."; the first value of a key
// wins, pairs without a key are dropped, and so are those without a value unless
// keepEmptyValues ("KEY=" then stands for the key made empty).
DSNSettingsMap ParseConfigDSNAttributes(const std::string& text, bool keepEmptyValues = false);

}  // namespace RurevEduve
}  // namespace Simba
