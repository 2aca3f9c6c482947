// ConfigDSN: adds, configures and removes a data source for the installer,
// with the dialog when a window is given.
#include "Setup/ConfigDSN.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/IDriver.h"
#include "Kit/Support/SimbaSettingReader.h"
#include "Setup/ConfigErrorMessageSource.h"
#include "Setup/ConfigurationDialog.h"

#include <odbcinst.h>

#include <new>
#include <string>

using Simba::Support::simba_wstring;

namespace {

// The installer's attribute list: pairs each ended by a NUL, the list by a second
// one. Read up to the empty pair; a null pointer is an empty list.
std::string ReadAttributeList(LPCSTR attributes)
{
    std::string text;
    if (attributes == nullptr) return text;
    for (const char* p = attributes; *p != '\0'; ++p) {
        while (*p != '\0') text += *p++;
        text += '\0';
    }
    return text;
}

// Tells the caller of SQLConfigDataSource why the request failed.
void PostError(DWORD code, const simba_wstring& text)
{
    SQLPostInstallerError(code, Simba::Support::ToAnsiString(text).c_str());
}

// The text of a setup error for the installer's error queue.
simba_wstring ErrorText(const Simba::Support::ErrorException& e)
{
    if (e.GetComponentId() == Simba::Support::SETUP_ERROR) {
        Simba::RurevEduve::ConfigErrorMessageSource messages;
        return messages.LoadMessage(e.GetMessageKey(), e.GetComponentId(), e.GetMessageParams());
    }
    simba_wstring text;
    for (const simba_wstring& p : e.GetMessageParams()) {
        if (!text.IsEmpty()) text += u' ';
        text += p;
    }
    return text.IsEmpty() ? e.GetMessageKey() : text;
}

// Add and configure: the dialog's outcome, with the reason posted when it is not OK.
BOOL RunDialog(HWND parent, HINSTANCE module, Simba::RurevEduve::DSNSettings& settings, bool configure)
{
    using Simba::RurevEduve::ConfigurationDialog;
    INT_PTR result = 0;
    if (ConfigurationDialog::Show(parent, module, &settings, configure, &result)) return TRUE;
    if (result == -1) {
        PostError(ODBC_ERROR_REQUEST_FAILED,
                  u"The configuration dialog cannot open: no terminal or scripted user answers it.");
    } else if (const Simba::Support::ErrorException* last = ConfigurationDialog::LastWarning()) {
        // Closed after a refused OK: the refusal is the reason.
        const bool badName = last->GetMessageKey().IsEqual(simba_wstring(u"DSNError"), true);
        PostError(badName ? ODBC_ERROR_INVALID_DSN : ODBC_ERROR_REQUEST_FAILED, ErrorText(*last));
    } else {
        PostError(ODBC_ERROR_USER_CANCELED, u"The dialog was cancelled; nothing was saved.");
    }
    return FALSE;
}

// A key given whose field shows another stored key: that key takes the value.
void FillShownKey(Simba::RurevEduve::DSNSettings& settings, const Simba::RurevEduve::DSNSettingsMap& given,
                  const char16_t* key, const char16_t* shown)
{
    auto value = given.find(simba_wstring(key));
    if (value == given.end() || given.count(simba_wstring(shown)) != 0) return;
    const simba_wstring stored = settings.Get(simba_wstring(shown));
    if (stored.IsEmpty()) return;
    Simba::RurevEduve::DSNSettingsMap pair;
    pair.emplace(simba_wstring(shown), value->second);
    settings.ApplyAttributes(pair);
}

// The attributes given win over the keys read, the data source's or, on an add,
// its driver's defaults (the driver's name only when given); an empty value
// clears its key. Host and Instance fill the fields, which show a stored Server
// and Database first.
void ApplyGiven(Simba::RurevEduve::DSNSettings& settings, const Simba::RurevEduve::DSNSettingsMap& given)
{
    settings.ApplyAttributes(given);
    FillShownKey(settings, given, u"Host", u"Server");
    FillShownKey(settings, given, u"Instance", u"Database");
}

// A request for a data source that is not stored: posts why and returns true.
bool PostNotStored(const simba_wstring& name, const char16_t* nothingDone)
{
    if (name.IsNull() || name.IsEmpty()) {
        PostError(ODBC_ERROR_INVALID_DSN, u"No data source is named: the DSN attribute is missing.");
        return true;
    }
    if (Simba::RurevEduve::DSNSettings::Exists(name)) return false;
    simba_wstring text(u"No data source named ");
    text += name;
    text += simba_wstring(u" is stored; nothing was ");
    text += simba_wstring(nothingDone);
    text += u'.';
    PostError(ODBC_ERROR_INVALID_DSN, text);
    return true;
}

}  // namespace

