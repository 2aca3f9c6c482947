// ZVResult: reads the metadata, describes the columns, runs the reader that
// fills the queue, moves row by row and reads each cell by its wire type.
#include "Zelvar/ZVResult.h"

#include <sqlext.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SqlTypeMetadata.h"
#include "Kit/Support/UnicodeConvert.h"
#include "tools/ZVException.h"
#include "tools/ZVUtils.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "tools/xMutex.h"
#include "Zelvar/ZVCurrentCatalog.h"
#include "Zelvar/ZVRowSetCheck.h"
#include "Zelvar/ZVWireTypes.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;
using ZelvarDataMessage::Respond;

namespace {
const char* kClass = "ZVResult";

// A status frame after the metadata that is not SUCCESS (a failure, or a
// server turning busy in the middle of the reply) ends the result in error.
bool IsFailureStatus(const Respond& m) { return m.type() == Respond::STATUS && m.status() != Respond::SUCCESS; }

ErrorException DriverError(DiagState state, const char* key, const std::string& param = std::string())
{
    std::vector<simba_wstring> params;
    if (!param.empty()) params.push_back(simba_wstring::FromUTF8(param));
    return ErrorException(state, DRIVER_ERROR, simba_wstring(key), params);
}
}  // namespace

ZVResult::ZVResult(ILogger* log, ZelvarData::ZelvarProtobufResultSet* stream, xEvent* firstResultEvent,
                   ZelvarData::StopSignalPtr stop)
    : m_log(log), m_stream(stream), m_stop(stop ? std::move(stop) : ZelvarData::makeStopSignal()), m_rowIndex(0),
      m_rowCount(0), m_needNext(true), m_isCloseCursor(*m_stop), m_receiveFailed(false), m_firstSignalled(false),
      m_endReached(false), m_readerStarted(false), m_rowsFetched(0), m_firstResultTime(0),
      m_timestampLevel(ZelvarData::VersionCheckResult::Unknown), m_firstResultEvent(firstResultEvent)
{
    UL_ENTRANCE(m_log, "ZVResult", "ZVResult");
    m_traceRows = m_log && m_log->GetLogLevel() >= LOG_TRACE;
    if (m_stream) {
        // A reply outside a connection has a budget of its own.
        if (!m_stream->getBudget()) m_stream->setBudget(std::make_shared<ZelvarData::ReplyBudget>(QueueByteBudget));
        // The reader waits for the budget only while the application has a
        // reply to read, queued or at hand: results of a connection never
        // wait on each other. The queue is made before the reader starts
        // and goes after it ended.
        m_stream->setBudgetWait([this] { return m_holding.load() || (m_queue && m_queue->Count() > 0); }, this);
        m_budget = m_stream->getBudget();
        m_budget->enroll(this);
    }
    try {
        readMetaData();
    } catch (...) {
        if (m_budget) m_budget->leave(this);
        throw;
    }
}

bool ZVResult::wantsReply()
{
    return !m_readingDone.load() && !m_isCloseCursor.load() && !(m_queueMade.load() && m_queue->Count() > 0);
}

ZVResult::~ZVResult()
{
    UL_ENTRANCE(m_log, "ZVResult", "~ZVResult");
    if (m_budget) m_budget->leave(this);
    if (!m_isCloseCursor.load()) {
        ULLogText(m_log, LOG_TRACE, kClass, "~ZVResult", "isCloseCursor is false");
        m_isCloseCursor = true;
    }
    try {
        StopReader();
    } catch (...) {
        // Destruction must not throw; the reader has been waited for above
        // unless the queue itself failed.
    }
    ULLogText(m_log, LOG_TRACE, kClass, "~ZVResult", "delete m_queue");

    const bool traced = GetTraceLevel() != 0, logged = m_log && m_log->GetLogLevel() >= LOG_INFO;
    const double duration = traced || logged ? currentTimeSeconds() - m_firstResultTime : 0;
    if (traced)
        TraceWrite(1, "Simba::RurevEduve::ZVResult::~ZVResult", __FILE__, __LINE__,
                   "Read results ended. Read results duration from first row: %f, number of rows: %llu", duration,
                   static_cast<unsigned long long>(m_rowsFetched));
    if (logged)
        m_log->LogInfo("Simba::RurevEduve", kClass, "~ZVResult",
                       "Read results ended. Read results duration from first row: %f, number of rows: %llu", duration,
                       static_cast<unsigned long long>(m_rowsFetched));
    m_current.reset();
    m_stream.reset();
    m_columns.Clear();
}

