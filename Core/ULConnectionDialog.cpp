// The login dialog (template 205): fills its fields from the settings, checks
// the required ones and writes the typed values back on OK.
#include "Core/ULConnectionDialog.h"

#include "Kit/Support/ErrorException.h"
#include "Kit/Support/FileLogger.h"
#include "Kit/Support/TraceWrite.h"
#include "Platform/DialogPlacement.h"
#include "Platform/UiResources.h"
#include "Setup/DSNSettings.h"
#include "Setup/TestResultDialog.h"
#include "tools/xThread.h"

#include <memory>
#include <sstream>
#include <string>

using Simba::Support::DSIConnSettingRequestMap;
using Simba::Support::SettingValue;
using Simba::Support::simba_wstring;

namespace Simba {
namespace RurevEduve {

namespace {

using namespace ZelvarPlatform::DsnDialogControls;

// Name of the window property that carries the settings map from WM_INITDIALOG to later WM_COMMAND
// messages.
const char16_t kInputMap[] = u"InputMap";
const char16_t kTitle[] = u"Zelvar Connection Dialog";
// Buffer size in UTF-16 units, terminator included, so a field is read up to 254 characters.
const int kFieldBuffer = 255;

// Which field shows which key; a later row for the same field wins.
const struct {
    int id;
    const char16_t* key;
} kFieldsShown[] = {
    {IDC_DSN, u"DSN"},   {IDC_UID, u"UID"},           {IDC_PWD, u"PWD"},     {IDC_HOST, u"Host"},
    {IDC_PORT, u"Port"}, {IDC_INSTANCE, u"Instance"}, {IDC_HOST, u"SERVER"}, {IDC_INSTANCE, u"DATABASE"},
};

simba_wstring ReadField(HWND window, int id)
{
    char16_t buffer[kFieldBuffer] = {};
    // GetDlgItemTextW returns the count copied without the terminator, so the string takes exactly
    // the characters read.
    UINT n = GetDlgItemTextW(window, id, buffer, kFieldBuffer);
    return simba_wstring(std::u16string(buffer, n));
}

bool FieldHasText(HWND window, int id)
{
    char16_t buffer[2] = {};
    // A two-unit buffer holds one character and the terminator, which is enough to tell an empty
    // field from a filled one.
    return GetDlgItemTextW(window, id, buffer, 2) > 0;
}

std::string Ids()
{
    std::ostringstream s;
    s << ". Thread ID: " << static_cast<int32_t>(xThread::GetThreadId()) << ", Process ID" << xThread::GetProcessId();
    return s.str();
}

// One informational line, to the trace and to the dialog log; the text is an
// argument, never a format.
void Inform(const char* function, const char* method, const std::string& line, int sourceLine)
{
    if (Simba::Support::GetTraceLevel() != 0)
        Simba::Support::TraceWrite(1, function, "Core/ULConnectionDialog.cpp", sourceLine, "%s", line.c_str());
    Simba::Support::ILogger* log = ULConnectionDialog::GetDialogLog();
    // The dialog log gets the line only above debug level; the trace gets it whenever tracing is
    // on.
    if (log != nullptr && log->GetLogLevel() > Simba::Support::LOG_DEBUG)
        log->LogTrace("Simba::RurevEduve", "ULConnectionDialog", method, "%s", line.c_str());
}

}  // namespace

bool ULConnectionDialog::Show(Simba::Support::simba_handle moduleHandle, DSIConnSettingRequestMap& settings,
                              Simba::Support::simba_handle parentWindow, bool requiredOnly)
{
    // The settings map travels as the dialog's init parameter, and requiredOnly picks which
    // procedure handles the dialog.
    INT_PTR result =
        DialogBoxParamW(static_cast<HINSTANCE>(moduleHandle), MAKEINTRESOURCEW(ZelvarPlatform::IDD_CONFIGURE_DSN),
                        static_cast<HWND>(parentWindow),
                        requiredOnly ? &ULConnectionDialog::RequiredDialogProc : &ULConnectionDialog::DialogProc,
                        reinterpret_cast<LPARAM>(&settings));
    // A dialog that cannot open is no answer of the user's: the connect fails.
    if (result == -1)
        throw Simba::Support::ErrorException(Simba::Support::DIAG_DIALOG_FAILED, Simba::Support::DRIVER_ERROR,
                                             simba_wstring(u"DialogFailed"));
    // Any other result reports no confirmation; Cancel ends the dialog with 0.
    return result == IDOK;
}

INT_PTR ULConnectionDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return Initialize(window, reinterpret_cast<DSIConnSettingRequestMap*>(lParam), 0);
    case WM_COMMAND: return CommandHandler(window, wParam);
    default: return FALSE;
    }
}

