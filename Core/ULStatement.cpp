// ULStatement: creates its data engine and passes the kit's cancel on to the
// stop signal of the statement's current request.
#include "Core/ULStatement.h"

#include "Core/ULConnection.h"
#include "DataEngine/ULDataEngine.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"

namespace Simba {
namespace RurevEduve {

ULStatement::ULStatement(ULConnection* connection) : Simba::DSI::DSIStatement(connection, true) {}

ULStatement::~ULStatement() { UL_ENTRANCE(GetLog(), "ULStatement", "~ULStatement"); }

Simba::DSI::IDataEngine* ULStatement::CreateDataEngine()
try {
    UL_ENTRANCE(GetLog(), "ULStatement", "CreateDataEngine");
    ULConnection* connection = static_cast<ULConnection*>(GetParentConnection());
    return new ULDataEngine(this, connection, [this] { return CurrentStopSignal(); });
} catch (...) {
    RethrowToKit();
}

void ULStatement::OnCancel()
{
    UL_ENTRANCE(GetLog(), "ULStatement", "OnCancel");
    std::lock_guard<std::mutex> lock(m_stopLock);
    m_stop->store(true);
}

void ULStatement::ClearCancel()
{
    UL_ENTRANCE(GetLog(), "ULStatement", "ClearCancel");
    std::lock_guard<std::mutex> lock(m_stopLock);
    // A signal no one else holds (the last statement's result has gone) is
    // lowered and serves again: no one can see it raised or lowered.
    if (m_stop && m_stop.use_count() == 1) {
        m_stop->store(false);
        return;
    }
    m_stop = ZelvarData::makeStopSignal();
}

ZelvarData::StopSignalPtr ULStatement::CurrentStopSignal()
{
    // Read without the lock: m_stop is replaced only by ClearCancel, on the
    // thread that runs the statement's calls (one at a time, under the
    // handle's lock), and this is called there too. OnCancel on another
    // thread only reads it, under the lock that orders it against ClearCancel.
    return m_stop;
}

}  // namespace RurevEduve
}  // namespace Simba
