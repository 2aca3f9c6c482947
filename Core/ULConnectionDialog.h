// The login dialog of a connection: shows the connect's settings in dialog 205
// and writes what the user typed back into the settings map on OK.
#pragma once

#include "Kit/Support/ILogger.h"
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/Types.h"
#include "Platform/Win32UI.h"

namespace Simba {
namespace RurevEduve {

class ULConnectionDialog {
public:
    // True when the user confirmed with OK, false for Cancel; a dialog that cannot
    // open throws the kit's ErrorException (IM008).
    static bool Show(Simba::Support::simba_handle moduleHandle, Simba::Support::DSIConnSettingRequestMap& settings,
                     Simba::Support::simba_handle parentWindow, bool requiredOnly);

    static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR RequiredDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL Initialize(HWND window, Simba::Support::DSIConnSettingRequestMap* settings, int requiredOnly);
    static BOOL CommandHandler(HWND window, WPARAM wParam);
    static Simba::Support::ILogger* GetDialogLog();
};

}  // namespace RurevEduve
}  // namespace Simba
