// Statements: preparing and executing, the cursor state machine, block
// fetches into bound buffers, SQLGetData in pieces, statement attributes.
#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/CallTimer.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Registry.h"
#include "Kit/ODBC/Statement.h"
#include "Kit/ODBC/Text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace Simba {
namespace ODBC {

Statement::Statement(std::shared_ptr<Connection> c) : Handle(HandleType::Stmt), conn(std::move(c))
{
    odbcVersion = conn->odbcVersion;
    implicitArd.reset(new Descriptor(DescKind::ARD, true));
    implicitApd.reset(new Descriptor(DescKind::APD, true));
    ird.reset(new Descriptor(DescKind::IRD, true));
    ipd.reset(new Descriptor(DescKind::IPD, true));
    for (auto* d : {implicitArd.get(), implicitApd.get(), ird.get(), ipd.get()}) {
        d->stmt = this;
        d->odbcVersion = odbcVersion;
    }
    ard = implicitArd.get();
    apd = implicitApd.get();
    metadataId = conn->metadataId.load();
}

Statement::~Statement()
{
    keptRow.clear();
    rows.reset();
    executor.reset();
    engine.reset();
    dsi.reset();
    for (auto* d : {implicitArd.get(), implicitApd.get(), ird.get(), ipd.get()}) Registry::Remove(d);
    std::lock_guard<std::mutex> lock(conn->stmtMutex);
    auto& v = conn->statements;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == this) {
            v.erase(it);
            break;
        }
}

const std::vector<ColumnDesc>& Statement::Columns() const { return rows ? rows->Columns() : preparedColumns; }

// ---- shared statement operations ------------------------------------------

void CloseCursorInternal(Statement& s)
{
    if (s.rows) {
        try {
            s.rows->Close();
        } catch (...) {
            // The cursor is closed all the same; the failure stays as a warning.
            size_t before = s.diag.records.size();
            RecordCurrentException(s);
            for (size_t k = before; k < s.diag.records.size(); ++k)
                s.diag.records[k].state = Support::GetSqlState(DIAG_GENERAL_WARNING);
        }
    }
    s.rows.reset();
    s.keptRow.clear();
    s.rowsetKept = false;
    s.rowRead = false;
    s.keptFailures = false;
    s.boundConverters.clear();
    s.boundColumns.clear();
    s.getDataConverters.clear();
    s.pendingFailure = nullptr;
    s.rowsetRows = 0;
    s.cursorOpen = false;
    s.afterEnd = false;
    s.fetchedWithFetch = false;
    s.fetchedWithExtended = false;
    s.getDataChunk = ChunkState();
    s.lastGetDataColumn = 0;
    s.rowsFetchedTotal = 0;
    s.rowNumber = 0;
    if (s.catalogResult) {
        s.catalogResult = false;
        s.executed = false;
        s.DropColumns();
    }
}

namespace {

// Closes the cursor and drops the executor; the statement text stays, so
// the next SQLExecute prepares it again (also after a stopped execution).
void DropExecution(Statement& s)
{
    CloseCursorInternal(s);
    {
        std::lock_guard<std::mutex> lock(s.cancelMutex);
        s.runningExecutor = nullptr;
    }
    s.executor.reset();
    s.executed = false;
}

}  // namespace

void ResetStatement(Statement& s)
{
    DropExecution(s);
    s.prepared = false;
    s.DropColumns();
    s.sql.clear();
}

void FreeStatement(Statement& s)
{
    std::lock_guard<HandleMutex> lock(s.mutex);
    ResetStatement(s);
    Registry::Remove(&s);
}

void FreeStatements(Connection& c)
{
    std::vector<std::shared_ptr<Handle>> live;
    {
        std::lock_guard<std::mutex> lock(c.stmtMutex);
        for (Statement* s : c.statements) {
            auto ref = Registry::Find(s, HandleType::Stmt);
            if (ref) live.push_back(ref);
        }
    }
    for (auto& ref : live) FreeStatement(static_cast<Statement&>(*ref));
}