void ZVResult::StopReader()
{
    if (!m_readerStarted) return;
    m_first.reset();
    if (!m_endReached) {
        ULLogText(m_log, LOG_TRACE, kClass, "~ZVResult", "pop result");
        if (m_queue) {
            while (m_queue->Pop()) {}
        }
        m_endReached = true;
    }
    // The reader pushes its end marker and then returns: once it has
    // returned it no longer touches this object.
    ReaderPool::Wait(m_reader);
    m_readerStarted = false;
}

void ZVResult::ReaderThreadEntry(void* arg) { static_cast<ZVResult*>(arg)->readRowstoQueue(); }

void ZVResult::ReadFirstResult()
{
    if (m_readerStarted) return;
    m_readerStarted = true;
    // The calling thread reads up to the first result itself; a pool thread
    // reads the rest only when the reply goes on, through the queue.
    RespondPtr first;
    size_t bytes = 0;
    if (readOne(first, bytes) && m_stream && !m_stream->atEnd()) {
        // Under the connection's reply budget the queue is bounded by its
        // count only; a result without one keeps a budget of its own.
        m_queue.emplace(QueueCapacity);
        m_queue->Push(std::move(first), bytes);
        m_queueMade = true;
        try {
            m_reader = ReaderPool::Run(&ZVResult::ReaderThreadEntry, this);
            return;
        } catch (...) {
            endReader();
            throw;
        }
    }
    m_first = std::move(first);
    endReader();
}

RespondPtr ZVResult::GetNextRespond()
{
    bool last = false;
    return m_stream->getNextMsg(m_isCloseCursor, last);
}

void ZVResult::readRowstoQueue()
{
    while (readOneToQueue()) {}
    endReader();
}

bool ZVResult::readOne(RespondPtr& m, size_t& bytes)
{
    // Nothing more is read while the queue holds its byte budget, or while
    // the connection's replies hold theirs and this queue is not empty.
    if (!m_stream->waitForBudget(m_isCloseCursor)) return false;
    try {
        m = GetNextRespond();
    } catch (const std::exception& e) {
        if (!m_isCloseCursor.load()) {
            m_receiveError = getExceptionText(e);
            m_receiveFault = ZelvarData::replyFaultOf(e);
            m_receiveFailed = true;
        }
        return false;
    } catch (...) {
        if (!m_isCloseCursor.load()) m_receiveFailed = true;
        return false;
    }
    if (!m) return false;
    if (!m_firstSignalled.load()) {
        m_firstSignalled = true;
        if (m_firstResultEvent) m_firstResultEvent->Set();
    }
    // A charged message carries its parsed size.
    bytes = m.get_deleter().budget ? m.get_deleter().bytes : ZelvarData::respondParsedSize(*m);
    return true;
}

bool ZVResult::readOneToQueue()
{
    RespondPtr m;
    size_t bytes = 0;
    if (!readOne(m, bytes)) return false;
    m_queue->Push(std::move(m), bytes);
    return true;
}

void ZVResult::endReader()
{
    m_readingDone = true;
    if (m_isCloseCursor.load()) {
        ULLogText(m_log, LOG_INFO, kClass, "readRowstoQueue", "readRowstoQueue is terminated due to close cursor");
        // A reply stopped part-way is never read again: its connections
        // close now rather than when the result goes.
        m_stream.reset();
    }
    if (!m_firstSignalled.load()) {
        m_firstSignalled = true;
        if (m_firstResultEvent) m_firstResultEvent->Set();
    }
    ULLogText(m_log, LOG_INFO, kClass, "readRowstoQueue", "readRowstoQueue has ended");
    // The end marker goes last: once the destructor has taken it, nothing
    // here touches the result any more.
    if (m_queue) m_queue->Push(RespondPtr());
}

