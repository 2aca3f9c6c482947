// The configuration dialog: fills its fields from the data source, checks them
// on OK, saves them and runs the Test button.
#include "Setup/ConfigurationDialog.h"

#include "Kit/Support/ErrorException.h"
#include "Setup/ConfigDSN.h"
#include "Setup/ConfigErrorMessageSource.h"
#include "Setup/DSNSettings.h"
#include "Setup/TestResultDialog.h"
#include "Platform/DialogPlacement.h"
#include "Platform/UiResources.h"

#include <odbcinst.h>

#include <memory>
#include <vector>

using Simba::Support::ErrorException;
using Simba::Support::simba_wstring;

namespace Simba {
namespace RurevEduve {

namespace {

// The settings of the configuration dialog on screen: one such dialog per process.
DSNSettings* s_settings = nullptr;
// What that dialog last warned of.
std::unique_ptr<ErrorException> s_lastWarning;

using namespace ZelvarPlatform::DsnDialogControls;

// Set by Initialize as the caption of both the add and the configure dialog.
const char16_t kTitle[] = u"ZelvarODBC Configuration Dialog";

void SetItem(HWND window, int id, const simba_wstring& value) { SetDlgItemTextW(window, id, value.GetBuffer()); }

// The fields OK needs, by their labels.
const struct {
    // UpdateButtons and NoteMissingFields both walk this table, so a field listed here both gates
    // OK and Test and is named in the FieldMissing warning.
    int id;
    const char16_t* label;
} kRequired[] = {{IDC_DSN, u"Data Source"}, {IDC_HOST, u"Host"}, {IDC_INSTANCE, u"Instance"}};

}  // namespace

// The settings pointer travels as the LPARAM to WM_INITDIALOG. The template is chosen by
// configure.
bool ConfigurationDialog::Show(HWND parent, HINSTANCE instance, DSNSettings* settings, bool configure,
                               INT_PTR* dialogResult)
{
    // Cleared first so that LastWarning describes only this run of the dialog.
    s_lastWarning.reset();
    INT_PTR result = DialogBoxParamW(
        instance, MAKEINTRESOURCEW(configure ? ZelvarPlatform::IDD_CONFIGURE_DSN : ZelvarPlatform::IDD_ADD_DSN), parent,
        &ConfigurationDialog::DialogProc, reinterpret_cast<LPARAM>(settings));
    // The pointer may be null when the caller needs only the boolean.
    if (dialogResult != nullptr) *dialogResult = result;
    return result == IDOK;
}

const ErrorException* ConfigurationDialog::LastWarning() { return s_lastWarning.get(); }

// Only WM_INITDIALOG carries the settings, so they are kept in s_settings for later messages; this
// is why one such dialog can be open at a time.
INT_PTR ConfigurationDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        s_settings = reinterpret_cast<DSNSettings*>(lParam);
        Initialize(window, s_settings);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_OK: OnOK(window, s_settings); return TRUE;
        case ID_CANCEL:
            // Recorded before closing so that a close with empty required fields can be told apart
            // from a plain cancel; result 0 makes Show return false.
            NoteMissingFields(window);
            EndDialog(window, 0);
            return TRUE;
        case ID_TEST: OnTest(window, s_settings); return TRUE;
        default:
            // Commands from controls that are not fields return FALSE. Field notifications other
            // than EN_CHANGE are consumed without action.
            if (!IsField(LOWORD(wParam))) return FALSE;
            if (HIWORD(wParam) == EN_CHANGE) UpdateButtons(window);
            return TRUE;
        }
    default: return ZelvarPlatform::DefaultDialogResult(message);
    }
}

void ConfigurationDialog::Initialize(HWND window, DSNSettings* settings)
{
    ZelvarPlatform::CenterOnParent(window);
    SetWindowTextW(window, kTitle);
    if (settings != nullptr) {
        SetItem(window, IDC_DSN, settings->GetDSN());
        simba_wstring server = settings->GetServer();
        // Shows Server when it is stored, else Host. ReadSettings writes the field back to the
        // same key.
        SetItem(window, IDC_HOST, server.IsEmpty() ? settings->GetHost() : server);
        SetItem(window, IDC_PORT, settings->GetPort());
        simba_wstring database = settings->GetDatabase();
        SetItem(window, IDC_INSTANCE, database.IsEmpty() ? settings->GetInstance() : database);
        SetItem(window, IDC_PWD, settings->GetPWD());
        SetItem(window, IDC_UID, settings->GetUID());
    }
    // Run after the fields are filled, so OK and Test start disabled when a required value loaded
    // empty.
    UpdateButtons(window);
}

void ConfigurationDialog::UpdateButtons(HWND window)
{
    BOOL enable = TRUE;
    // Because GetItemText trims, a field holding only blanks counts as empty.
    for (const auto& field : kRequired) enable = enable && !GetItemText(field.id, window).IsEmpty();
    EnableOkAndTest(window, enable);
}

void ConfigurationDialog::NoteMissingFields(HWND window)
{
    // Closed while OK could not save: the empty fields are why nothing was saved
    // (a scripted OK on the disabled button does nothing).
    std::vector<simba_wstring> empty;
    for (const auto& field : kRequired)
        if (GetItemText(field.id, window).IsEmpty()) empty.emplace_back(field.label);
    if (empty.empty()) return;
    simba_wstring names;
    // The labels are joined as a list: {"Host", "Instance"} gives "Host and Instance", and three
    // labels give "Data Source, Host and Instance".
    for (size_t i = 0; i < empty.size(); ++i) {
        if (i > 0) names += simba_wstring(i + 1 == empty.size() ? u" and " : u", ");
        names += empty[i];
    }
    s_lastWarning.reset(new ConfigDialogException(u"FieldMissing", {names}));
}