namespace {

std::string StatementText(const StrArg& a)
{
    if (a.IsNull()) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
    if (a.len != SQL_NTS && a.len < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
    if (a.HasNul())
        Throw(DIAG_INVALID_STR_OR_BUF_LEN,
              "The statement text holds a NUL character inside the length given; it was not run");
    return a.Get("StatementText");
}

// The statement keeps the text (a later SQLExecute prepares it again).
void PrepareText(Statement& s, std::string&& text)
{
    ResetStatement(s);
    s.sql = std::move(text);
    StartStopSignal(s);
    Bridge::Prepare(s, s.sql);
    s.prepared = true;
}

// Runs the prepared statement: waits for its first rows or a cancel.
SQLRETURN ExecutePrepared(Statement& s)
{
    if (s.executed || !s.executor) {
        CloseCursorInternal(s);
        {
            std::lock_guard<std::mutex> lock(s.cancelMutex);
            s.runningExecutor = nullptr;
        }
        StartStopSignal(s);
        Bridge::Reprepare(s);
    }
    {
        std::lock_guard<std::mutex> lock(s.cancelMutex);
        s.runningExecutor = s.executor.get();
        if (s.CancelRequested() && s.runningExecutor) Bridge::CancelExecutor(s.dsi.get(), s.runningExecutor);
    }
    Bridge::Execute(s);
    s.executed = true;
    s.cursorOpen = s.rows != nullptr;
    s.afterEnd = false;
    if (s.rows && s.rows->Columns().empty()) {
        // A statement without result columns leaves no cursor.
        s.rows->Close();
        s.rows.reset();
        s.cursorOpen = false;
    }
    return SQL_SUCCESS;
}

void CheckNotCursor(Statement& s)
{
    if (s.cursorOpen) Throw(DIAG_INVALID_CURSOR_STATE);
}

bool IsBound(const DescRecord& r) { return r.dataPtr || r.indicatorPtr || r.octetLengthPtr; }

template<class T> T* Offset(T* base, SQLLEN bytes)
{
    if (!base) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(base) + bytes);
}

// Records the failure in flight as the diagnostic of one cell (column 0:
// of the row); returns SQL_ERROR.
SQLRETURN CellFailure(Statement& s, SQLLEN row, SQLINTEGER column) noexcept
{
    size_t before = s.diag.records.size();
    RecordCurrentException(s);
    for (size_t k = before; k < s.diag.records.size(); ++k) {
        s.diag.records[k].row = row;
        if (column) s.diag.records[k].column = column;
    }
    return SQL_ERROR;
}

// Resolves the bound columns of the block about to be fetched: each one's
// converter, where row 0 puts its cell and the step from row to row.
void ResolveBoundColumns(Statement& s)
{
    Descriptor& ard = *s.ard;
    const std::vector<ColumnDesc>& cols = s.rows->Columns();
    const size_t n = std::min(cols.size(), ard.recs.size());
    const SQLLEN offset = ard.bindOffsetPtr ? *ard.bindOffsetPtr : 0;
    s.boundColumns.clear();
    for (size_t k = 0; k < n; ++k) {
        const DescRecord& rec = ard.recs[k];
        if (!IsBound(rec)) continue;
        ColumnConverter& conv = s.boundConverters[k];
        if (conv.appType != rec.conciseType)
            conv = ChooseConverter(s.rows->StorageType(k), cols[k].sqlType, rec.conciseType);
        ColumnCell b;
        b.cell.column = static_cast<uint16_t>(k);
        b.conv = &conv;
        ShapeView(conv, b.cell);
        if (ard.bindType == SQL_BIND_BY_COLUMN) {
            b.dataStep = conv.fixedSize ? conv.fixedSize : rec.octetLength;
            b.lenStep = static_cast<SQLLEN>(sizeof(SQLLEN));
        } else {
            b.dataStep = b.lenStep = static_cast<SQLLEN>(ard.bindType);
        }
        ConvTarget& t = b.at;
        t.cType = rec.conciseType;
        t.buf = Offset(static_cast<char*>(rec.dataPtr), offset);
        t.bufLen = rec.octetLength;
        t.lenPtr = Offset(rec.octetLengthPtr, offset);
        t.indPtr = Offset(rec.indicatorPtr, offset);
        if (rec.conciseType == SQL_C_NUMERIC) {
            t.precision = rec.precision;
            t.scale = rec.scale;
        }
        s.boundColumns.push_back(b);
    }
}

// Records the state a conversion into row r left and folds it into the
// row's status.
[[gnu::noinline]] void CellState(Statement& s, const ConvResult& res, size_t r, size_t col, SQLUSMALLINT& status)
{
    s.AddDiag(res.state, std::string(), static_cast<SQLLEN>(r + 1), static_cast<SQLINTEGER>(col + 1));
    if (res.rc == SQL_ERROR)
        status = SQL_ROW_ERROR;
    else if (status == SQL_ROW_SUCCESS)
        status = SQL_ROW_SUCCESS_WITH_INFO;
}

// Delivers the result's current row as row r of the rowset: decodes and
// converts the bound columns into their buffers. A cell that fails is that
// cell's error; the outcome goes into the row's status, which is returned.
SQLUSMALLINT DeliverRow(Statement& s, size_t r)
{
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
    const size_t n = s.boundColumns.size();
    if (n == 0) return status;
    ColumnCell* const cells = s.boundColumns.data();
    bool allRead = true;
    try {
        s.rows->ReadViews(cells, n, sizeof(ColumnCell));
    } catch (...) {
        allRead = false;
    }
    for (size_t k = 0; k < n; ++k) {
        ColumnCell& b = cells[k];
        bool read = allRead;
        if (!read) {
            // A cell failed: each one again on its own, the failures recorded by cell.
            try {
                s.rows->ReadViews(&b, 1, sizeof(ColumnCell));
                read = true;
            } catch (...) {
                CellFailure(s, static_cast<SQLLEN>(r + 1), static_cast<SQLINTEGER>(b.Col() + 1));
                status = SQL_ROW_ERROR;
            }
        }
        if (read) {
            const ConvResult res = ConvertBoundCell(*b.conv, b.cell, b.at, s.boundScratch);
            if (res.state) CellState(s, res, r, b.Col(), status);
        }
        b.NextRow();
    }
    return status;
}

// Reads every cell of the current row (bound or not) for SQLGetData, once
// per row: text stays in the result while the row is current, or is copied
// (copy) for a block's first row, since the result moves on. A cell that
// cannot be decoded keeps its failure.
void KeepRow(Statement& s, bool copy)
{
    const size_t ncols = s.rows->Columns().size();
    if (s.keptRow.size() != ncols) {
        // Once per result. How a cell is read depends on its storage alone;
        // every storage reads as text.
        s.keptRow.clear();
        s.keptRow.resize(ncols);
        s.keptFailures = false;
        for (size_t k = 0; k < ncols; ++k) {
            Statement::KeptCell& kept = s.keptRow[k];
            kept.conv = ChooseConverter(s.rows->StorageType(k), s.rows->Columns()[k].sqlType, SQL_C_CHAR);
            kept.c.conv = &kept.conv;
            kept.c.cell.column = static_cast<uint16_t>(k);
            ShapeView(kept.conv, kept.c.cell);
        }
    }
    s.rowRead = true;
    Statement::KeptCell* const cells = s.keptRow.data();
    if (s.keptFailures) {
        for (size_t k = 0; k < ncols; ++k) cells[k].failure = nullptr;
        s.keptFailures = false;
    }
    bool allRead = false;
    try {
        if (ncols) s.rows->ReadViews(&cells->c, ncols, sizeof(Statement::KeptCell));
        allRead = true;
    } catch (...) {
        // Each cell again on its own below.
    }
    if (!allRead) {
        for (size_t k = 0; k < ncols; ++k) {
            try {
                s.rows->ReadViews(&cells[k].c, 1, sizeof(Statement::KeptCell));
            } catch (...) {
                cells[k].failure = std::current_exception();
                s.keptFailures = true;
            }
        }
    }
    if (!copy) return;
    for (size_t k = 0; k < ncols; ++k) {
        Statement::KeptCell& kept = cells[k];
        CellView& v = kept.c.cell;
        if (kept.failure || v.isNull) continue;
        if (v.s) {
            kept.text.assign(v.s, v.n);
            v.s = kept.text.data();
        }
        if (v.w) {
            kept.wide.assign(v.w, v.wn);
            v.w = kept.wide.data();
        }
    }
}

// Sets the call's Stop bits if a call is under way; true when it was.
bool StopRunningCall(Statement& s, unsigned why)
{
    unsigned v = s.stopState.load();
    do {
        if (!(v & Statement::kRunning)) return false;
    } while (!s.stopState.compare_exchange_weak(v, v | Statement::kStopped | why));
    return true;
}

void ExpireCall(Statement& s)
{
    std::lock_guard<std::mutex> lock(s.cancelMutex);
    if (StopRunningCall(s, Statement::kTimedOut)) Bridge::CancelExecutor(s.dsi.get(), s.runningExecutor);
}

}  // namespace

