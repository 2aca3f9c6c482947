// ULEnvironment: creates the connections of one environment handle.
#include "Core/ULEnvironment.h"

#include "Core/ULConnection.h"
#include "Kit/DSI/IDriver.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"

namespace Simba {
namespace RurevEduve {

// The entry is logged through the log of the driver passed in.
ULEnvironment::ULEnvironment(Simba::DSI::IDriver* driver) : Simba::DSI::DSIEnvironment(driver)
{
    UL_ENTRANCE(driver->GetDriverLog(), "ULEnvironment", "ULEnvironment");
}

ULEnvironment::~ULEnvironment() = default;

// Any exception, including one from the ULConnection constructor, goes through RethrowToKit. The
// connection gets this environment as its parent.
Simba::DSI::IConnection* ULEnvironment::CreateConnection()
try {
    UL_ENTRANCE(GetLog(), "ULEnvironment", "CreateConnection");
    return new ULConnection(this);
} catch (...) {
    RethrowToKit();
}

}  // namespace RurevEduve
}  // namespace Simba
