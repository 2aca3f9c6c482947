// A fresh folder for the ODBC files and logs of one end-to-end test process:
// the process leaves its terminal, and the installer and the driver are
// pointed at the folder, with userIni as the user's data-source file. The
// folder is made in base (the build tree unless given).
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "NoTerminal.h"

namespace SetupTest {

inline std::string MakeE2eDir(const std::string& prefix, const std::string& userIni,
                              const std::string& base = SETUP_TEST_BINARY_DIR)
{
    LeaveTerminal();
    std::string d = base + "/" + prefix + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + d + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    setenv("ODBCSYSINI", d.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (d + "/" + userIni).c_str(), 1);
    setenv("ZELVARODBC_LOGPATH", d.c_str(), 1);
    return d;
}

}  // namespace SetupTest