uint64_t ArmQueryTimeout(Statement& s)
{
    return CallTimer::Arm(std::chrono::seconds(s.queryTimeout), [&s] { ExpireCall(s); });
}

unsigned EndStoppableCall(Statement& s, uint64_t ticket)
{
    if (ticket) CallTimer::Disarm(ticket);
    const unsigned v = s.stopState.exchange(0);
    // A canceller stops the executor under the mutex: wait until it is done.
    if (v & Statement::kStopped) {
        s.cancelMutex.lock();
        s.cancelMutex.unlock();
    }
    return v & ~static_cast<unsigned>(Statement::kRunning);
}

void ThrowStopped(unsigned stop)
{
    if (stop & Statement::kTimedOut) Throw(DIAG_TIMEOUT_EXPIRED, "Query timeout expired");
    Throw(DIAG_OPERATION_CANCELED);
}

void StartStopSignal(Statement& s)
{
    std::lock_guard<std::mutex> lock(s.cancelMutex);
    if (!s.dsi) return;
    s.dsi->ClearCancel();
    if (s.CancelRequested()) s.dsi->OnCancel();
}

// Fetches the next rowset of arraySize rows. Rows taken off the result are
// always delivered: a result failure after some rows of the block ends the
// block there and is reported by the next fetch.
SQLRETURN FetchRowset(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched)
{
    if (!s.cursorOpen) Throw(s.executed ? DIAG_INVALID_CURSOR_STATE : DIAG_FUNC_SQNCE_ERR);
    if (arraySize == 0) arraySize = 1;
    s.getDataChunk = ChunkState();
    s.lastGetDataColumn = 0;
    s.rowRead = false;
    s.rowsetRows = 0;
    s.currentRowInRowset = 0;
    s.rowNumber = s.rowsFetchedTotal + 1;
    if (s.pendingFailure) {
        std::exception_ptr failure = s.pendingFailure;
        s.pendingFailure = nullptr;
        std::rethrow_exception(failure);
    }
    const size_t ncols = s.rows->Columns().size();
    // Storage is reused from fetch to fetch: no allocation per row.
    if (s.boundConverters.size() != ncols) s.boundConverters.assign(ncols, ColumnConverter());
    if (s.getDataConverters.size() != ncols) s.getDataConverters.assign(ncols, ColumnConverter());
    s.rowsetKept = arraySize > 1;
    size_t n = 0, errors = 0;
    bool anyInfo = false, stopped = false;
    if (!s.afterEnd) {
        ResolveBoundColumns(s);
        for (SQLULEN i = 0; i < arraySize; ++i) {
            if (s.maxRows && s.rowsFetchedTotal >= s.maxRows) break;
            try {
                if (!s.rows->Next()) {
                    s.afterEnd = true;
                    break;
                }
            } catch (...) {
                if (n == 0) throw;
                // Deliver what was read; the failure comes with the next fetch.
                s.pendingFailure = std::current_exception();
                CellFailure(s, static_cast<SQLLEN>(n + 1), 0);
                stopped = true;
                break;
            }
            if (s.rowsetKept && n == 0) KeepRow(s, true);
            const SQLUSMALLINT st = DeliverRow(s, n);
            if (st == SQL_ROW_ERROR) ++errors;
            if (st != SQL_ROW_SUCCESS) anyInfo = true;
            if (statusArray) statusArray[n] = st;
            ++n;
            ++s.rowsFetchedTotal;
        }
    }
    s.rowsetRows = n;
    if (rowsFetched) *rowsFetched = static_cast<SQLULEN>(n);
    if (statusArray)
        for (SQLULEN i = n; i < arraySize; ++i) statusArray[i] = SQL_ROW_NOROW;
    if (n == 0) {
        s.afterEnd = true;
        return SQL_NO_DATA;
    }
    if (errors == n && !stopped) return SQL_ERROR;
    return anyInfo || stopped ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

namespace {

// A fetch that SQLCancel and the query time-out can end; a stopped fetch
// closes the cursor, since the rest of the reply is never read.
SQLRETURN FetchStoppable(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched,
                         bool extended)
{
    return RunStoppable(
        s,
        [&] {
            SQLRETURN rc = FetchRowset(s, arraySize, statusArray, rowsFetched);
            (extended ? s.fetchedWithExtended : s.fetchedWithFetch) = true;
            return rc;
        },
        [&s] { CloseCursorInternal(s); });
}

// Runs body over the statement text sql, with no cursor open; a stopped
// call leaves the statement without its text.
template<class F> SQLRETURN RunText(SQLHSTMT h, const StrArg& sql, F body)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        CheckNotCursor(s);
        // The text is read inside the stoppable call: a cancel that comes
        // while a long text is converted stops the call before it is sent.
        return RunStoppable(
            s, [&] { return body(s, StatementText(sql)); }, [&] { ResetStatement(s); });
    });
}