void ZVResult::readMetaData()
{
    UL_ENTRANCE(m_log, "ZVResult", "readMetaData");
    RespondPtr m;
    try {
        m = GetNextRespond();
    } catch (const std::exception& e) {
        if (m_isCloseCursor.load()) {
            ULLogText(m_log, LOG_INFO, kClass, "readMetaData", "get next message terminated due to Close Cursor on");
            return;
        }
        throw ReplyFailure(e);
    }
    if (m_isCloseCursor.load()) ULLogText(m_log, LOG_INFO, kClass, "readMetaData", "terminated due to Close Cursor on");
    if (!m) throw DriverError(DIAG_STMT_COMPLETION_UNKNOWN, "CantParseMetadata");
    if (m->type() == Respond::STATUS && (m->status() == Respond::FAILURE || m->has_error())) {
        const std::string& text = m->error().errormessage();
        ULLogText(m_log, LOG_ERROR, kClass, "readMetaData", text);
        ULLogText(m_log, LOG_ERROR, kClass, "readMetaData", "Throwing disconnect error code 08S01");
        throw ErrorException(simba_wstring("08S01"), DRIVER_ERROR, simba_wstring("ConnectionFailedOnWrongParam"),
                             std::vector<simba_wstring>{simba_wstring::FromUTF8(text)});
    }
    if (m->serialno() != 1) throw DriverError(DIAG_STMT_COMPLETION_UNKNOWN, "CantParseMetadata");
    const int count = m->metadata().columnmetadata_size();
    // Column numbers are 16-bit signed on the ODBC side.
    if (count > MaxColumns) {
        m.reset();  // such a reply is too large for the pool, which frees it and gives its pages back
        throw DriverError(DIAG_STMT_COMPLETION_UNKNOWN, "CantParseMetadata");
    }
    // The current catalog, read once for every column.
    const simba_wstring catalog = count > 0 ? GetCurrentCatalog() : simba_wstring();
    m_types.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ZelvarDataMessage::ColumnMetaData& copy = m->metadata().columnmetadata(i);
        m_columns.AddColumn(createDSIColMetadata(copy, catalog));
        // Each column's reader, picked once.
        m_types.push_back(&WireTypeOf(copy.type()));
    }
}

namespace {
// A result column: its type and its record in one object.
class WireColumn : public IColumn {
public:
    explicit WireColumn(simba_int16 sqlType) : m_type(sqlType) {}
    SqlTypeMetadata* GetMetadata() override { return &m_type; }
    const DSIColumnMetadata& GetColumnMetadata() const override { return m_record; }
    DSIColumnMetadata& Record() { return m_record; }

private:
    SqlTypeMetadata m_type;
    DSIColumnMetadata m_record;
};
}  // namespace

IColumn* ZVResult::createDSIColMetadata(const ZelvarDataMessage::ColumnMetaData& meta, const simba_wstring& catalog)
{
    UL_ENTRANCE(m_log, "ZVResult", "createDSIColMetadata");
    const int16_t sqlType = SqlTypeOfWireType(meta.type());
    if (sqlType == 0) throw DriverError(DIAG_STMT_COMPLETION_UNKNOWN, "CantFindMetadataType", meta.name());
    // The factory's refusal of a type it does not know.
    if (!SqlTypeMetadataFactory::IsSupportedType(sqlType))
        delete SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(sqlType);
    std::unique_ptr<WireColumn> column(new WireColumn(sqlType));
    DSIColumnMetadata* rec = &column->Record();
    // Straight into the record's texts (set, never null).
    const auto assign = [](simba_wstring& to, const std::string& from) {
        AssignUtf8ToUtf16(to.GetU16String(), from.data(), from.size());
    };
    assign(rec->m_label, meta.label());
    assign(rec->m_name, meta.name());
    assign(rec->m_tableName, meta.tablename());
    assign(rec->m_schemaName, meta.schemaname());
    rec->m_catalogName = catalog;
    rec->m_nullable = DSI_NULLABLE;
    rec->m_searchable = DSI_PRED_SEARCHABLE;
    rec->m_updatable = DSI_READWRITE_UNKNOWN;
    rec->m_autoUnique = false;
    rec->m_unnamed = false;
    const bool isText = sqlType == SQL_VARCHAR;
    const bool isTimestamp = sqlType == SQL_TIMESTAMP;
    rec->m_caseSensitive = isText || isTimestamp;
    rec->m_columnLength = isText ? 4096 : isTimestamp ? 100 : 0;
    if (isText) column->GetMetadata()->SetLength(4096);
    return column.release();
}

