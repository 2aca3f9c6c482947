// DSIDriver: the kit's base of the driver object. It holds the driver
// properties (with defaults for every DSIDriverPropertyKey), the message
// source (the kit's own messages are always there) and a default driver log.
// A subclass implements CreateEnvironment.
#pragma once

#include <memory>

#include "Kit/DSI/DSIMessageSource.h"
#include "Kit/DSI/DSIPropertyMap.h"
#include "Kit/DSI/IDriver.h"
#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/FileLogger.h"

namespace Simba {
namespace DSI {

class DSIDriver : public IDriver {
public:
    DSIDriver();
    ~DSIDriver() override;
    DSIDriver(const DSIDriver&) = delete;
    DSIDriver& operator=(const DSIDriver&) = delete;

    IEnvironment* CreateEnvironment() override = 0;
    // The kit's default driver log, "ZelvarODBC_kit.log", created on first use.
    ILogger* GetDriverLog() override;
    AttributeData* GetProperty(simba_int32 in_key) const override;
    bool IsPropertySet(simba_int32 in_key) const override;
    void SetProperty(simba_int32 in_key, AttributeData* in_value) override;
    DSIMessageSource* GetMessageSource() override { return m_msgSrc.get(); }
    simba_handle GetModuleHandle() const override;

protected:
    std::unique_ptr<DSIMessageSource> m_msgSrc;
    DSIPropertyMap m_driverProperties;

private:
    Simba::Support::CriticalSection m_kitLogLock;
    std::unique_ptr<Simba::Support::FileLogger> m_kitLog;
};

}  // namespace DSI
}  // namespace Simba