// The state a conversion for SQLGetData left: an error raised, a warning
// recorded; returns the call's code.
[[gnu::noinline]] SQLRETURN GetDataState(Statement& s, const ConvResult& r, SQLUSMALLINT col)
{
    const SQLLEN row = static_cast<SQLLEN>(s.currentRowInRowset + 1);
    if (r.rc == SQL_ERROR) throw OdbcError{r.state, std::string(), static_cast<SQLINTEGER>(col), row};
    s.AddDiag(r.state, std::string(), row, col);
    return r.rc;
}

// SQL_ARD_TYPE: the C type of the column's ARD record, its precision and
// scale into t.
[[gnu::noinline]] SQLSMALLINT ArdType(Statement& s, SQLUSMALLINT col, ConvTarget& t)
{
    if (col > static_cast<size_t>(s.ard->Count())) Throw(DIAG_INVALID_DESC_INDEX);
    const DescRecord& rec = s.ard->Rec(static_cast<SQLSMALLINT>(col));
    t.precision = rec.precision;
    t.scale = rec.scale;
    return rec.conciseType;
}

// The failure a kept cell holds, recorded as its diagnostic.
[[gnu::noinline]] SQLRETURN KeptFailure(Statement& s, const Statement::KeptCell& kept, SQLUSMALLINT col) noexcept
{
    try {
        std::rethrow_exception(kept.failure);
    } catch (...) {
        return CellFailure(s, static_cast<SQLLEN>(s.currentRowInRowset + 1), static_cast<SQLINTEGER>(col));
    }
}

}  // namespace

