// The Test Result dialog: a test connection through the process-wide driver
// and the success or failure text it shows.
#include "Setup/TestResultDialog.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/IConnection.h"
#include "Kit/DSI/IDriver.h"
#include "Kit/DSI/IEnvironment.h"
#include "Kit/Support/ErrorException.h"
#include "Platform/UiResources.h"
#include "Setup/ConfigDSN.h"
#include "Setup/DSNSettings.h"
#include "tools/ZVException.h"

#include <exception>
#include <memory>
#include <vector>

using Simba::Support::ErrorException;
using Simba::Support::simba_wstring;

namespace Simba {
namespace RurevEduve {

namespace {
const int IDC_RESULT_TEXT = 1015;
}

// Starts with room for 2048 UTF-16 units and grows by 2048 until the text fits; a count of 0 or
// less (string missing or load failed) gives the fixed fallback text.
simba_wstring LoadResourceString(UINT id)
{
    int size = 2048;
    for (;;) {
        std::vector<char16_t> buffer(static_cast<size_t>(size), u'\0');
        int count = LoadStringW(GetModuleInstance(), id, buffer.data(), size);
        if (count <= 0) return simba_wstring(u"Error loading the string.");
        // LoadStringW's count leaves out the terminating NUL, so a text that filled the buffer has
        // count = size - 1 and may be cut short; e.g. size 2048 and count 2047 retries with 4096,
        // while count 2046 is kept.
        if (size - count > 1) return simba_wstring(std::u16string(buffer.data(), count));
        size += 2048;
    }
}

bool TestResultDialog::Show(HWND parent, DSNSettings* settings)
{
    // The settings travel as the dialog's init parameter and reach DialogProc as lParam with
    // WM_INITDIALOG.
    INT_PTR result = DialogBoxParamW(GetModuleInstance(), MAKEINTRESOURCEW(ZelvarPlatform::IDD_TEST_RESULT), parent,
                                     &TestResultDialog::DialogProc, reinterpret_cast<LPARAM>(settings));
    // True only when the OK button closed the dialog; any other ending, including a dialog that
    // could not be created, gives false.
    return result == IDOK;
}

INT_PTR TestResultDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The whole test runs inside WM_INITDIALOG, so the result text is set before the dialog takes
    // any input.
    case WM_INITDIALOG: RunTest(window, reinterpret_cast<DSNSettings*>(lParam)); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(window, IDOK);
            return TRUE;
        }
        return FALSE;
    default: return ZelvarPlatform::DefaultDialogResult(message);
    }
}

void TestResultDialog::RunTest(HWND window, DSNSettings* settings)
{
    // Filled on every path, success or either failure, and set on the result control at the end.
    simba_wstring text;
    try {
        Simba::Support::DSIConnSettingRequestMap connectionSettings;
        // With no settings the test still runs, with an empty request map.
        if (settings != nullptr) settings->ToConnectionSettings(connectionSettings);
        Simba::DSI::IDriver* driver = Simba::DSI::GetDriverSingleton();
        if (driver == nullptr)
            throw ErrorException(Simba::Support::DIAG_GENERAL_ERROR, Simba::Support::SETUP_ERROR,
                                 simba_wstring(u"NoDriver"));
        // The connection goes before its environment, however the test ends.
        std::unique_ptr<Simba::DSI::IEnvironment> environment(driver->CreateEnvironment());
        std::unique_ptr<Simba::DSI::IConnection> connection(environment->CreateConnection());
        Simba::Support::DSIConnSettingResponseMap responses;
        // The connection sees the requested settings before Connect; the responses are not used
        // here.
        connection->UpdateConnectionSettings(connectionSettings, responses);
        connection->Connect(connectionSettings);
        // The test only proves that a connection opens; it is closed at once.
        connection->Disconnect();
        text = LoadResourceString(ZelvarPlatform::IDS_TEST_SUCCESS);
    } catch (const ErrorException& e) {
        text = LoadResourceString(ZelvarPlatform::IDS_TEST_FAILED);
        const std::vector<simba_wstring>& params = e.GetMessageParams();
        // Appended directly after the failure text, with no line break, and only when the
        // exception carries no parameters.
        if (params.empty()) text += simba_wstring(u"Could not connect to server.");
        for (const simba_wstring& p : params) {
            // Each parameter goes on a line of its own.
            text += p;
            text += u'\n';
        }
    } catch (const std::exception& e) {
        // Anything else (a client-library failure, say) is still a failed test, not a
        // failure of the dialog.
        text = LoadResourceString(ZelvarPlatform::IDS_TEST_FAILED);
        // getExceptionText gives UTF-8, converted here to the dialog's UTF-16 text.
        text += Simba::Support::simba_wstring::FromUTF8(ZelvarData::getExceptionText(e));
        text += u'\n';
    }
    SetDlgItemTextW(window, IDC_RESULT_TEXT, text.GetBuffer());
}

}  // namespace RurevEduve
}  // namespace Simba
