// What every ODBC handle has: its slot in the handle heap (lock, type tag,
// freed flag) and its diagnostic records.
#pragma once

#include "Kit/ODBC/Diagnostics.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Simba {
namespace ODBC {

enum class HandleType : int {
    Env = SQL_HANDLE_ENV,
    Dbc = SQL_HANDLE_DBC,
    Stmt = SQL_HANDLE_STMT,
    Desc = SQL_HANDLE_DESC
};

// A handle's lock: recursive, taken once or more by every call on the
// handle. A plain mutex with its owner and depth beside it: the owner takes it
// again without touching the mutex.
class HandleMutex {
public:
    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        // Only this thread can have stored its own id.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    bool try_lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return true;
        }
        if (!m_mutex.try_lock()) return false;
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }
    void unlock()
    {
        if (--m_depth) return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    unsigned m_depth = 0;  // the owner's only
};

// The slot of the handle heap that holds one handle object. The heap keeps
// its memory for the life of the process and reuses a slot only long after
// its handle was freed, so the header tells an application's pointer apart
// (a live handle of a type, a freed one, or none) without a lookup.
struct HandleSlot {
    HandleMutex mutex;
    std::atomic<uint32_t> tag{0};    // the type tag of the registered handle; 0: none
    std::atomic<bool> freed{false};  // set when the registry drops the handle

    static uint32_t TagOf(HandleType t) { return 0x5A560000u | static_cast<uint32_t>(t); }
    bool Holds(HandleType t) const
    {
        return tag.load(std::memory_order_acquire) == TagOf(t) && !freed.load(std::memory_order_acquire);
    }
    // The slot of a live handle of type t at p; null for anything else.
    static HandleSlot* Live(const void* p, HandleType t) noexcept;
};

class Handle : public std::enable_shared_from_this<Handle> {
public:
    explicit Handle(HandleType t);
    virtual ~Handle() = default;

    // Handle objects are made with new only: they live in the handle heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    const HandleType type;
    HandleSlot& slot;
    HandleMutex& mutex;
    std::atomic<bool>& freed;  // set when the registry drops the handle
    DiagList diag;
    int odbcVersion = SQL_OV_ODBC3;  // of the environment

    // Adds a record. Warnings leave the return code; errors do not change it.
    void AddDiag(SqlStateId state, const std::string& message = std::string(), SQLLEN row = SQL_NO_ROW_NUMBER,
                 SQLINTEGER column = SQL_NO_COLUMN_NUMBER);
    // The same for an ODBC 3 SQLSTATE given as text (from the data store).
    void AddDiag(const std::string& state, const std::string& message = std::string(), SQLLEN row = SQL_NO_ROW_NUMBER,
                 SQLINTEGER column = SQL_NO_COLUMN_NUMBER);
    // The message of the last state added with its standard text, made once
    // for a handle that adds the same state again and again (01004 for each
    // piece of a long value).
    SqlStateId standardState{};
    std::string standardMessage;
    // Adds a warning record and returns SQL_SUCCESS_WITH_INFO.
    SQLRETURN Warn(SqlStateId state, const std::string& message = std::string());
    // An attribute given another value than the one it can have: a warning
    // state keeps the attribute's value (SQL_SUCCESS_WITH_INFO), an error
    // state refuses the call. message may be null.
    SQLRETURN OtherValue(SqlStateId state, const char* message);
};

}  // namespace ODBC
}  // namespace Simba