extern "C" BOOL ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes)
{
    using namespace Simba::RurevEduve;
    // Nothing may leave this C entry as an exception.
    try {
        // "KEY=" clears the key; an empty name or driver names none.
        DSNSettingsMap attributeMap = ParseConfigDSNAttributes(ReadAttributeList(attributes), true);
        for (const char16_t* key : {u"DSN", u"Driver"}) {
            auto it = attributeMap.find(simba_wstring(key));
            if (it != attributeMap.end() && it->second.IsEmpty()) attributeMap.erase(it);
        }
        const DSNSettingsMap given = attributeMap;

        Simba::Support::SimbaSettingReader::SetDriverBranding(simba_wstring(u"ZelvarData\\ZelvarODBC"),
                                                              simba_wstring(u"Driver"));
        // One driver serves every call of the process.
        Simba::DSI::GetOrCreateDriverSingleton(&CreateDriver);
        HINSTANCE module = static_cast<HINSTANCE>(Simba::DSI::GetDriverModuleHandle());

        attributeMap.emplace(simba_wstring(u"Driver"),
                             Simba::Support::simba_wstring::FromUTF8(driver == nullptr ? "" : driver));

        switch (request) {
        case ODBC_ADD_DSN:
        case ODBC_ADD_SYS_DSN: {
            DSNSettings settings;
            settings.SetAdding(true);
            settings.ApplyAttributes(attributeMap);
            settings.LoadDriverDefaults();
            ApplyGiven(settings, given);
            return RunDialog(parent, module, settings, false);
        }
        case ODBC_CONFIG_DSN:
        case ODBC_CONFIG_SYS_DSN: {
            DSNSettings settings;
            settings.ApplyAttributes(attributeMap);
            settings.LoadDSN();
            // A name that is not stored (a typo) is not made a data source.
            if (PostNotStored(settings.GetDSNName(), u"configured")) return FALSE;
            ApplyGiven(settings, given);
            return RunDialog(parent, module, settings, true);
        }
        case ODBC_REMOVE_DSN:
        case ODBC_REMOVE_SYS_DSN: {
            auto it = attributeMap.find(simba_wstring(u"DSN"));
            simba_wstring name = it == attributeMap.end() ? simba_wstring(u"") : it->second;
            try {
                if (DSNSettings::Remove(name)) return TRUE;
            } catch (const ConfigDialogException& e) {
                // The file could not be written: its reason.
                simba_wstring text(u"The data source ");
                text += name;
                text += simba_wstring(u" could not be removed. ");
                text += ErrorText(e);
                PostError(ODBC_ERROR_REMOVE_DSN_FAILED, text);
                return FALSE;
            }
            if (!PostNotStored(name, u"removed")) {
                simba_wstring text(u"The data source ");
                text += name;
                text += simba_wstring(u" could not be removed.");
                PostError(ODBC_ERROR_REMOVE_DSN_FAILED, text);
            }
            return FALSE;
        }
        default:
            PostError(ODBC_ERROR_INVALID_REQUEST_TYPE,
                      Simba::Support::simba_wstring::FromUTF8("Request " + std::to_string(request) +
                                                              " is none of add, configure or remove."));
            return FALSE;
        }
    } catch (const Simba::Support::ErrorException& e) {
        PostError(ODBC_ERROR_GENERAL_ERR, ErrorText(e));
    } catch (const std::bad_alloc&) {
        PostError(ODBC_ERROR_OUT_OF_MEM, u"The setup ran out of memory.");
    } catch (...) {
        PostError(ODBC_ERROR_GENERAL_ERR, u"The setup failed.");
    }
    return FALSE;
}