void ZVResult::DoCloseCursor()
{
    UL_ENTRANCE(m_log, "ZVResult", "DoCloseCursor");
    if (m_isCloseCursor.load()) return;
    ULLogText(m_log, LOG_TRACE, kClass, "DoCloseCursor", "isCloseCursor is false");
    m_isCloseCursor = true;
}

bool ZVResult::MoveToNextRow()
try {
    // Per row: the log level was read once at construction.
    if (m_traceRows || GetTraceLevel() != 0) UL_ENTRANCE(m_log, "ZVResult", "MoveToNextRow");
    if (m_receiveFailed.load()) throw ReplyFailure(m_receiveFault, m_receiveError);
    if (!m_badReply.empty()) throw DriverError(DIAG_GENERAL_ERROR, "RowSetMismatchesMetadata", m_badReply);
    if (m_isCloseCursor.load()) {
        ULLogText(m_log, LOG_INFO, kClass, "MoveToNextRow", "Terminated - reason: Is Close Cursor is on");
        return false;
    }
    if (m_endReached) return false;
    ReadFirstResult();
    if (m_needNext) {
        m_needNext = false;
        m_rowIndex = 0;
        m_rowCount = 0;
        m_current.reset();
        m_holding = false;
        if (!m_queue) {
            m_current = std::move(m_first);  // then the end
        } else if (!m_queue->Pop(m_current, m_isCloseCursor)) {
            // Stopped while waiting: the cursor is closed, the reader ends.
            m_needNext = true;
            ULLogText(m_log, LOG_INFO, kClass, "MoveToNextRow", "Terminated - reason: Is Close Cursor is on");
            return false;
        }
        m_holding = m_current != nullptr;
        if (m_receiveFailed.load()) {
            if (!m_current) m_endReached = true;
            throw ReplyFailure(m_receiveFault, m_receiveError);
        }
        if (!m_current) {
            m_endReached = true;
            return false;
        }
        if (m_rowsFetched == 0) {
            ULLogText(m_log, LOG_INFO, kClass, "MoveToNextRow", "First result arrived");
            m_firstResultTime = currentTimeSeconds();
        }
        m_rowCount = m_current->rows().size();
        if (!IsFailureStatus(*m_current)) {
            std::string reason;
            if (!CheckRowSet(m_current->rows(), m_types, reason)) {
                m_badReply = reason;
                m_rowCount = 0;
                throw DriverError(DIAG_GENERAL_ERROR, "RowSetMismatchesMetadata", reason);
            }
        }
    } else {
        ++m_rowIndex;
    }
    if (IsFailureStatus(*m_current)) {
        const std::string text = m_current->has_error() ? m_current->error().errormessage() : "General error";
        m_rowCount = 0;
        // A server that turned busy stopped the statement: it may be run again.
        if (m_current->status() == Respond::SERVER_BUSY)
            throw ErrorException(DIAG_SERIALIZATION_FAILURE, DRIVER_ERROR, simba_wstring("ServerBusyMidReply"),
                                 std::vector<simba_wstring>{simba_wstring::FromUTF8(text)});
        // The server's own error part-way through: a general error of the
        // statement (IM001 belongs to the Driver Manager).
        throw ErrorException(DIAG_GENERAL_ERROR, DRIVER_ERROR, simba_wstring("ResultsFailedOnError"),
                             std::vector<simba_wstring>{simba_wstring::FromUTF8(text)});
    }
    if (m_rowCount == 0) {
        m_rowIndex = 0;
        return false;
    }
    if (m_rowIndex >= m_rowCount) return false;  // not reached: need-next is set at the last row
    if (m_rowIndex == m_rowCount - 1) m_needNext = true;
    ++m_rowsFetched;
    return true;
} catch (...) {
    RethrowToKit();
}

