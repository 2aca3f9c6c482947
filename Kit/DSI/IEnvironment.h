// IEnvironment: one per ODBC environment handle.
#pragma once

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

class IConnection;
class IDriver;
class DSIMessageSource;

using Simba::Support::AttributeData;
using Simba::Support::ILogger;
using Simba::Support::simba_int32;

class IEnvironment {
public:
    virtual ~IEnvironment() {}

    // A new connection; the caller (the ODBC layer) owns it.
    virtual IConnection* CreateConnection() = 0;
    // The environment's log (the kit's default: the parent driver's log).
    virtual ILogger* GetLog() = 0;
    virtual IDriver* GetParentDriver() const = 0;
    virtual DSIMessageSource* GetMessageSource() = 0;
    // Environment properties; GetProperty returns null for an unset id.
    virtual AttributeData* GetProperty(simba_int32 in_key) const = 0;
    virtual void SetProperty(simba_int32 in_key, AttributeData* in_value) = 0;
    // The application's ODBC version (SQL_ATTR_ODBC_VERSION: 2, 3 or 380); 3 until set.
    virtual simba_int32 GetODBCVersion() const = 0;
    virtual void SetODBCVersion(simba_int32 in_version) = 0;
    // True unless the application declared ODBC 2 behaviour.
    bool IsODBC3Behavior() const { return GetODBCVersion() != 2; }
};

}  // namespace DSI
}  // namespace Simba