namespace Api {

SQLRETURN Prepare(SQLHSTMT h, StrArg sql)
{
    return RunText(h, sql, [](Statement& s, std::string&& text) {
        PrepareText(s, std::move(text));
        return SQL_SUCCESS;
    });
}

SQLRETURN Execute(SQLHSTMT h)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.prepared) Throw(DIAG_FUNC_SQNCE_ERR);
        CheckNotCursor(s);
        return RunStoppable(
            s, [&] { return ExecutePrepared(s); }, [&] { DropExecution(s); });
    });
}

SQLRETURN ExecDirect(SQLHSTMT h, StrArg sql)
{
    return RunText(h, sql, [](Statement& s, std::string&& text) {
        PrepareText(s, std::move(text));
        SQLRETURN rc = ExecutePrepared(s);
        s.prepared = false;  // SQLExecute may not follow an SQLExecDirect
        return rc;
    });
}

SQLRETURN NumResultCols(SQLHSTMT h, SQLSMALLINT* count)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.prepared && !s.executed) Throw(DIAG_FUNC_SQNCE_ERR);
        if (!count) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
        *count = static_cast<SQLSMALLINT>(s.NumCols());
        return SQL_SUCCESS;
    });
}

SQLRETURN Fetch(SQLHSTMT h)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.fetchedWithExtended) Throw(DIAG_FUNC_SQNCE_ERR);
        return FetchStoppable(s, s.ard->arraySize, s.ird->arrayStatusPtr, s.ird->rowsProcessedPtr, false);
    });
}

SQLRETURN FetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.fetchedWithExtended) Throw(DIAG_FUNC_SQNCE_ERR);
        if (orientation != SQL_FETCH_NEXT) {
            if (orientation < SQL_FETCH_NEXT || orientation > SQL_FETCH_BOOKMARK) Throw(DIAG_FETCH_TYPE_OUT_OF_RANGE);
            if (!s.cursorOpen) Throw(s.executed ? DIAG_INVALID_CURSOR_STATE : DIAG_FUNC_SQNCE_ERR);
            Throw(DIAG_FETCH_TYPE_OUT_OF_RANGE, "Only SQL_FETCH_NEXT is allowed on a forward-only cursor");
        }
        return FetchStoppable(s, s.ard->arraySize, s.ird->arrayStatusPtr, s.ird->rowsProcessedPtr, false);
    });
}

SQLRETURN ExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN, SQLULEN* rowCount, SQLUSMALLINT* status)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.fetchedWithFetch) Throw(DIAG_FUNC_SQNCE_ERR);
        if (orientation != SQL_FETCH_NEXT) {
            if (!s.cursorOpen) Throw(s.executed ? DIAG_INVALID_CURSOR_STATE : DIAG_FUNC_SQNCE_ERR);
            Throw(DIAG_FETCH_TYPE_OUT_OF_RANGE, "Only SQL_FETCH_NEXT is allowed on a forward-only cursor");
        }
        return FetchStoppable(s, s.rowsetSize, status, rowCount, true);
    });
}

SQLRETURN GetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, SQLPOINTER ptr, SQLLEN bufLen, SQLLEN* ind)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) -> SQLRETURN {
        // A rowset comes only from a fetch, which gives every column a converter.
        const size_t ncols = s.getDataConverters.size();
        if (!s.cursorOpen || s.rowsetRows == 0 || col == 0 || col > ncols || bufLen < 0) {
            if (!s.cursorOpen) Throw(s.executed ? DIAG_INVALID_CURSOR_STATE : DIAG_FUNC_SQNCE_ERR);
            if (!s.fetchedWithFetch && !s.fetchedWithExtended) Throw(DIAG_INVALID_CURSOR_STATE);
            if (s.rowsetRows == 0) Throw(DIAG_INVALID_CURSOR_STATE);
            if (col == 0 || col > ncols) Throw(DIAG_INVALID_DESC_INDEX);
            Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        }
        ConvTarget t;
        t.buf = ptr;
        t.bufLen = bufLen;
        t.lenPtr = ind;
        t.indPtr = ind;
        if (cType == SQL_ARD_TYPE) cType = ArdType(s, col, t);
        ColumnConverter& conv = s.getDataConverters[col - 1];
        const bool retype = conv.appType != cType;
        // A converter that writes was chosen for a known type.
        if ((retype || !conv.write) && !IsKnownCType(cType)) Throw(DIAG_INVALID_APP_BUFFER_TYPE);
        // Only the column last read keeps its progress.
        if (col != s.lastGetDataColumn) {
            s.getDataChunk = ChunkState();
            s.lastGetDataColumn = col;
        }
        ChunkState& chunk = s.getDataChunk;
        if (chunk.done) return SQL_NO_DATA;
        if (retype) {
            conv = ChooseConverter(s.rows->StorageType(col - 1), s.rows->Columns()[col - 1].sqlType, cType);
            // Pieces in another C type start the value again: the progress
            // so far counts units of the other form.
            chunk = ChunkState();
        }
        // The row's cells are read at its first SQLGetData; later calls and
        // pieces convert the same values. A block's first row was kept at the
        // fetch. A cell's form does not depend on the C type it is read into.
        if (!s.rowRead) KeepRow(s, false);
        const Statement::KeptCell& kept = s.keptRow[col - 1];
        if (kept.failure) return KeptFailure(s, kept, col);
        t.cType = conv.cType;
        const ConvResult r = ConvertCell(conv, kept.c.cell, t, &chunk, s.getDataScratch);
        if (!r.state) return r.rc;
        return GetDataState(s, r, col);
    });
}

