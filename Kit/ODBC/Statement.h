// The statement handle: its descriptors, cursor state, the rows being
// delivered, attributes and the cancel state; the statement operations the
// other handles' code calls.
#pragma once

#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Conversions.h"
#include "Kit/ODBC/Descriptor.h"
#include "Kit/ODBC/RowSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kit/DSI/IDataEngine.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/IStatement.h"

namespace Simba {
namespace ODBC {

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
    bool afterEnd = false;       // the last fetch reached the end
    bool catalogResult = false;  // prepared/executed by a catalog function
    std::string sql;             // prepared text (UTF-8)

    std::unique_ptr<DSI::IQueryExecutor> executor;
    std::unique_ptr<RowSource> rows;  // the open result
    // Cells are decoded when asked: bound columns at the fetch, the others at
    // the first SQLGetData of a row, all at once, each with its decoding
    // failure; text stays in the result while the row is current. A block of
    // several rows keeps the cells of its first row (the SQLGetData row)
    // here at the fetch, text copied, since the result has moved on.
    struct KeptCell {
        ColumnConverter conv;  // reads the column's cells (as every C type reads them)
        ColumnCell c;
        std::string text;
        std::u16string wide;
        std::exception_ptr failure;
    };
    std::vector<KeptCell> keptRow;
    bool rowsetKept = false;
    bool rowRead = false;       // keptRow holds the current row
    bool keptFailures = false;  // a kept cell holds a failure
    // Per column, the converter of its bound C type and of the C type
    // SQLGetData asked for last; chosen again only when the type changes.
    std::vector<ColumnConverter> boundConverters;
    std::vector<ColumnConverter> getDataConverters;
    // The bound columns of the block being fetched, in column order: where
    // the current row puts each cell and how far the next row is, resolved
    // once per block; the row source reads a row's cells into them at once.
    std::vector<ColumnCell> boundColumns;
    ConvScratch boundScratch, getDataScratch;
    std::exception_ptr pendingFailure;  // a result failure after delivered rows
    size_t rowsetRows = 0;              // rows in the current rowset
    size_t currentRowInRowset = 0;      // GetData row (0-based)
    SQLULEN rowsFetchedTotal = 0;       // rows delivered so far (for SQL_ATTR_MAX_ROWS)
    SQLULEN rowNumber = 0;              // number of the first row of the rowset
    ChunkState getDataChunk;            // SQLGetData progress on lastGetDataColumn
    SQLUSMALLINT lastGetDataColumn = 0;

    // Attributes.
    SQLULEN maxRows = 0;
    SQLULEN queryTimeout = 0;
    SQLULEN noscan = SQL_NOSCAN_OFF;
    SQLULEN keysetSize = 0;
    SQLULEN rowsetSize = 1;  // SQL_ROWSET_SIZE, for SQLExtendedFetch
    SQLULEN metadataId = SQL_FALSE;
    SQLULEN cursorSensitivity = SQL_UNSPECIFIED;
    SQLPOINTER fetchBookmarkPtr = nullptr;
    std::string cursorName;

    // Cancel: SQLCancel comes without the statement lock. stopState holds
    // the Stop bits of the call under way; a canceller sets them and stops the
    // executor under cancelMutex, so a call that finds itself stopped takes
    // the mutex once to wait for it.
    enum Stop : unsigned { kRunning = 1, kStopped = 2, kTimedOut = 4 };
    std::atomic<unsigned> stopState{0};
    std::mutex cancelMutex;
    DSI::IQueryExecutor* runningExecutor = nullptr;  // guarded by cancelMutex
    bool CancelRequested() const { return (stopState.load() & kStopped) != 0; }

    const std::vector<ColumnDesc>& Columns() const;
    size_t NumCols() const { return rows ? rows->Columns().size() : preparedColumns.size(); }
    std::vector<ColumnDesc> preparedColumns;  // described before execution
    // Descriptions dropped with their statement, kept so the next one's texts reuse their memory.
    std::vector<ColumnDesc> spareColumns;
    void DropColumns()
    {
        preparedColumns.swap(spareColumns);
        preparedColumns.clear();
    }

    bool Odbc3() const { return odbcVersion != SQL_OV_ODBC2; }
};

// Statement operations shared by the statement, catalog and connection code.
void CloseCursorInternal(Statement& s);
void ResetStatement(Statement& s);
// Frees a statement: closes its cursor and drops it from the registry.
void FreeStatement(Statement& s);
// Frees every statement of a connection (SQLDisconnect, SQLFreeHandle).
void FreeStatements(Connection& c);
SQLRETURN FetchRowset(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched);

// The query time-out's arming; the end of a call with a time-out or a stop.
uint64_t ArmQueryTimeout(Statement& s);
unsigned EndStoppableCall(Statement& s, uint64_t ticket);

// Marks a call under way for SQLCancel and arms the query time-out; returns
// the time-out's ticket (0: none).
inline uint64_t BeginStoppable(Statement& s)
{
    s.stopState.store(Statement::kRunning);
    return s.queryTimeout == 0 ? 0 : ArmQueryTimeout(s);
}
// Ends the call; its Stop bits without kRunning (0: it ran to its end).
inline unsigned EndStoppable(Statement& s, uint64_t ticket)
{
    if (ticket) return EndStoppableCall(s, ticket);
    // No time-out and no stop: nothing to wait for.
    unsigned expected = Statement::kRunning;
    if (s.stopState.compare_exchange_strong(expected, 0)) return 0;
    return EndStoppableCall(s, 0);
}
// Reports a stopped call: HY008, or HYT00 after the time-out.
[[noreturn]] void ThrowStopped(unsigned stop);

// Runs a call that waits on the server: SQLCancel from another thread and
// SQL_ATTR_QUERY_TIMEOUT end it. A stopped call runs onStop (under the
// statement lock) and fails with HY008, or HYT00 after the time-out, with
// one record whatever the body raised.
template<class Body, class OnStop> SQLRETURN RunStoppable(Statement& s, Body&& body, OnStop&& onStop)
{
    SQLRETURN rc = SQL_ERROR;
    std::exception_ptr failure;
    const uint64_t ticket = BeginStoppable(s);
    try {
        rc = body();
    } catch (...) {
        failure = std::current_exception();
    }
    const unsigned stop = EndStoppable(s, ticket);
    if (!stop) {
        if (failure) std::rethrow_exception(failure);
        return rc;
    }
    // Whatever the interrupted wait raised, the call reports the stop alone.
    s.diag.Clear();
    onStop();
    ThrowStopped(stop);
}
// Starts a new stop signal in the DSI statement before a statement is sent;
// a cancel that came earlier in the call raises it at once.
void StartStopSignal(Statement& s);

}  // namespace ODBC
}  // namespace Simba
