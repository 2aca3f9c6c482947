// DSIConnection: the kit's base of a connection. It holds the connection
// properties, filled with the kit's default table (see Kit/README.md) when
// constructed with in_useDefaultProperties true, the settings the connection
// connected with (m_connectionSettings) and the settings helpers. A subclass
// implements Connect, CreateStatement, Disconnect, PromptDialog,
// UpdateConnectionSettings and the reset hook Reset.
#pragma once

#include <memory>

#include "Kit/DSI/DSIPropertyMap.h"
#include "Kit/DSI/IConnection.h"
#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/FileLogger.h"

namespace Simba {
namespace DSI {

using Simba::Support::simba_wstring;

class DSIConnection : public IConnection {
public:
    explicit DSIConnection(IEnvironment* in_environment, bool in_useDefaultProperties = true);
    ~DSIConnection() override;
    DSIConnection(const DSIConnection&) = delete;
    DSIConnection& operator=(const DSIConnection&) = delete;

    void BeginTransaction() override {}
    void Commit() override {}
    void Connect(const DSIConnSettingRequestMap& in_connectionSettings) override = 0;
    IStatement* CreateStatement() override = 0;
    void Disconnect() override = 0;
    AttributeData* GetCustomProperty(simba_int32 in_key) override;
    AttributeType GetCustomPropertyType(simba_int32 in_key) override;
    // The kit's default connection log, "ZelvarODBC_kit_connection.log" (shared), created on first use.
    ILogger* GetConnectionLog() override;
    AttributeData* GetProperty(simba_int32 in_key) const override;
    bool IsPropertySet(simba_int32 in_key) const override;
    bool PromptDialog(DSIConnSettingResponseMap& in_connResponseMap, DSIConnSettingRequestMap& io_connectionSettings,
                      simba_handle in_parentWindow, DSIPromptType in_promptType) override = 0;
    void Rollback() override {}
    bool SetCustomProperty(simba_int32 in_key, AttributeData* in_value) override;
    void SetProperty(simba_int32 in_key, AttributeData* in_value) override;
    void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_connectionSettings,
                                  DSIConnSettingResponseMap& out_connResponseMap) override = 0;
    // The response key itself.
    simba_wstring GetBrowseKey(const simba_wstring& in_responseKey) const override { return in_responseKey; }
    void OnCancel() override {}
    void ClearCancel() override {}
    void ResetConnection() override;
    void Reset() override = 0;

    IEnvironment* GetParentEnvironment() const override { return m_environment; }
    DSIMessageSource* GetMessageSource() override;

    // Puts the kit's default value of every connection property in place.
    void SetDefaultProperties();
    // A new copy of the kit's default value of a property; null when the kit has none.
    static AttributeData* MakeDefaultProperty(simba_int32 in_key);

    // Settings helpers (keys compared without regard to case).
    // True when the key is present; out_value then holds its value.
    static bool GetOptionalSetting(const simba_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                   SettingValue& out_value);
    // The value; throws ErrorException (DIAG_INVALID_AUTH_SPEC 47 / 28000,
    // DSI_ERROR, "DSIReqSettingNotFound", [key]) when the key is missing.
    static const SettingValue& GetRequiredSetting(const simba_wstring& in_key,
                                                  const DSIConnSettingRequestMap& in_settings);
    // When the key is missing (or, unless in_emptyValueAccepted, present with an
    // empty value), adds to the response map an entry labelled with the key,
    // the one value "?", status SETTING_REQUIRED.
    static void VerifyRequiredSetting(const simba_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                      DSIConnSettingResponseMap& io_responseMap, bool in_emptyValueAccepted = false);

protected:
    IEnvironment* m_environment;
    DSIPropertyMap m_connProperties;
    // The settings of the last Connect (the subclass copies them in).
    DSIConnSettingRequestMap m_connectionSettings;

private:
    DSIPropertyMap m_customProperties;
};

}  // namespace DSI
}  // namespace Simba