SQLRETURN RowCount(SQLHSTMT h, SQLLEN* count)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.executed) Throw(DIAG_FUNC_SQNCE_ERR);
        if (!count) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
        *count = -1;
        return SQL_SUCCESS;
    });
}

SQLRETURN MoreResults(SQLHSTMT h)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        CloseCursorInternal(s);
        return SQL_NO_DATA;
    });
}

SQLRETURN CloseCursor(SQLHSTMT h)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.cursorOpen) Throw(DIAG_INVALID_CURSOR_STATE);
        CloseCursorInternal(s);
        return SQL_SUCCESS;
    });
}

SQLRETURN Cancel(SQLHSTMT h)
{
    // No statement lock: the call must reach a statement that another
    // thread is executing.
    auto cancel = [&](Statement& s) -> SQLRETURN {
        try {
            std::lock_guard<std::mutex> lock(s.cancelMutex);
            if (!StopRunningCall(s, 0)) return SQL_SUCCESS;  // idle: nothing to cancel
            Bridge::CancelExecutor(s.dsi.get(), s.runningExecutor);
            return SQL_SUCCESS;
        } catch (...) {
            // The record takes the statement lock: a call running on another
            // thread has been asked to stop and is waited for.
            std::lock_guard<HandleMutex> lock(s.mutex);
            return RecordCurrentException(s);
        }
    };
    return DispatchKeepingDiag<Statement>(h, HandleType::Stmt, HandleLock::None, cancel);
}

SQLRETURN NumParams(SQLHSTMT h, SQLSMALLINT* count)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.prepared && !s.executed) Throw(DIAG_FUNC_SQNCE_ERR);
        AppBuffer::Value<SQLSMALLINT>(count, 0);
        return SQL_SUCCESS;
    });
}

SQLRETURN BindParameter(SQLHSTMT h)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement&) -> SQLRETURN {
        Throw(DIAG_OPTL_FEAT_NOT_IMPLD, "Statements of this driver take no parameters");
    });
}

SQLRETURN GetCursorName(SQLHSTMT h, OutStr out, SQLSMALLINT* outLen)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (out.cap < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        if (s.cursorName.empty()) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "SQL_CUR%p", static_cast<void*>(&s));
            s.cursorName = buf;
        }
        AppBuffer::Length(outLen, PutString(s, s.cursorName, out));
        return SQL_SUCCESS;
    });
}

SQLRETURN SetCursorName(SQLHSTMT h, StrArg name)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (name.IsNull()) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
        CheckNotCursor(s);
        std::string n = name.Get("CursorName");
        if (n.empty() || n.size() > 128 || ToUpperAscii(n).rfind("SQLCUR", 0) == 0 ||
            ToUpperAscii(n).rfind("SQL_CUR", 0) == 0)
            Throw(DIAG_INVALID_CURSOR_NAME, "Invalid cursor name");
        std::lock_guard<std::mutex> lock(s.conn->stmtMutex);
        for (Statement* other : s.conn->statements)
            if (other != &s && EqualsNoCase(other->cursorName, n))
                Throw(DIAG_DUPLICATE_CURSOR_NAME, "Duplicate cursor name");
        s.cursorName = n;
        return SQL_SUCCESS;
    });
}

SQLRETURN FreeStmt(SQLHSTMT h, SQLUSMALLINT option)
{
    if (option == SQL_DROP) return FreeHandle(SQL_HANDLE_STMT, h);
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        switch (option) {
        case SQL_CLOSE: CloseCursorInternal(s); break;
        case SQL_UNBIND: s.ard->recs.clear(); break;
        case SQL_RESET_PARAMS:
            s.apd->recs.clear();
            s.ipd->recs.clear();
            break;
        default: Throw(DIAG_INVALID_ATTR_OPT);
        }
        return SQL_SUCCESS;
    });
}

// ---- statement attributes ---------------------------------------------

