// IConnection: one per ODBC connection handle.
//
// Connecting (SQLConnect, SQLDriverConnect, SQLBrowseConnect): the ODBC layer
// gathers the input settings (DSN keys, connection-string keys), calls
// UpdateConnectionSettings(settings, response) -- the entries put into the
// response map are the settings still missing (status SETTING_REQUIRED) --
// prompts through PromptDialog when the application allows it (and calls
// UpdateConnectionSettings again), and finally calls Connect(settings).
// SQLBrowseConnect answers the response map's entries as "key:label=values" /
// "key:label=?", each under the key GetBrowseKey gives for the entry's key.
#pragma once

#include "Kit/DSI/DSITypes.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

class IEnvironment;
class IStatement;
class DSIMessageSource;

using Simba::Support::AttributeData;
using Simba::Support::AttributeType;
using Simba::Support::ConnectionSettingEntry;
using Simba::Support::DSIConnSettingRequestMap;
using Simba::Support::DSIConnSettingResponseMap;
using Simba::Support::ILogger;
using Simba::Support::SettingValue;
using Simba::Support::simba_handle;
using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;

// The text the ODBC layer puts before a driver's connect error when the
// login timeout stopped that connect (OnCancel) and it ended soon after:
// the HYT00 record reads it and then the driver's own text.
constexpr const char* kLoginTimeoutLead = "Login timeout expired: ";

class IConnection {
public:
    virtual ~IConnection() {}

    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Connect(const DSIConnSettingRequestMap& in_connectionSettings) = 0;
    // A new statement; the caller (the ODBC layer) owns it.
    virtual IStatement* CreateStatement() = 0;
    virtual void Disconnect() = 0;
    // Driver-specific connection attributes; null / false when unknown.
    virtual AttributeData* GetCustomProperty(simba_int32 in_key) = 0;
    virtual AttributeType GetCustomPropertyType(simba_int32 in_key) = 0;
    virtual ILogger* GetConnectionLog() = 0;
    // A connection property (DSIConnPropertyKey); throws ErrorException
    // (DIAG_GENERAL_ERROR, DSI_ERROR, "DSIConnPropNotFound", [id]) for an id never set.
    virtual AttributeData* GetProperty(simba_int32 in_key) const = 0;
    virtual bool IsPropertySet(simba_int32 in_key) const = 0;
    // Shows the login dialog; true when the user confirmed (io_connectionSettings then holds the typed values).
    virtual bool PromptDialog(DSIConnSettingResponseMap& in_connResponseMap,
                              DSIConnSettingRequestMap& io_connectionSettings, simba_handle in_parentWindow,
                              DSIPromptType in_promptType) = 0;
    virtual void Rollback() = 0;
    // Takes ownership of in_value; false when the attribute is not supported (the value is freed).
    virtual bool SetCustomProperty(simba_int32 in_key, AttributeData* in_value) = 0;
    // Takes ownership of in_value.
    virtual void SetProperty(simba_int32 in_key, AttributeData* in_value) = 0;
    virtual void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_connectionSettings,
                                          DSIConnSettingResponseMap& out_connResponseMap) = 0;
    // The connection-string key under which SQLBrowseConnect asks for the
    // response map entry in_responseKey (the application answers "key=value").
    virtual simba_wstring GetBrowseKey(const simba_wstring& in_responseKey) const = 0;
    // SQLCancel on the connection's behalf (another thread may call it).
    virtual void OnCancel() = 0;
    virtual void ClearCancel() = 0;
    // SQL_ATTR_RESET_CONNECTION: restores the kit's default properties, then calls Reset().
    virtual void ResetConnection() = 0;
    // The reset hook of the data store.
    virtual void Reset() = 0;

    virtual IEnvironment* GetParentEnvironment() const = 0;
    virtual DSIMessageSource* GetMessageSource() = 0;
};

}  // namespace DSI
}  // namespace Simba
