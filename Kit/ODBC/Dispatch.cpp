// Turns the exception a call raised into a diagnostic record and its return
// code.
#include "Kit/ODBC/Dispatch.h"

#include "Kit/ODBC/Bridge.h"

#include <new>

namespace Simba {
namespace ODBC {

SQLRETURN RecordCurrentException(Handle& h) noexcept
{
    try {
        try {
            throw;
        } catch (const OdbcError& e) {
            h.AddDiag(e.state, e.message, e.row, e.column);
        } catch (const std::bad_alloc&) {
            h.AddDiag(DIAG_MEM_ALLOC_ERR);
        } catch (...) {
            Bridge::RecordException(h);
        }
    } catch (...) {
        // Not even a record could be made; the return code still tells.
    }
    if (!h.diag.records.empty()) Bridge::LogDiag(h.diag.records.back());
    return SQL_ERROR;
}

}  // namespace ODBC
}  // namespace Simba