INT_PTR ULConnectionDialog::RequiredDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return Initialize(window, reinterpret_cast<DSIConnSettingRequestMap*>(lParam), 1);
    case WM_COMMAND: return CommandHandler(window, wParam);
    default: return FALSE;
    }
}

BOOL ULConnectionDialog::Initialize(HWND window, DSIConnSettingRequestMap* settings, int)
{
    // The property is set before the null check, so with no map it holds null and OK writes
    // nothing back.
    SetPropW(window, kInputMap, settings);
    ZelvarPlatform::CenterOnParent(window);
    SetWindowTextW(window, kTitle);
    if (settings == nullptr) return FALSE;
    // Rows are applied in table order, so with both Host and SERVER set the field shows SERVER,
    // and DATABASE likewise replaces Instance.
    for (const auto& field : kFieldsShown) {
        auto it = settings->find(simba_wstring(field.key));
        if (it == settings->end()) continue;
        simba_wstring value = it->second.GetWStringValue();
        SetDlgItemTextW(window, field.id, value.GetBuffer());
    }
    auto instance = settings->find(simba_wstring(u"Instance"));
    if (instance != settings->end()) {
        Inform("Simba::RurevEduve::ULConnectionDialog::Initialize", "Initialize",
               "SetDlgItemText :Instance " + instance->second.GetStringValue() + Ids(), __LINE__);
    }
    SetFocus(GetDlgItem(window, IDC_HOST));
    // Returning FALSE keeps the focus that SetFocus placed on the host field instead of the
    // system's default choice.
    return FALSE;
}

BOOL ULConnectionDialog::CommandHandler(HWND window, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case ID_OK: {
        auto* settings = static_cast<DSIConnSettingRequestMap*>(GetPropW(window, kInputMap));
        // OK overwrites all five keys with the fields' text, empty fields included, and always
        // writes under SERVER and DATABASE rather than Host and Instance.
        if (settings != nullptr) {
            (*settings)[simba_wstring(u"UID")] = SettingValue(ReadField(window, IDC_UID));
            (*settings)[simba_wstring(u"PWD")] = SettingValue(ReadField(window, IDC_PWD));
            (*settings)[simba_wstring(u"SERVER")] = SettingValue(ReadField(window, IDC_HOST));
            (*settings)[simba_wstring(u"Port")] = SettingValue(ReadField(window, IDC_PORT));
            (*settings)[simba_wstring(u"DATABASE")] = SettingValue(ReadField(window, IDC_INSTANCE));
            Inform("Simba::RurevEduve::ULConnectionDialog::CommandHandler", "CommandHandler",
                   "Database: " + (*settings)[simba_wstring(u"DATABASE")].GetStringValue() + Ids(), __LINE__);
        }
        EndDialog(window, IDOK);
        return TRUE;
    }
    case ID_CANCEL: EndDialog(window, 0); return FALSE;
    case ID_TEST: {
        // The test reads the fields directly, so it runs on the typed values without touching the
        // settings map.
        auto testSettings = std::make_unique<DSNSettings>();
        testSettings->SetPWD(ReadField(window, IDC_PWD));
        testSettings->SetUID(ReadField(window, IDC_UID));
        testSettings->SetHost(ReadField(window, IDC_HOST));
        testSettings->SetPort(ReadField(window, IDC_PORT));
        testSettings->SetInstance(ReadField(window, IDC_INSTANCE));
        TestResultDialog::Show(window, testSettings.get());
        return TRUE;
    }
    default: {
        if (!IsField(LOWORD(wParam))) return FALSE;
        WORD code = HIWORD(wParam);
        // OK and Test are enabled only while both the host field and the instance field hold text.
        if (code == EN_KILLFOCUS || code == EN_CHANGE)
            EnableOkAndTest(window, FieldHasText(window, IDC_HOST) && FieldHasText(window, IDC_INSTANCE));
        return TRUE;
    }
    }
}

Simba::Support::ILogger* ULConnectionDialog::GetDialogLog()
{
    // Created once, also when two threads ask first at the same time.
    static Simba::Support::FileLogger* log =
        new Simba::Support::FileLogger(std::string("ZelvarODBC_ConnectionDialog") + ".log");
    // The logger is never deleted and lives until the process ends.
    return log;
}

}  // namespace RurevEduve
}  // namespace Simba
