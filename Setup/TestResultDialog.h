// The Test Result dialog (28444): opens and closes a test connection through the
// process-wide driver and shows the outcome.
#pragma once

#include "Kit/Support/simba_wstring.h"
#include "Platform/Win32UI.h"

namespace Simba {
namespace RurevEduve {

class DSNSettings;

class TestResultDialog {
public:
    static bool Show(HWND parent, DSNSettings* settings);
    static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void RunTest(HWND window, DSNSettings* settings);
};

// A string of the library's string table; "Error loading the string." when missing.
Simba::Support::simba_wstring LoadResourceString(UINT id);

}  // namespace RurevEduve
}  // namespace Simba
