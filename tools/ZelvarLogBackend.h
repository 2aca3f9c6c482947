// The logging back end behind ZelvarLog. log4cplus starts a thread pool as
// soon as its library is loaded, so the driver does not link it: ZelvarLog::init
// loads the back end (a small module linked with log4cplus, installed beside
// the driver) and everything before init runs without it.
#pragma once

#include <memory>
#include <string>

namespace ZelvarLog {

class BackendLogger {
public:
    virtual ~BackendLogger() = default;
    virtual bool isEnabledFor(int level) const = 0;
    virtual void log(int level, const std::string& text, const char* file, int line, const char* function) const = 0;
    virtual std::string getName() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Initialises log4cplus and reads the properties file into its hierarchy.
    virtual void configure(const std::string& propertiesFile) = 0;
    // The logger of that name (created when the hierarchy has none).
    virtual std::shared_ptr<const BackendLogger> getLogger(const std::string& name) = 0;
};

}  // namespace ZelvarLog

// The back end's entry; "zelvarLogBackend" is what init looks up in the module.
extern "C" ZelvarLog::Backend* zelvarLogBackend();

// The back end module's file name, looked for beside the library that holds ZelvarLog.
#define ZELVAR_LOG_BACKEND_MODULE "libzelvarodbc_log4cplus.so"
