// The process-wide driver and CreateDriver.
//
// CreateDriver is defined by the data store (the driver core); the ODBC layer
// calls it once per process, on the first handle allocation, through
// GetOrCreateDriverSingleton(CreateDriver). The setup calls CreateDriver and
// SetDriverSingleton itself.
#pragma once

#include "Kit/DSI/IDriver.h"
#include "Kit/Support/Types.h"

// Returns a new driver (null when it cannot be made) and writes the library's
// module handle into out_moduleHandle.
Simba::DSI::IDriver* CreateDriver(Simba::Support::simba_handle& out_moduleHandle);

namespace Simba {
namespace DSI {

typedef IDriver* (*DriverFactory)(simba_handle& out_moduleHandle);

// Installs the process-wide driver with its module handle; the kit owns it.
// A driver replaced by a later call is kept alive (objects it made may still
// be in use) and destroyed by DestroyDriverSingleton.
void SetDriverSingleton(IDriver* in_driver, simba_handle in_moduleHandle);
// The process-wide driver; null until one is installed.
IDriver* GetDriverSingleton();
simba_handle GetDriverModuleHandle();
// The installed driver, or one made with in_factory and installed (once per
// process, thread-safe). Null when the factory fails (it is then tried again
// on the next call). Exceptions of the factory pass through.
IDriver* GetOrCreateDriverSingleton(DriverFactory in_factory);
// Destroys the installed driver and every replaced one.
void DestroyDriverSingleton();

}  // namespace DSI
}  // namespace Simba
