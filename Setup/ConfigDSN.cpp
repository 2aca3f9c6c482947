#include "Setup/ConfigDSN.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/IDriver.h"
#include "Kit/Support/SimbaSettingReader.h"
#include "Setup/ConfigurationDialog.h"

#include <odbcinst.h>

using Simba::Support::simba_wstring;

extern "C" BOOL ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes)
{
    using namespace Simba::RurevEduve;
    // Nothing may leave this C entry as an exception.
    try {
        DSNSettingsMap attributeMap =
            ParseConfigDSNAttributes(attributes == nullptr ? std::string() : std::string(attributes));

        Simba::Support::SimbaSettingReader::SetDriverBranding(simba_wstring(u"ZelvarData\\ZelvarODBC"),
                                                             simba_wstring(u"Driver"));
        Simba::Support::simba_handle module = nullptr;
        Simba::DSI::IDriver* newDriver = CreateDriver(module);
        Simba::DSI::SetDriverSingleton(newDriver, module);

        attributeMap.emplace(simba_wstring(u"Driver"),
                             Simba::Support::FromAnsiString(driver == nullptr ? "" : driver));

        switch (request) {
        case ODBC_ADD_DSN:
        case ODBC_ADD_SYS_DSN: {
            DSNSettings settings;
            settings.ApplyAttributes(attributeMap);
            settings.LoadDriverDefaults();
            return ConfigurationDialog::Show(parent, module, &settings, false) ? TRUE : FALSE;
        }
        case ODBC_CONFIG_DSN:
        case ODBC_CONFIG_SYS_DSN: {
            DSNSettings settings;
            settings.ApplyAttributes(attributeMap);
            settings.LoadDSN();
            return ConfigurationDialog::Show(parent, module, &settings, true) ? TRUE : FALSE;
        }
        case ODBC_REMOVE_DSN:
        case ODBC_REMOVE_SYS_DSN: {
            auto it = attributeMap.find(simba_wstring(u"DSN"));
            simba_wstring name = it == attributeMap.end() ? simba_wstring(u"") : it->second;
            return SQLRemoveDSNFromIni(Simba::Support::ToAnsiString(name).c_str());
        }
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}
