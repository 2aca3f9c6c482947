// IStatement: one per ODBC statement handle. The ODBC layer asks it once for
// its data engine (CreateDataEngine; the ODBC layer owns the engine and
// deletes it before the statement).
#pragma once

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

class IConnection;
class IDataEngine;

using Simba::Support::AttributeData;
using Simba::Support::ILogger;
using Simba::Support::simba_int32;

class IStatement {
public:
    virtual ~IStatement() {}

    virtual IDataEngine* CreateDataEngine() = 0;
    // The statement's log (the kit's default: the parent connection's log).
    virtual ILogger* GetLog() = 0;
    virtual IConnection* GetParentConnection() const = 0;
    // SQLCancel (another thread may call it); the executor's CancelExecute follows.
    virtual void OnCancel() = 0;
    virtual void ClearCancel() = 0;
    // Statement properties (DSIStmtPropertyKey); null for an unset id.
    virtual AttributeData* GetProperty(simba_int32 in_key) const = 0;
    // Takes ownership of in_value.
    virtual void SetProperty(simba_int32 in_key, AttributeData* in_value) = 0;
};

}  // namespace DSI
}  // namespace Simba