void ZVResult::NoCurrentColumn(simba_uint16 column) const
{
    if (m_rowIndex < 0 || m_rowIndex >= m_rowCount) throw DriverError(DIAG_INVALID_CURSOR_STATE, "NoCurrentRow");
    throw DriverError(DIAG_INVALID_DESC_INDEX, "ColumnIndexOutOfRange", std::to_string(column + 1));
}

void ZVResult::ReadCell(simba_uint16 column, DSICell& out) const
{
    const ZelvarDataMessage::Column& c = CurrentColumn(column);
    out.isNull = c.isnull(m_rowIndex);
    if (out.isNull) return;
    out.isUnsigned = false;
    m_types[column]->read(c, m_rowIndex, m_timestampLevel, out);
}

bool ZVResult::RetrieveData(simba_uint16 column, SqlData* data, simba_signed_native offset, simba_signed_native maxSize)
try {
    if (m_traceRows || GetTraceLevel() != 0) UL_ENTRANCE(m_log, "ZVResult", "RetrieveData");
    DSICell cell;
    ReadCell(column, cell);
    if (cell.isNull) {
        data->SetNull(true);
        return false;
    }
    return AssignCell(cell, m_types[column]->sqlType, data, offset, maxSize);
} catch (...) {
    RethrowToKit();
}

void ZVResult::ReadCells(DSICell* first, size_t count, size_t stride)
try {
    if (m_traceRows || GetTraceLevel() != 0) UL_ENTRANCE(m_log, "ZVResult", "ReadCells");
    if (m_rowIndex < 0 || m_rowIndex >= m_rowCount) NoCurrentColumn(count ? first->column : 0);
    const int r = m_rowIndex;
    // Held in locals: the cells written could alias the members.
    const ZelvarDataMessage::Column* const* const columns = m_current->rows().column().data();
    const ZVWireType* const* const types = m_types.data();
    const size_t ntypes = m_types.size();
    const ZelvarData::VersionCheckResult level = m_timestampLevel;
    char* at = reinterpret_cast<char*>(first);
    for (size_t k = 0; k < count; ++k, at += stride) {
        DSICell& out = *reinterpret_cast<DSICell*>(at);
        const simba_uint16 column = out.column;
        if (column >= ntypes) NoCurrentColumn(column);
        const ZelvarDataMessage::Column& c = *columns[column];
        out.isNull = c.isnull(r);
        if (out.isNull) continue;
        out.isUnsigned = false;
        types[column]->read(c, r, level, out);
    }
} catch (...) {
    RethrowToKit();
}

bool ZVResult::ReadInteger(simba_uint16 column, DSICell& cell, int64_t& out) const
{
    const ZVCellKind kind = TypeOf(column).kind;
    // A timestamp is no integer: it is not decoded.
    if (kind != ZVCellKind::Integer && kind != ZVCellKind::Real && kind != ZVCellKind::Text) {
        cell.isNull = CellIsNull(column);
        return false;
    }
    ReadCell(column, cell);
    if (cell.isNull) return false;
    switch (kind) {
    case ZVCellKind::Integer: out = cell.i; return true;
    case ZVCellKind::Real:
        if (!std::isfinite(cell.d) || cell.d < -9.2e18 || cell.d > 9.2e18) return false;
        out = static_cast<int64_t>(cell.d);
        return true;
    default: {
        const std::string s(cell.s, cell.n);
        if (s.empty()) return false;
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(s.c_str(), &end, 10);
        if (errno != 0 || end == s.c_str() || *end != '\0') return false;
        out = v;
        return true;
    }
    }
}

int32_t ZVResult::RetrieveDataAsInteger(simba_uint16 column)
{
    DSICell cell;
    int64_t v = 0;
    if (!ReadInteger(column, cell, v)) return 0;
    return static_cast<int32_t>(v);
}

