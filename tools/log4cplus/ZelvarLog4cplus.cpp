// The log4cplus back end of ZelvarLog.
#include "tools/ZelvarLogBackend.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/tstring.h>

namespace {

// Each ZelvarLog level is handed to log4cplus as the same int, so callers must use log4cplus level
// values.
class Log4cplusLogger : public ZelvarLog::BackendLogger {
public:
    explicit Log4cplusLogger(const log4cplus::Logger& logger) : m_logger(logger) {}
    bool isEnabledFor(int level) const override { return m_logger.isEnabledFor(level); }
    void log(int level, const std::string& text, const char* file, int line, const char* function) const override
    {
        // forcedLog itself does no level check, so the check is made here. A null function name is
        // passed as an empty string.
        if (m_logger.isEnabledFor(level))
            m_logger.forcedLog(level, LOG4CPLUS_STRING_TO_TSTRING(text), file, line, function ? function : "");
    }
    std::string getName() const override { return LOG4CPLUS_TSTRING_TO_STRING(m_logger.getName()); }

private:
    log4cplus::Logger m_logger;
};

class Log4cplusBackend : public ZelvarLog::Backend {
public:
    void configure(const std::string& propertiesFile) override
    {
        // log4cplus::initialize is called before doConfigure reads the properties file at that
        // path.
        log4cplus::initialize();
        log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_STRING_TO_TSTRING(propertiesFile));
    }
    std::shared_ptr<const ZelvarLog::BackendLogger> getLogger(const std::string& name) override
    {
        // A new wrapper is made on every call, but log4cplus::Logger::getInstance returns the same
        // underlying logger for the same name.
        return std::make_shared<Log4cplusLogger>(log4cplus::Logger::getInstance(LOG4CPLUS_STRING_TO_TSTRING(name)));
    }
};

}  // namespace

// extern "C" with default visibility keeps the symbol name unmangled and exported from the shared
// object.
extern "C" __attribute__((visibility("default"))) ZelvarLog::Backend* zelvarLogBackend()
{
    static Log4cplusBackend* s_backend = new Log4cplusBackend();  // lives to process exit
    return s_backend;
}
