// Every setup test process: private INI files, logs and messages under the build
// directory, and the driver installed as the process-wide driver.
#include "NoTerminal.h"
#include "OdbcIniSandbox.h"

#include "Kit/DSI/DSIDriverSingleton.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    SetupTest::OdbcIniSandbox& sandbox = SetupTest::OdbcIniSandbox::Instance();
    setenv("ZELVARODBC_LOGLEVEL", "6", 1);
    setenv("ZELVARODBC_LOGPATH", sandbox.Dir().c_str(), 1);
    setenv("ZELVARODBC_ERRORMESSAGESPATH", SETUP_MESSAGES_DIR, 1);
    unsetenv("ZELVAR_UI_SCRIPT");
    SetupTest::LeaveTerminal();

    Simba::Support::simba_handle module = nullptr;
    Simba::DSI::IDriver* driver = CreateDriver(module);
    Simba::DSI::SetDriverSingleton(driver, module);

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    Simba::DSI::DestroyDriverSingleton();
    return result;
}