void ZVResult::RetrieveDataSMALLINT(simba_uint16 column, SqlData* data)
{
    if (CellIsNull(column))
        data->SetNull(true);
    else
        data->SetInt16(static_cast<simba_int16>(CheckedInteger(column, SQL_SMALLINT)));
}

bool ZVResult::RetrieveDataWCHAR(simba_uint16 column, SqlData* data, simba_signed_native offset,
                                 simba_signed_native maxSize)
{
    DSICell cell;
    int64_t v = 0;
    // The server's UTF-8 goes into the buffer as it is, or converted once
    // when the buffer holds wide text.
    if (TypeOf(column).kind == ZVCellKind::Text) {
        ReadCell(column, cell);
        if (cell.isNull) {
            data->SetNull(true);
            return false;
        }
        return DSITypeUtilities::OutputString(cell.s, cell.n, data, offset, maxSize);
    }
    if (!ReadInteger(column, cell, v)) {
        data->SetNull(true);
        return false;
    }
    return DSITypeUtilities::OutputWString(simba_wstring::IntToString(v), data, offset, maxSize);
}

int64_t ZVResult::CheckedInteger(simba_uint16 column, simba_int16 target) const
{
    // A cell that is no number, or does not fit the catalog column, fails
    // rather than reading as NULL or wrapping.
    DSICell cell;
    int64_t v = 0;
    const bool number = ReadInteger(column, cell, v);
    const int64_t limit = target == SQL_TINYINT    ? INT8_MAX
                          : target == SQL_SMALLINT ? INT16_MAX
                          : target == SQL_INTEGER  ? INT32_MAX
                                                   : INT64_MAX;
    if (number && v <= limit && v >= -limit - 1) return v;
    const ZVCellKind kind = m_types[column]->kind;
    const bool numeric = kind == ZVCellKind::Integer || kind == ZVCellKind::Real;
    std::string text;
    if (number) {
        text = std::to_string(v);
    } else if (kind == ZVCellKind::Real) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", cell.d);
        text = buf;
    } else if (kind == ZVCellKind::Text) {
        text.assign(cell.s, cell.n);
    }
    const IColumn* col = m_columns.GetColumn(column);
    std::vector<simba_wstring> params{col ? col->GetName() : simba_wstring(), simba_wstring::FromUTF8(text)};
    if (!number && !numeric)
        throw ErrorException(DIAG_INVALID_CHAR_VAL_FOR_CAST, DRIVER_ERROR, simba_wstring("CatalogValueNotNumber"),
                             params);
    throw ErrorException(DIAG_NUMERIC_OUT_OF_RANGE, DRIVER_ERROR, simba_wstring("CatalogValueOutOfRange"), params);
}

bool ZVResult::RetrieveConverted(simba_uint16 column, SqlData* data, simba_signed_native offset,
                                 simba_signed_native maxSize)
{
    if (CellIsNull(column)) {
        data->SetNull(true);
        return false;
    }
    const simba_int16 target = data->GetSqlType();
    if (DSITypeUtilities::IsIntegerType(target)) {
        const int64_t v = CheckedInteger(column, target);
        switch (target) {
        case SQL_TINYINT: data->SetInt8(static_cast<simba_int8>(v)); break;
        case SQL_SMALLINT: data->SetInt16(static_cast<simba_int16>(v)); break;
        case SQL_INTEGER: data->SetInt32(static_cast<simba_int32>(v)); break;
        default: data->SetInt64(v); break;
        }
        return false;
    }
    if (DSITypeUtilities::IsCharacterType(target) || DSITypeUtilities::IsWideCharacterType(target))
        return RetrieveDataWCHAR(column, data, offset, maxSize);
    if (target == m_types[column]->sqlType) return RetrieveData(column, data, offset, maxSize);
    throw DriverError(DIAG_STMT_COMPLETION_UNKNOWN, "SQLtypeIsntSupport");
}

}  // namespace RurevEduve
}  // namespace Simba
