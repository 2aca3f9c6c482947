// IDriver: the data store's driver object, one per process (see
// DSIDriverSingleton.h for CreateDriver and the singleton).
#pragma once

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

class IEnvironment;
class DSIMessageSource;

using Simba::Support::AttributeData;
using Simba::Support::ILogger;
using Simba::Support::simba_handle;
using Simba::Support::simba_int32;

class IDriver {
public:
    virtual ~IDriver() {}

    // A new environment; the caller (the ODBC layer) owns it.
    virtual IEnvironment* CreateEnvironment() = 0;
    virtual ILogger* GetDriverLog() = 0;
    // A driver property (DSIDriverPropertyKey); throws ErrorException
    // (DIAG_GENERAL_ERROR, DSI_ERROR, "DSIDriverPropNotFound", [id]) when unset.
    virtual AttributeData* GetProperty(simba_int32 in_key) const = 0;
    virtual bool IsPropertySet(simba_int32 in_key) const = 0;
    // Takes ownership of in_value.
    virtual void SetProperty(simba_int32 in_key, AttributeData* in_value) = 0;
    // The message source for the driver's diagnostics.
    virtual DSIMessageSource* GetMessageSource() = 0;
    // The module handle kept with the process-wide driver.
    virtual simba_handle GetModuleHandle() const = 0;
};

}  // namespace DSI
}  // namespace Simba
