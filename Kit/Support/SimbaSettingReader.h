// SimbaSettingReader: the kit's own driver-wide settings.
//
// On Linux the branch "ZelvarData\ZelvarODBC" maps to the INI file
// "zelvarodbc.ini" (its last component in lower case), section [Driver],
// looked up at $ZELVARODBC_INI, then ~/.zelvarodbc.ini, then
// /etc/zelvarodbc.ini (the first that exists). Keys the file does not set
// come from the driver's own section of odbcinst.ini (the section whose
// Driver= is this library, else [ZelvarODBC]). Keys (case-insensitive):
//   LogLevel           0 off ... 6 trace (default 0)
//   LogPath            folder of the log files (default: a per-user folder,
//                      see LogWriter::DefaultLogFolder)
//   TraceLevel         the trace writer's level (default 0)
//   ErrorMessagesPath  folder of the message files (default: beside the library)
// The environment variables ZELVARODBC_LOGLEVEL, ZELVARODBC_LOGPATH,
// ZELVARODBC_TRACELEVEL and ZELVARODBC_ERRORMESSAGESPATH override both
// for one process. The files are read once, on first use (Reload rereads them).
// Thread-safe.
#pragma once

#include <string>

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

class SimbaSettingReader {
public:
    // Names the branch of the kit's settings (and so the INI file).
    static void SetBranding(const simba_wstring& in_branch);
    // The first call in a process sets the branch and the driver subkey
    // (the INI section, "Driver"); later calls change nothing.
    static void SetDriverBranding(const simba_wstring& in_branch, const simba_wstring& in_driverKey);
    static simba_wstring GetBranding();

    // A setting's value; empty when absent.
    static std::string ReadSetting(const std::string& in_key);

    static simba_int32 GetLogLevel();           // clamped to 0..6
    static std::string GetLogPath();            // empty: the default folder
    static simba_int32 GetTraceLevel();         // clamped to 0..6
    static std::string GetErrorMessagesPath();  // empty: not set

    // The INI file that was read ("" when none).
    static std::string GetSettingsFilePath();
    // Forget what was read; the next call reads the file again.
    static void Reload();
};

}  // namespace Support
}  // namespace Simba
