// DSIEnvironment: the kit's base of an environment. A subclass implements
// CreateConnection.
#pragma once

#include <atomic>

#include "Kit/DSI/DSIPropertyMap.h"
#include "Kit/DSI/IEnvironment.h"

namespace Simba {
namespace DSI {

class DSIEnvironment : public IEnvironment {
public:
    // Keeps the driver pointer in m_driver; GetParentDriver hands it back.
    explicit DSIEnvironment(IDriver* in_driver);
    ~DSIEnvironment() override;
    // Copying is deleted, so each environment is a single object that is passed by pointer or
    // reference.
    DSIEnvironment(const DSIEnvironment&) = delete;
    DSIEnvironment& operator=(const DSIEnvironment&) = delete;

    IConnection* CreateConnection() override = 0;
    ILogger* GetLog() override;
    IDriver* GetParentDriver() const override { return m_driver; }
    DSIMessageSource* GetMessageSource() override;
    AttributeData* GetProperty(simba_int32 in_key) const override;
    void SetProperty(simba_int32 in_key, AttributeData* in_value) override;
    simba_int32 GetODBCVersion() const override { return m_odbcVersion.load(); }
    void SetODBCVersion(simba_int32 in_version) override { m_odbcVersion.store(in_version); }

protected:
    IDriver* m_driver;
    DSIPropertyMap m_envProperties;

private:
    // Get and SetODBCVersion go through an atomic load and store, so they may run on different
    // threads without a lock.
    std::atomic<simba_int32> m_odbcVersion;
};

}  // namespace DSI
}  // namespace Simba
