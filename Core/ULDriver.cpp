// ULDriver: the driver's properties, message file and log, its environments,
// and CreateDriver, which the kit calls once per process.
#include "Core/ULDriver.h"

#include <dlfcn.h>
#include <new>

#include "Core/ULEnvironment.h"
#include "Core/ULHostList.h"
#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIMessageSource.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SimbaSettingReader.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;

// Finds the base address of the shared object holding this code by asking dladdr about the address
// of this very function. Returns nullptr when dladdr fails or reports no base.
simba_handle ULModuleHandle()
{
    // The lambda runs once, on the first call, under C++ function-local static initialization;
    // later calls return the cached handle.
    static simba_handle handle = [] {
        Dl_info info;
        // dladdr returns 0 on failure, and dli_fbase can still be null, so both are checked before
        // the base is used.
        if (dladdr(reinterpret_cast<void*>(&ULModuleHandle), &info) != 0 && info.dli_fbase)
            return static_cast<simba_handle>(info.dli_fbase);
        return static_cast<simba_handle>(nullptr);
    }();
    return handle;
}

// Properties are set first; the messages are then registered under "ULMessages", and the vendor
// name is set on the same message source.
ULDriver::ULDriver()
{
    SetDriverProperties();
    GetMessageSource()->RegisterMessages(simba_wstring("ULMessages"), DRIVER_ERROR);
    GetMessageSource()->SetVendorName(simba_wstring("Zelvar"));
}

ULDriver::~ULDriver() = default;

void ULDriver::SetDriverProperties()
{
    SetProperty(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(simba_wstring("ZelvarODBC")));
    SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(simba_wstring(DriverVersion())));
    SetProperty(DSI_DRIVER_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(0));
    SetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(1));
}

// The function-try-block sends any exception, from the entry log or from construction, through
// RethrowToKit. The new environment gets this driver as its parent.
IEnvironment* ULDriver::CreateEnvironment()
try {
    UL_ENTRANCE(GetDriverLog(), "ULDriver", "CreateEnvironment");
    return new ULEnvironment(this);
} catch (...) {
    RethrowToKit();
}

ILogger* ULDriver::GetDriverLog()
{
    // The lock keeps two first calls from each creating a FileLogger. The logger is created lazily
    // and stays owned by m_driverLog for the driver's lifetime.
    CriticalSectionLock lock(m_logLock);
    if (!m_driverLog) m_driverLog.reset(new FileLogger("ZelvarODBC_driver.log"));
    return m_driverLog.get();
}

}  // namespace RurevEduve
}  // namespace Simba

// Fills in the module handle and sets the branding before the driver is constructed. nothrow new
// returns nullptr on allocation failure, but exceptions thrown by the ULDriver constructor still
// propagate.
Simba::DSI::IDriver* CreateDriver(Simba::Support::simba_handle& out_moduleHandle)
{
    out_moduleHandle = Simba::RurevEduve::ULModuleHandle();
    Simba::Support::SimbaSettingReader::SetBranding(Simba::Support::simba_wstring("ZelvarData\\ZelvarODBC"));
    return new (std::nothrow) Simba::RurevEduve::ULDriver();
}