namespace {

// SQLGetStmtAttr writes an SQLULEN (AttrForm::Number) or a pointer.

// One statement attribute. A settable one has set (what SQLSetStmtAttr does
// with the value) and get (what SQLGetStmtAttr answers). One without set
// has only its fixed value: another value gets `otherwise` with `message`
// (a warning keeps the fixed value, an error refuses the call), after
// 24000 while a cursor is open when closedCursor.
struct StmtAttrEntry {
    SQLINTEGER attr;
    AttrForm form;
    SQLRETURN (*set)(Statement& s, SQLPOINTER v) = nullptr;
    SQLULEN (*get)(const Statement& s) = nullptr;
    SQLULEN fixed = 0;
    SqlStateId otherwise = DIAG_GENERAL_ERROR;
    const char* message = nullptr;
    bool closedCursor = false;
};

constexpr StmtAttrEntry Fixed(SQLINTEGER attr, SQLULEN value, SqlStateId otherwise, const char* message = nullptr,
                              bool closedCursor = false, AttrForm form = AttrForm::Number)
{
    return {attr, form, nullptr, nullptr, value, otherwise, message, closedCursor};
}

SQLULEN Num(SQLPOINTER v) { return reinterpret_cast<SQLULEN>(v); }
SQLULEN Addr(const void* p) { return reinterpret_cast<SQLULEN>(p); }
// A size that may not be 0.
SQLULEN Size(SQLPOINTER v)
{
    if (Num(v) == 0) Throw(DIAG_INVALID_ATTR_VALUE);
    return Num(v);
}
// The implementation descriptors, which the statement allocated itself.
SQLRETURN ReadOnly(Statement&, SQLPOINTER) { Throw(DIAG_INVALID_USE_OF_AUTO_ALLOC_DESC); }
// Attributes that are only read.
SQLRETURN NotSettable(Statement&, SQLPOINTER) { Throw(DIAG_INVALID_ATTR_OPT); }

// SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC: a descriptor of the
// statement's connection, or null for the implicit one.
SQLRETURN SetAppDesc(Statement& s, SQLPOINTER v, bool row)
{
    Descriptor* d = nullptr;
    if (v == SQL_NULL_HANDLE) {
        d = row ? s.implicitArd.get() : s.implicitApd.get();
    } else {
        auto ref = Registry::Find(v, HandleType::Desc);
        if (!ref) Throw(DIAG_INVALID_ATTR_VALUE);
        d = static_cast<Descriptor*>(ref.get());
        if (d->implicitDesc && d != s.implicitArd.get() && d != s.implicitApd.get())
            Throw(DIAG_INVALID_USE_OF_AUTO_ALLOC_DESC);
        if (!d->implicitDesc && d->conn != s.conn.get()) Throw(DIAG_INVALID_ATTR_VALUE);
    }
    (row ? s.ard : s.apd) = d;
    return SQL_SUCCESS;
}

// clang-format off
const StmtAttrEntry kStmtAttrs[] = {
    {SQL_ATTR_ROW_ARRAY_SIZE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ard->arraySize = Size(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.ard->arraySize; }},
    {SQL_ROWSET_SIZE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.rowsetSize = Size(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.rowsetSize; }},
    {SQL_ATTR_ROW_BIND_TYPE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ard->bindType = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.ard->bindType; }},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ard->bindOffsetPtr = static_cast<SQLLEN*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ard->bindOffsetPtr); }},
    {SQL_ATTR_ROW_STATUS_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ird->arrayStatusPtr = static_cast<SQLUSMALLINT*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ird->arrayStatusPtr); }},
    {SQL_ATTR_ROWS_FETCHED_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ird->rowsProcessedPtr = static_cast<SQLULEN*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ird->rowsProcessedPtr); }},
    {SQL_ATTR_ROW_OPERATION_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ard->arrayStatusPtr = static_cast<SQLUSMALLINT*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ard->arrayStatusPtr); }},
    {SQL_ATTR_PARAMSET_SIZE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.apd->arraySize = Size(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.apd->arraySize; }},
    {SQL_ATTR_PARAM_BIND_TYPE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.apd->bindType = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.apd->bindType; }},
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.apd->bindOffsetPtr = static_cast<SQLLEN*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.apd->bindOffsetPtr); }},
    {SQL_ATTR_PARAM_OPERATION_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.apd->arrayStatusPtr = static_cast<SQLUSMALLINT*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.apd->arrayStatusPtr); }},
    {SQL_ATTR_PARAM_STATUS_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ipd->arrayStatusPtr = static_cast<SQLUSMALLINT*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ipd->arrayStatusPtr); }},
    {SQL_ATTR_PARAMS_PROCESSED_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.ipd->rowsProcessedPtr = static_cast<SQLULEN*>(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.ipd->rowsProcessedPtr); }},
    Fixed(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, DIAG_OPT_VAL_CHANGED, "Cursor type changed to forward-only", true),
    Fixed(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, DIAG_OPT_VAL_CHANGED, "Concurrency changed to read-only", true),
    Fixed(SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE, DIAG_OPTL_FEAT_NOT_IMPLD, "Scrollable cursors are not supported"),
    {SQL_ATTR_CURSOR_SENSITIVITY, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN {
         if (Num(v) != SQL_UNSPECIFIED && Num(v) != SQL_INSENSITIVE)
             Throw(DIAG_OPTL_FEAT_NOT_IMPLD, "Sensitive cursors are not supported");
         s.cursorSensitivity = Num(v);
         return SQL_SUCCESS;
     },
     [](const Statement& s) -> SQLULEN { return s.cursorSensitivity; }},
    {SQL_ATTR_MAX_ROWS, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.maxRows = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.maxRows; }},
    {SQL_ATTR_QUERY_TIMEOUT, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.queryTimeout = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.queryTimeout; }},
    Fixed(SQL_ATTR_MAX_LENGTH, 0, DIAG_OPT_VAL_CHANGED, "Maximum length is not supported; the value stays 0"),
    {SQL_ATTR_NOSCAN, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.noscan = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.noscan; }},
    {SQL_ATTR_KEYSET_SIZE, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.keysetSize = Num(v); return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.keysetSize; }},
    Fixed(SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON, DIAG_OPT_VAL_CHANGED, "Data is always retrieved"),
    Fixed(SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF, DIAG_OPTL_FEAT_NOT_IMPLD, "Bookmarks are not supported"),
    Fixed(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, DIAG_OPTL_FEAT_NOT_IMPLD, "Asynchronous execution is not supported"),
    Fixed(SQL_ATTR_ASYNC_STMT_EVENT, 0, DIAG_OPTL_FEAT_NOT_IMPLD, "Asynchronous notification is not supported", false,
          AttrForm::Pointer),
    Fixed(SQL_ATTR_SIMULATE_CURSOR, SQL_SC_NON_UNIQUE, DIAG_OPT_VAL_CHANGED),
    Fixed(SQL_ATTR_ENABLE_AUTO_IPD, SQL_FALSE, DIAG_OPTL_FEAT_NOT_IMPLD),
    {SQL_ATTR_METADATA_ID, AttrForm::Number,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.metadataId = Num(v) ? SQL_TRUE : SQL_FALSE; return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return s.metadataId; }},
    {SQL_ATTR_APP_ROW_DESC, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { return SetAppDesc(s, v, true); },
     [](const Statement& s) -> SQLULEN { return Addr(s.ard); }},
    {SQL_ATTR_APP_PARAM_DESC, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { return SetAppDesc(s, v, false); },
     [](const Statement& s) -> SQLULEN { return Addr(s.apd); }},
    {SQL_ATTR_IMP_ROW_DESC, AttrForm::Pointer, ReadOnly, [](const Statement& s) -> SQLULEN { return Addr(s.ird.get()); }},
    {SQL_ATTR_IMP_PARAM_DESC, AttrForm::Pointer, ReadOnly, [](const Statement& s) -> SQLULEN { return Addr(s.ipd.get()); }},
    {SQL_ATTR_ROW_NUMBER, AttrForm::Number, NotSettable,
     [](const Statement& s) -> SQLULEN {
         return !s.cursorOpen || s.rowsetRows == 0 ? 0 : s.rowNumber + s.currentRowInRowset;
     }},
    {SQL_ATTR_FETCH_BOOKMARK_PTR, AttrForm::Pointer,
     [](Statement& s, SQLPOINTER v) -> SQLRETURN { s.fetchBookmarkPtr = v; return SQL_SUCCESS; },
     [](const Statement& s) -> SQLULEN { return Addr(s.fetchBookmarkPtr); }},
};
// clang-format on

