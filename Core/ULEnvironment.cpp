#include "Core/ULEnvironment.h"

#include "Core/ULConnection.h"
#include "Core/ULKitError.h"
#include "Core/ULLog.h"
#include "Kit/DSI/IDriver.h"

namespace Simba {
namespace RurevEduve {

ULEnvironment::ULEnvironment(Simba::DSI::IDriver* driver) : Simba::DSI::DSIEnvironment(driver)
{
    UL_ENTRANCE(driver->GetDriverLog(), "ULEnvironment", "ULEnvironment");
}

ULEnvironment::~ULEnvironment() = default;

Simba::DSI::IConnection* ULEnvironment::CreateConnection()
try {
    UL_ENTRANCE(GetLog(), "ULEnvironment", "CreateConnection");
    return new ULConnection(this);
} catch (...) {
    RethrowToKit();
}

}  // namespace RurevEduve
}  // namespace Simba
