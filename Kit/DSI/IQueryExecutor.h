// IQueryExecutor: one prepared statement (made by IDataEngine::Prepare).
// The ODBC layer calls Execute for SQLExecute / the second half of
// SQLExecDirect, then reads GetResults() (positioned at the first result).
// CancelExecute may come from another thread while Execute runs; the ODBC
// layer calls it for SQLCancel, also when no Execute runs yet.
#pragma once

#include "Kit/DSI/QueryResults.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

class IParameterManager;  // parameters are not supported; never defined

class IQueryExecutor {
public:
    virtual ~IQueryExecutor() {}

    virtual void CancelExecute() = 0;
    virtual void ClearCancel() = 0;
    virtual void PopulateParameters(IParameterManager* in_parameterManager) { (void)in_parameterManager; }
    virtual void PushParamData(simba_uint16 in_parameterIndex, const void* in_data, simba_signed_native in_length)
    {
        (void)in_parameterIndex;
        (void)in_data;
        (void)in_length;
    }
    virtual void FinalizePushedParamData() {}
    virtual void Execute() = 0;
    // The results (owned by the executor).
    virtual QueryResults* GetResults() = 0;
    virtual simba_uint16 GetNumParams() = 0;
    // Throws InvalidOperationException (DIAG_GENERAL_ERROR, DSI_ERROR, "InvalidOperation").
    virtual simba_uint16 GetNextPushedParamRequested();
};

}  // namespace DSI
}  // namespace Simba