// The attribute's row; HY092 for one the statement does not know.
const StmtAttrEntry& FindStmtAttr(SQLINTEGER attr)
{
    for (const StmtAttrEntry& e : kStmtAttrs)
        if (e.attr == attr) return e;
    Throw(DIAG_INVALID_ATTR_OPT);
}

}  // namespace

std::vector<AttrRow> StmtAttrRows()
{
    std::vector<AttrRow> rows;
    for (const StmtAttrEntry& e : kStmtAttrs)
        rows.push_back({e.attr, e.form, e.set != ReadOnly && e.set != NotSettable, !e.set, e.fixed});
    return rows;
}

SQLRETURN SetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER, bool)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) -> SQLRETURN {
        const StmtAttrEntry& e = FindStmtAttr(attr);
        if (e.set) return e.set(s, v);
        if (e.closedCursor && s.cursorOpen) Throw(DIAG_INVALID_CURSOR_STATE);
        return Num(v) == e.fixed ? SQL_SUCCESS : s.OtherValue(e.otherwise, e.message);
    });
}

SQLRETURN GetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER, SQLINTEGER* strLen, bool)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) -> SQLRETURN {
        const StmtAttrEntry& e = FindStmtAttr(attr);
        const SQLULEN value = e.get ? e.get(s) : e.fixed;
        if (e.form == AttrForm::Pointer) {
            AppBuffer::Value<const void*>(v, reinterpret_cast<const void*>(value));
            AppBuffer::Length(strLen, sizeof(void*));
        } else {
            AppBuffer::Value<SQLULEN>(v, value);
            AppBuffer::Length(strLen, sizeof(SQLULEN));
        }
        return SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
