// The dialog that adds (105) or configures (205) a data source.
#pragma once

#include "Kit/Support/simba_wstring.h"
#include "Platform/Win32UI.h"

namespace Simba {
namespace Support {
class ErrorException;
}
}  // namespace Simba

namespace Simba {
namespace RurevEduve {

class DSNSettings;

class ConfigurationDialog {
public:
    // True when the dialog ended with OK (the settings were then saved). The
    // dialog's result, when asked for, is -1 when it could not open.
    static bool Show(HWND parent, HINSTANCE instance, DSNSettings* settings, bool configure,
                     INT_PTR* dialogResult = nullptr);
    // The last refusal the dialog shown by Show warned of, or the required fields
    // it was closed with empty ("FieldMissing"); null when none.
    static const Simba::Support::ErrorException* LastWarning();

    static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void Initialize(HWND window, DSNSettings* settings);
    static void UpdateButtons(HWND window);
    // The edit's text without leading and trailing blanks and tabs.
    static Simba::Support::simba_wstring GetItemText(int id, HWND window);
    static void ReadSettings(HWND window, DSNSettings* settings);
    static void OnOK(HWND window, DSNSettings* settings);
    static void OnTest(HWND window, DSNSettings* settings);

private:
    static void ShowWarning(HWND window, const Simba::Support::ErrorException& e);
    static void NoteMissingFields(HWND window);
};

}  // namespace RurevEduve
}  // namespace Simba
