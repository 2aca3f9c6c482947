#pragma once
// One statement per ODBC statement handle; it creates the data engine.
#include <mutex>

#include "Kit/DSI/DSIStatement.h"
#include "tools/StopSignal.h"

namespace Simba {
namespace RurevEduve {

class ULConnection;

class ULStatement : public Simba::DSI::DSIStatement {
public:
    explicit ULStatement(ULConnection* connection);
    ~ULStatement() override;
    Simba::DSI::IDataEngine* CreateDataEngine() override;
    // Raises the current stop signal (any thread).
    void OnCancel() override;
    // Starts a new stop signal for the next statement sent.
    void ClearCancel() override;
    // The signal that the executor or catalog source made now watches (on
    // the thread that runs the statement's calls).
    ZelvarData::StopSignalPtr CurrentStopSignal();

private:
    std::mutex m_stopLock;
    ZelvarData::StopSignalPtr m_stop = ZelvarData::makeStopSignal();
};

}  // namespace RurevEduve
}  // namespace Simba
