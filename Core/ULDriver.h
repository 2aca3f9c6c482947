#pragma once
// The driver object (one per process) and CreateDriver.
#include <memory>

#include "Kit/DSI/DSIDriver.h"
#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/FileLogger.h"

namespace Simba {
namespace RurevEduve {

class ULDriver : public Simba::DSI::DSIDriver {
public:
    ULDriver();
    ~ULDriver() override;

    Simba::DSI::IEnvironment* CreateEnvironment() override;
    // The driver log "ZelvarODBC_driver.log", created on the first call.
    Simba::Support::ILogger* GetDriverLog() override;

private:
    void SetDriverProperties();

    std::unique_ptr<Simba::Support::FileLogger> m_driverLog;
    Simba::Support::CriticalSection m_logLock;
};

// The module handle of the library holding the driver.
Simba::Support::simba_handle ULModuleHandle();

}  // namespace RurevEduve
}  // namespace Simba
