#pragma once
// The result set over one server reply: reads the column metadata at
// construction; the executing thread reads up to the first result, then a
// reader thread keeps a bounded queue of responses filled while the
// application fetches rows.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kit/DSI/DSISimpleResultSet.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/SqlData.h"
#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "Zelvar/ReaderPool.h"
#include "Zelvar/RespondQueue.h"
#include "Zelvar/ZVWireTypes.h"
#include "tools/StopSignal.h"
#include "tools/VersionCheckResult.h"
#include "tools/ZelvarProtobufResultSet.h"

class xEvent;
namespace ZelvarData {
class ZelvarProtobufResultSet;
}

namespace Simba {
namespace RurevEduve {

class ZVResult : public Simba::DSI::DSISimpleResultSet, private ZelvarData::BudgetReader {
public:
    static constexpr int32_t QueueCapacity = 100;
    // Parsed bytes a reply outside a connection's budget may hold.
    static constexpr size_t QueueByteBudget = 256u * 1024u * 1024u;
    // Replies describing more columns are refused.
    static const int32_t MaxColumns = 32767;

    // Takes ownership of the reply stream. firstResultEvent (not owned, may be
    // null) is signalled once the first response after the metadata arrived,
    // or the reply ended without one. stop is the statement's stop signal
    // (null: the result makes its own); closing the cursor raises it, and a
    // raised stop closes the cursor and ends every wait on the reply.
    ZVResult(Simba::Support::ILogger* log, ZelvarData::ZelvarProtobufResultSet* stream, xEvent* firstResultEvent,
             ZelvarData::StopSignalPtr stop = nullptr);
    ~ZVResult() override;

    bool RetrieveData(Simba::Support::simba_uint16 column, Simba::Support::SqlData* data,
                      Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize) override;
    // Every cell is a plain value: the fetch loop reads them without a SqlData.
    bool HasCellReads() const override { return true; }
    void ReadCells(Simba::DSI::DSICell* first, size_t count, size_t stride) override;
    bool HasRowCount() override { return false; }
    Simba::Support::simba_int64 GetRowCount() override { return -1; }
    Simba::DSI::IColumns* GetSelectColumns() override { return &m_columns; }

    void SetTimestampLevel(ZelvarData::VersionCheckResult level) { m_timestampLevel = level; }

    // Catalog helpers. Each reads the cell with the column's reader.
    // The value as a 32-bit integer (0 for a NULL or non-numeric cell).
    int32_t RetrieveDataAsInteger(Simba::Support::simba_uint16 column);
    // NULL, or the value as a 16-bit integer; one that is no number or out of
    // the range raises, as RetrieveConverted.
    void RetrieveDataSMALLINT(Simba::Support::simba_uint16 column, Simba::Support::SqlData* data);
    // NULL, or the text in the buffer's form: UTF-8, or UTF-16 for a wide buffer.
    bool RetrieveDataWCHAR(Simba::Support::simba_uint16 column, Simba::Support::SqlData* data,
                           Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize);
    // NULL, or the value converted to the SQL type of the buffer.
    bool RetrieveConverted(Simba::Support::simba_uint16 column, Simba::Support::SqlData* data,
                           Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize);

    // Raises the close flag only (safe from another thread, unlike the
    // kit's CloseCursor, which also resets the row state).
    void RequestClose() { DoCloseCursor(); }
    // Reads the reply up to its first result on the calling thread, unless
    // reading has begun; a reader thread takes the rest of a longer reply.
    void ReadFirstResult();
    // True once the cursor was closed or the end of the reply was fetched.
    bool IsFinished() const { return m_isCloseCursor.load() || m_endReached; }
    // True once the first result (or the end of the reply) has come.
    bool FirstResultSignalled() const { return m_firstSignalled.load(); }

protected:
    void DoCloseCursor() override;
    bool MoveToNextRow() override;

private:
    // For the other results of the budget: no reply queued while the reply
    // is still read (from any thread).
    bool wantsReply() override;
    static void ReaderThreadEntry(void* arg);
    void readRowstoQueue();
    // Reads the next response into m (bytes: its parsed size); false once
    // the reply ended, failed or was stopped.
    bool readOne(RespondPtr& m, size_t& bytes);
    // Queues the next response; false once the reply ended, failed or was stopped.
    bool readOneToQueue();
    // Pushes the end marker after the last response.
    void endReader();
    void readMetaData();
    Simba::DSI::IColumn* createDSIColMetadata(const ZelvarDataMessage::ColumnMetaData& meta,
                                              const Simba::Support::simba_wstring& catalog);
    RespondPtr GetNextRespond();
    void StopReader();

