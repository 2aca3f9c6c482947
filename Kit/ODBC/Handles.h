// ODBC handles: environment, connection, statement, descriptor, the
// registry of live handles, and the noexcept dispatcher every entry point
// goes through.
#pragma once

#include "Kit/ODBC/Conversions.h"
#include "Kit/ODBC/Diagnostics.h"
#include "Kit/ODBC/RowSource.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kit/DSI/IConnection.h"
#include "Kit/DSI/IDataEngine.h"
#include "Kit/DSI/IEnvironment.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/IStatement.h"

namespace Simba {
namespace ODBC {

enum class HandleType : int { Env = SQL_HANDLE_ENV, Dbc = SQL_HANDLE_DBC, Stmt = SQL_HANDLE_STMT, Desc = SQL_HANDLE_DESC };

// An error the ODBC layer raises itself.
struct OdbcError {
    std::string state;
    std::string message;  // empty: the standard text of the state
    SQLINTEGER column = SQL_NO_COLUMN_NUMBER;
    SQLLEN row = SQL_NO_ROW_NUMBER;
};

[[noreturn]] void Throw(const char* state, const std::string& message = std::string());

class Environment;
class Connection;
class Statement;
class Descriptor;

// The slot of the handle heap that holds one handle object. The heap keeps
// its memory for the life of the process and reuses a slot only long after
// its handle was freed, so the header tells an application's pointer apart
// (a live handle of a type, a freed one, or none) without a lookup.
struct HandleSlot {
    std::recursive_mutex mutex;
    std::atomic<uint32_t> tag{0};     // the type tag of the registered handle; 0: none
    std::atomic<bool> freed{false};   // set when the registry drops the handle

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
    std::recursive_mutex& mutex;
    std::atomic<bool>& freed;  // set when the registry drops the handle
    DiagList diag;
    int odbcVersion = SQL_OV_ODBC3;  // of the environment

    // Adds a record. Warnings leave the return code; errors do not change it.
    void AddDiag(const std::string& state, const std::string& message = std::string(),
                 SQLLEN row = SQL_NO_ROW_NUMBER, SQLINTEGER column = SQL_NO_COLUMN_NUMBER);
    // Adds a warning record and returns SQL_SUCCESS_WITH_INFO.
    SQLRETURN Warn(const std::string& state, const std::string& message = std::string());
};

// ---- descriptors ----------------------------------------------------

struct DescRecord {
    SQLSMALLINT type = SQL_C_DEFAULT;          // verbose
    SQLSMALLINT conciseType = SQL_C_DEFAULT;
    SQLSMALLINT datetimeIntervalCode = 0;
    SQLPOINTER dataPtr = nullptr;
    SQLLEN octetLength = 0;
    SQLLEN* octetLengthPtr = nullptr;
    SQLLEN* indicatorPtr = nullptr;
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLULEN length = 0;
    SQLSMALLINT parameterType = SQL_PARAM_INPUT;
    std::string name;
    SQLSMALLINT unnamed = SQL_UNNAMED;
    SQLSMALLINT nullable = SQL_NULLABLE;
};

enum class DescKind { ARD, APD, IRD, IPD };

class Descriptor : public Handle {
public:
    Descriptor(DescKind k, bool implicit) : Handle(HandleType::Desc), kind(k), implicitDesc(implicit) {}

    DescKind kind;
    bool implicitDesc;
    Connection* conn = nullptr;      // explicit descriptors
    Statement* stmt = nullptr;       // implicit descriptors: the owning statement

    SQLULEN arraySize = 1;
    SQLUSMALLINT* arrayStatusPtr = nullptr;
    SQLLEN* bindOffsetPtr = nullptr;
    SQLULEN bindType = SQL_BIND_BY_COLUMN;
    SQLULEN* rowsProcessedPtr = nullptr;
    std::vector<DescRecord> recs;    // record n is recs[n - 1]

    SQLSMALLINT Count() const { return static_cast<SQLSMALLINT>(recs.size()); }
    DescRecord& Rec(SQLSMALLINT n)
    {
        if (static_cast<size_t>(n) > recs.size()) recs.resize(static_cast<size_t>(n));
        return recs[static_cast<size_t>(n - 1)];
    }
    // Drops trailing records that bind nothing (after an unbind).
    void TrimUnbound();
};

// ---- environment ----------------------------------------------------

class Environment : public Handle {
public:
    Environment();
    ~Environment() override;

    bool versionSet = false;
    SQLUINTEGER pooling = SQL_CP_OFF;
    SQLUINTEGER cpMatch = SQL_CP_STRICT_MATCH;
    SQLINTEGER outputNts = SQL_TRUE;
    std::unique_ptr<DSI::IEnvironment> dsi;
    std::vector<Connection*> connections;  // guarded by mutex
};

// ---- connection -----------------------------------------------------

class Connection : public Handle {
public:
    explicit Connection(std::shared_ptr<Environment> env);
    ~Connection() override;

    std::shared_ptr<Environment> env;
    std::unique_ptr<DSI::IConnection> dsi;
    bool connected = false;

