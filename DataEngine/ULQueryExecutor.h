#pragma once
// One prepared or directly executed statement. The constructor sends the
// statement and builds its result; Execute waits for the first rows.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Kit/DSI/IDataEngine.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/QueryResults.h"
#include "Kit/Support/ILogger.h"
#include "tools/StopSignal.h"
#include "tools/xMutex.h"

namespace Simba {
namespace RurevEduve {

class ZVServerLink;
class ZVResult;

class ULQueryExecutor : public Simba::DSI::IQueryExecutor {
public:
    // stop: the statement's stop signal for this send (null: the executor
    // makes its own); every wait of the statement watches it. onSend (if
    // any) is told before each send whether the statement may change data.
    ULQueryExecutor(Simba::Support::ILogger* log, ZVServerLink* connection, std::string sql,
                    ZelvarData::StopSignalPtr stop = nullptr, Simba::DSI::SendNotice onSend = nullptr);
    ~ULQueryExecutor() override;

    void CancelExecute() override;
    void ClearCancel() override;
    void PopulateParameters(Simba::DSI::IParameterManager* manager) override;
    void PushParamData(Simba::Support::simba_uint16 index, const void* data,
                       Simba::Support::simba_signed_native length) override;
    void FinalizePushedParamData() override;
    void Execute() override;
    Simba::DSI::QueryResults* GetResults() override { return m_results.get(); }
    Simba::Support::simba_uint16 GetNumParams() override { return 0; }

    // The text that goes to the server for a statement as the application
    // wrote it: rewritten into the server's dialect, or as written; with
    // whether running it may change data, from the same parse.
    std::string StatementToSend(std::string&& sql, bool& mayChangeData) const;

private:
    // Sends the statement and builds its result in a new results container.
    std::unique_ptr<Simba::DSI::QueryResults> Send();
    // The result: without m_resultsLock on the executing thread only.
    ZVResult* CurrentResult() const;

    Simba::Support::ILogger* m_log;
    ZVServerLink* m_connection;
    std::string m_sql;  // the text that is sent
    bool m_mayChangeData = true;
    Simba::DSI::SendNotice m_onSend;
    std::unique_ptr<Simba::DSI::QueryResults> m_results;
    xEvent m_firstResultEvent;
    ZelvarData::StopSignalPtr m_stop;  // guarded by m_resultsLock when replaced
    std::atomic<bool> m_cancelled;
    bool m_awaitingExecute = false;    // sent by the constructor, not yet executed
    mutable std::mutex m_resultsLock;  // m_results against CancelExecute on another thread
};

}  // namespace RurevEduve
}  // namespace Simba
