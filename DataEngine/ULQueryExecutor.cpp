// ULQueryExecutor: rewrites the statement (or keeps it as written), sends it,
// builds its result, waits for the first rows, and cancels.
#include "DataEngine/ULQueryExecutor.h"

#include "DataEngine/ULStatementRewrite.h"
#include "DataEngine/ULStatementText.h"
#include "tools/ZelvarLog.h"
#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"
#include "Zelvar/ZVResult.h"
#include "Zelvar/ZVServerLink.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;

namespace {
const char* kClass = "ULQueryExecutor";
}

std::string ULQueryExecutor::StatementToSend(std::string&& sql, bool& mayChangeData) const
{
    return RewriteStatement(m_log, *m_connection->GetParserLimits(), std::move(sql), mayChangeData);
}

ULQueryExecutor::ULQueryExecutor(ILogger* log, ZVServerLink* connection, std::string sql,
                                 ZelvarData::StopSignalPtr stop, Simba::DSI::SendNotice onSend)
    : m_log(log), m_connection(connection), m_onSend(std::move(onSend)),
      m_stop(stop ? std::move(stop) : ZelvarData::makeStopSignal()), m_cancelled(false)
{
    UL_ENTRANCE(m_log, "ULQueryExecutor", "ULQueryExecutor");
    // The statement as the application wrote it, passed as plain text so
    // that a "%" in it stays as it is.
    // Logs hold the statement's first bytes and its length.
    if (GetTraceLevel() != 0)
        TraceWrite(1, "Simba::RurevEduve::ULQueryExecutor::ULQueryExecutor", __FILE__, __LINE__, "%.*s (%zu bytes)",
                   ZelvarLog::statementLogLength(sql), sql.data(), sql.size());
    if (m_log && m_log->GetLogLevel() >= LOG_INFO) {
        const std::string shown = sql.substr(0, static_cast<size_t>(ZelvarLog::statementLogLength(sql))) + " (" +
                                  std::to_string(sql.size()) + " bytes)";
        m_log->LogText(LOG_INFO, "Simba::RurevEduve", kClass, "SQL Command", shown.c_str());
    }
    // A statement sent as written is taken over, not copied; the connection
    // sends the text up to a NUL.
    m_sql = StatementToSend(std::move(sql), m_mayChangeData);
    m_results = Send();
    m_awaitingExecute = true;
}

ULQueryExecutor::~ULQueryExecutor()
{
    UL_ENTRANCE(m_log, "ULQueryExecutor", "~ULQueryExecutor");
    // The result's reader signals the event: it goes only after the result.
    m_results.reset();
}

std::unique_ptr<Simba::DSI::QueryResults> ULQueryExecutor::Send()
{
    std::unique_ptr<Simba::DSI::QueryResults> results(new Simba::DSI::QueryResults());
    std::unique_ptr<ZelvarData::ZelvarProtobufResultSet> stream(new ZelvarData::ZelvarProtobufResultSet());
    // Only this thread replaces the signal (in Execute, under the lock).
    const ZelvarData::StopSignalPtr& stop = m_stop;
    // Told before it goes: a statement that fails at the server may have
    // changed data all the same.
    if (m_onSend) m_onSend(m_mayChangeData);
    if (!m_connection->SendQuery(m_sql, stream.get(), stop.get())) {
        if (stop->load()) throw ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled"));
        throw ErrorException(DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN, DRIVER_ERROR,
                             simba_wstring("ConnectionFailedOnSend"));
    }
    ZVResult* result = new ZVResult(m_log, stream.release(), &m_firstResultEvent, stop);
    results->AddResult(result);
    result->SetTimestampLevel(m_connection->GetTimestampLevel());
    return results;
}

ZVResult* ULQueryExecutor::CurrentResult() const
{
    // Only the executing thread replaces m_results (the constructor and
    // Execute, under the lock); it calls this without the lock, another
    // thread (CancelExecute) under it.
    if (!m_results || m_results->GetResultCount() == 0) return nullptr;
    return static_cast<ZVResult*>(m_results->GetResult(0));
}

void ULQueryExecutor::CancelExecute()
try {
    UL_ENTRANCE(m_log, "ULQueryExecutor", "CancelExecute");
    m_cancelled = true;
    {
        // Raising the signal stops a send under way as well as the result.
        std::lock_guard<std::mutex> lock(m_resultsLock);
        m_stop->store(true);
        if (ZVResult* current = CurrentResult()) current->RequestClose();
    }
    m_firstResultEvent.Set();
} catch (...) {
    RethrowToKit();
}

void ULQueryExecutor::ClearCancel()
{
    UL_ENTRANCE(m_log, "ULQueryExecutor", "ClearCancel");
    m_cancelled = false;
}

void ULQueryExecutor::PopulateParameters(Simba::DSI::IParameterManager*)
{
    UL_ENTRANCE(m_log, "ULQueryExecutor", "PopulateParameters");
}

void ULQueryExecutor::PushParamData(simba_uint16, const void*, simba_signed_native)
{
    UL_ENTRANCE(m_log, "ULQueryExecutor", "PushParamData");
}

void ULQueryExecutor::FinalizePushedParamData() { UL_ENTRANCE(m_log, "ULQueryExecutor", "FinalizePushedParamData"); }

void ULQueryExecutor::Execute()
try {
    UL_ENTRANCE(m_log, "ULQueryExecutor", "Execute");
    ZVResult* result = CurrentResult();
    const bool sentForThisExecute = m_awaitingExecute;
    m_awaitingExecute = false;
    if (!sentForThisExecute && (result == nullptr || result->IsFinished()) && !m_cancelled.load()) {
        // Executed again after its rows were read or its cursor was closed:
        // the statement runs anew, under a stop signal of its own. A
        // cancelled execution never sends the statement again.
        std::unique_ptr<Simba::DSI::QueryResults> old;
        {
            std::lock_guard<std::mutex> lock(m_resultsLock);
            old = std::move(m_results);
        }
        old.reset();  // stops and waits for the old reader
        m_firstResultEvent.Reset();
        {
            std::lock_guard<std::mutex> lock(m_resultsLock);
            m_stop = ZelvarData::makeStopSignal();
        }
        std::unique_ptr<Simba::DSI::QueryResults> fresh = Send();
        std::lock_guard<std::mutex> lock(m_resultsLock);
        m_results = std::move(fresh);
    }
    // Only this thread replaces the signal (above, under the lock).
    const ZelvarData::StopSignal* stop = m_stop.get();
    if (m_results) m_results->Reset();
    // A short reply is read here in full, without a reader thread.
    ZVResult* current = sentForThisExecute ? result : CurrentResult();
    if (current) current->ReadFirstResult();
    // The reader or a cancel signals the event; a stop raised elsewhere
    // (SQLCancel on the statement, the query time-out) is seen within 100 ms.
    // A first result read here has signalled it already.
    if (current == nullptr || !current->FirstResultSignalled()) {
        while (!m_firstResultEvent.Wait(100))
            if (stop->load()) break;
    }
    const bool cancelled = m_cancelled.load() || stop->load();
    ULLogText(m_log, LOG_INFO, kClass, "Execute",
              cancelled ? "Query has been canceled" : "finished waiting until first result arrived");
    if (cancelled) throw ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled"));
} catch (...) {
    RethrowToKit();
}

}  // namespace RurevEduve
}  // namespace Simba
