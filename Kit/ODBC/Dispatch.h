// The noexcept dispatcher every entry point goes through.
#pragma once

#include "Kit/ODBC/Handle.h"
#include "Kit/ODBC/Registry.h"

#include <sql.h>

#include <memory>
#include <mutex>

namespace Simba {
namespace ODBC {

// Turns the exception in flight into diagnostic records; returns SQL_ERROR.
SQLRETURN RecordCurrentException(Handle& h) noexcept;

// Finishes a call: warnings recorded during it turn SQL_SUCCESS into
// SQL_SUCCESS_WITH_INFO.
inline SQLRETURN Finish(Handle& h, SQLRETURN rc)
{
    if (rc == SQL_SUCCESS && !h.diag.records.empty()) rc = SQL_SUCCESS_WITH_INFO;
    h.diag.returnCode = rc;
    return rc;
}

// Runs body on a live handle of type T under its lock, with its
// diagnostics cleared first; no exception leaves. HandleSlot::Live is the
// handle check of both dispatchers (DispatchKeepingDiag's through
// Registry::Find).
template<class T, class F> SQLRETURN Dispatch(void* handle, HandleType type, F&& body) noexcept
{
    HandleSlot* slot = HandleSlot::Live(handle, type);
    if (!slot) return SQL_INVALID_HANDLE;
    std::lock_guard<HandleMutex> lock(slot->mutex);
    // Freed by another thread while this call waited for the lock.
    if (!slot->Holds(type)) return SQL_INVALID_HANDLE;
    T& obj = *static_cast<T*>(static_cast<Handle*>(handle));
    obj.diag.Clear();
    SQLRETURN rc;
    try {
        rc = body(obj);
    } catch (...) {
        rc = RecordCurrentException(obj);
    }
    // The call freed its own handle.
    if (slot->freed.load(std::memory_order_acquire)) return rc;
    return Finish(obj, rc);
}

enum class HandleLock { Take, None };

// Runs body on a live handle of type T for the calls that read or act
// beside the handle's last call (the diagnostic readers, SQLCancel): its
// diagnostics and return code stay as they are. The registry keeps the
// handle alive for the call; HandleLock::None reaches a statement that
// another thread is executing. No exception leaves.
template<class T, class F>
SQLRETURN DispatchKeepingDiag(void* handle, HandleType type, HandleLock lock, F&& body) noexcept
{
    try {
        std::shared_ptr<Handle> ref = Registry::Find(handle, type);
        if (!ref) return SQL_INVALID_HANDLE;
        std::unique_lock<HandleMutex> guard(ref->mutex, std::defer_lock);
        if (lock == HandleLock::Take) guard.lock();
        return body(static_cast<T&>(*ref));
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // namespace ODBC
}  // namespace Simba