simba_wstring ConfigurationDialog::GetItemText(int id, HWND window)
{
    LRESULT length = SendDlgItemMessageW(window, id, WM_GETTEXTLENGTH, 0, 0);
    // A negative length is treated as zero, so the buffer holds at least the terminator.
    if (length < 0) length = 0;
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
    UINT count = GetDlgItemTextW(window, id, buffer.data(), static_cast<int>(buffer.size()));
    std::u16string text(buffer.data(), count);
    // Only spaces and tabs are trimmed: "  ab\t" gives "ab", and a field of blanks gives an empty
    // string.
    size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos) return simba_wstring(u"");
    size_t last = text.find_last_not_of(u" \t");
    return simba_wstring(text.substr(first, last - first + 1));
}

void ConfigurationDialog::ReadSettings(HWND window, DSNSettings* settings)
{
    simba_wstring name = GetItemText(IDC_DSN, window);
    // A name the installer rejects stops the read before any setting changes. The single parameter
    // is what ShowWarning displays.
    if (!SQLValidDSN(Simba::Support::ToAnsiString(name).c_str())) {
        throw ErrorException(Simba::Support::DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN, 101, simba_wstring(u"DSNError"),
                             std::vector<simba_wstring>{simba_wstring(u"DSN Name is not valid")});
    }
    settings->SetDSN(name);
    settings->SetPWD(GetItemText(IDC_PWD, window));
    settings->SetUID(GetItemText(IDC_UID, window));
    // The Host and Instance fields go back to the keys they show, which are the
    // keys the connection reads first.
    if (settings->GetServer().IsEmpty())
        settings->SetHost(GetItemText(IDC_HOST, window));
    else
        settings->SetServer(GetItemText(IDC_HOST, window));
    // Port is always written back to its own key.
    settings->SetPort(GetItemText(IDC_PORT, window));
    // The key is chosen from the value stored before this read. Clearing a shown Database saves it
    // empty, so the next opening shows Instance instead.
    if (settings->GetDatabase().IsEmpty())
        settings->SetInstance(GetItemText(IDC_INSTANCE, window));
    else
        settings->SetDatabase(GetItemText(IDC_INSTANCE, window));
}

void ConfigurationDialog::OnOK(HWND window, DSNSettings* settings)
{
    // Without settings, OK does nothing and the dialog stays open.
    if (settings == nullptr) return;
    try {
        ReadSettings(window, settings);
        try {
            settings->Save();
        } catch (const ConfigDialogException& e) {
            // Only the DSNExists refusal is handled here; any other exception goes to the outer
            // catch and is shown as a warning.
            if (!e.GetMessageKey().IsEqual(simba_wstring(u"DSNExists"), true)) throw;
            // An add over a stored data source: replaced whole on Yes, left as it
            // is on No (the dialog stays open).
            simba_wstring text(u"A data source named ");
            text += settings->GetDSNName();
            text += simba_wstring(u" already exists. Replace it?");
            simba_wstring caption = GetItemText(IDC_DSN, window);
            // Any answer but Yes records the refusal and returns without EndDialog, so the dialog
            // stays open and nothing is saved.
            if (MessageBoxW(window, text.GetBuffer(), caption.GetBuffer(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                s_lastWarning.reset(new ErrorException(e));
                return;
            }
            // The second Save runs after the replace is confirmed; if it throws, the outer catch
            // shows the warning.
            settings->ConfirmReplace();
            settings->Save();
        }
        // Reached only after a save succeeded, so the dialog's IDOK always means the settings were
        // saved.
        EndDialog(window, IDOK);
    } catch (const ErrorException& e) {
        ShowWarning(window, e);
    }
}

void ConfigurationDialog::OnTest(HWND window, DSNSettings* settings)
{
    if (settings == nullptr) return;
    try {
        ReadSettings(window, settings);
        // ReadSettings changes the in-memory settings without saving them, so the tested values
        // stay in the object even when the dialog is then cancelled.
        TestResultDialog::Show(window, settings);
    } catch (const ErrorException& e) {
        ShowWarning(window, e);
    }
}

void ConfigurationDialog::ShowWarning(HWND window, const ErrorException& e)
{
    // The warning is recorded for LastWarning before it is shown. Parameters are shown one per
    // line, so {"a", "b"} gives "a\nb\n"; only an exception without parameters has its key looked
    // up as a message.
    s_lastWarning.reset(new ErrorException(e));
    ConfigErrorMessageSource messages;
    simba_wstring text;
    const std::vector<simba_wstring>& params = e.GetMessageParams();
    if (!params.empty()) {
        for (const simba_wstring& p : params) {
            text += p;
            text += u'\n';
        }
    } else {
        text = messages.LoadMessage(e.GetMessageKey(), e.GetComponentId(), params);
    }
    simba_wstring caption = GetItemText(IDC_DSN, window);
    // Shown with no owner window, captioned with the current Data Source field.
    MessageBoxW(nullptr, text.GetBuffer(), caption.GetBuffer(), MB_ICONWARNING | MB_OK);
}

}  // namespace RurevEduve
}  // namespace Simba