    // Attributes kept by the layer.
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLUINTEGER loginTimeout = 0;
    SQLUINTEGER connectionTimeout = 0;
    SQLUINTEGER txnIsolation = 0;
    SQLUINTEGER packetSize = 0;
    SQLPOINTER quietMode = nullptr;
    std::atomic<SQLUINTEGER> metadataId{SQL_FALSE};
    std::string currentCatalog;
    bool catalogSet = false;

    // The settings of the last connect (keys as given).
    std::string dsn;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string browseState;  // SQLBrowseConnect: the attributes collected so far
    bool browsing = false;

    std::mutex stmtMutex;                 // guards statements and descriptors
    std::vector<Statement*> statements;
    std::vector<std::shared_ptr<Descriptor>> explicitDescs;

    std::string SettingValue(const char* key) const;
};

// ---- statement ------------------------------------------------------

class Statement : public Handle {
public:
    explicit Statement(std::shared_ptr<Connection> conn);
    ~Statement() override;

    std::shared_ptr<Connection> conn;
    std::unique_ptr<DSI::IStatement> dsi;
    std::unique_ptr<DSI::IDataEngine> engine;

    // Implicit descriptors and the ones in use.
    std::shared_ptr<Descriptor> implicitArd, implicitApd, ird, ipd;
    Descriptor* ard = nullptr;
    Descriptor* apd = nullptr;

    // State.
    bool prepared = false;
    bool executed = false;
    bool cursorOpen = false;
    bool fetchedWithExtended = false;
    bool fetchedWithFetch = false;
    bool afterEnd = false;         // the last fetch reached the end
    bool catalogResult = false;    // prepared/executed by a catalog function
    std::string sql;               // prepared text (UTF-8)

    std::unique_ptr<DSI::IQueryExecutor> executor;
    std::unique_ptr<RowSource> rows;      // the open result
    // Cells are decoded when asked: bound columns at the fetch, the others at
    // SQLGetData from the result's current row. A block of several rows
    // keeps the cells of its first row (the SQLGetData row) here, each with
    // its decoding failure, since the result has moved on.
    std::vector<SqlValue> rowset;
    std::vector<std::exception_ptr> rowsetErrors;
    bool rowsetKept = false;
    std::vector<SqlValue> cells;          // bound cells of the row being delivered
    SqlValue getDataValue;                // the value SQLGetData is reading
    SQLUSMALLINT getDataValueColumn = 0;  // its column, 0 for none
    std::exception_ptr pendingFailure;    // a result failure after delivered rows
    size_t rowsetRows = 0;                // rows in the current rowset
    size_t currentRowInRowset = 0;        // GetData row (0-based)
    SQLULEN rowsFetchedTotal = 0;         // rows delivered so far (for SQL_ATTR_MAX_ROWS)
    SQLULEN rowNumber = 0;                // number of the first row of the rowset
    ChunkState getDataChunk;              // SQLGetData progress on lastGetDataColumn
    SQLUSMALLINT lastGetDataColumn = 0;

    // Attributes.
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLULEN maxRows = 0;
    SQLULEN queryTimeout = 0;
    SQLULEN maxLength = 0;
    SQLULEN noscan = SQL_NOSCAN_OFF;
    SQLULEN keysetSize = 0;
    SQLULEN rowsetSize = 1;  // SQL_ROWSET_SIZE, for SQLExtendedFetch
    SQLULEN retrieveData = SQL_RD_ON;
    SQLULEN useBookmarks = SQL_UB_OFF;
    SQLULEN metadataId = SQL_FALSE;
    SQLPOINTER fetchBookmarkPtr = nullptr;
    std::string cursorName;

    // Cancel: SQLCancel comes without the statement lock.
    std::mutex cancelMutex;
    bool executing = false;                 // guarded by cancelMutex
    bool cancelRequested = false;           // guarded by cancelMutex
    bool timedOut = false;                  // the cancel came from the query time-out; guarded by cancelMutex
    DSI::IQueryExecutor* runningExecutor = nullptr;  // guarded by cancelMutex

    const std::vector<ColumnDesc>& Columns() const;
    size_t NumCols() const { return rows ? rows->Columns().size() : preparedColumns.size(); }
    std::vector<ColumnDesc> preparedColumns;  // described before execution

    bool Odbc3() const { return odbcVersion != SQL_OV_ODBC2; }
};

// ---- registry and dispatch -----------------------------------------

class Registry {
public:
    static void Add(const std::shared_ptr<Handle>& h);
    static void Remove(Handle* h);
    static std::shared_ptr<Handle> Find(void* h, HandleType t);
    static std::shared_ptr<Handle> FindAny(void* h);
};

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
// diagnostics cleared first; no exception leaves.
template <class T, class F>
SQLRETURN Dispatch(void* handle, HandleType type, F&& body) noexcept
{
    HandleSlot* slot = HandleSlot::Live(handle, type);
    if (!slot) return SQL_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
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

}  // namespace ODBC
}  // namespace Simba