    // The current row's column, after the checks every retrieval makes. A
    // row set with rows is current only once it was checked against the
    // metadata: it holds a value for every described column.
    const ZelvarDataMessage::Column& CurrentColumn(Simba::Support::simba_uint16 column) const
    {
        if (m_rowIndex < 0 || m_rowIndex >= m_rowCount || column >= m_types.size()) NoCurrentColumn(column);
        return m_current->rows().column(column);
    }
    [[noreturn]] void NoCurrentColumn(Simba::Support::simba_uint16 column) const;
    // The wire type of a column of the current row (after the same checks).
    const ZVWireType& TypeOf(Simba::Support::simba_uint16 column) const
    {
        (void)CurrentColumn(column);
        return *m_types[column];
    }
    bool CellIsNull(Simba::Support::simba_uint16 column) const { return CurrentColumn(column).isnull(m_rowIndex); }
    // The current row's cell of a column, read by the column's reader.
    void ReadCell(Simba::Support::simba_uint16 column, Simba::DSI::DSICell& out) const;
    // The cell read as an integer; false for NULL (cell.isNull) or a cell that is none.
    bool ReadInteger(Simba::Support::simba_uint16 column, Simba::DSI::DSICell& cell, int64_t& out) const;
    // The cell of a non-NULL integer catalog column of the SQL type target; a
    // cell that is no number or out of the type's range raises.
    int64_t CheckedInteger(Simba::Support::simba_uint16 column, Simba::Support::simba_int16 target) const;

    Simba::Support::ILogger* m_log;
    Simba::DSI::DSIResultSetColumns m_columns;
    ZVWireTypeList m_types;  // each column's wire type and reader
    std::unique_ptr<ZelvarData::ZelvarProtobufResultSet> m_stream;
    // Made only when a reader thread takes the reply on. A reply read in full
    // by the thread that executes holds its one response in m_first instead:
    // no other thread reads or writes it.
    std::optional<RespondQueue> m_queue;
    std::atomic<bool> m_queueMade{false};  // m_queue is there (read by other threads)
    RespondPtr m_first;
    ZelvarData::StopSignalPtr m_stop;
    RespondPtr m_current;
    int32_t m_rowIndex;
    int32_t m_rowCount;  // size of the current row set
    bool m_needNext;
    std::atomic<bool>& m_isCloseCursor;  // the stop signal
    std::atomic<bool> m_receiveFailed;
    std::atomic<bool> m_firstSignalled;
    std::atomic<bool> m_readingDone{false};  // the reader pushed, or is about to push, its end marker
    bool m_endReached;
    bool m_readerStarted;
    ReaderPool::JobPtr m_reader;
    std::string m_badReply;      // why the reply cannot be read further (fetching thread)
    std::string m_receiveError;  // why the reader's receive failed (reader thread)
    ZelvarData::ReplyFault m_receiveFault = ZelvarData::ReplyFault::Other;  // what that failure says
    std::atomic<bool> m_holding{false};  // the fetching thread holds a current response
    Simba::Support::simba_uint64 m_rowsFetched;
    double m_firstResultTime;
    ZelvarData::VersionCheckResult m_timestampLevel;
    bool m_traceRows = false;  // the log takes per-row trace lines
    xEvent* m_firstResultEvent;
    ZelvarData::ReplyBudgetPtr m_budget;  // enrolled in from construction until destruction begins
};

}  // namespace RurevEduve
}  // namespace Simba
