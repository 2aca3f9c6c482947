// The client library's exception. It logs itself when it is constructed, its
// what() is the marker "ZELVAR", and getExceptionText() gives the readable text
// of any exception.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "tools/ZelvarLog.h"

// Message catalogue entries used as record formats.
#define ZV_MSG_MEMORY_ALLOCATION_FAILURE "[] Memory Allocation Failure"
#define ZV_MSG_SOCKET_BUFFER_SEND_FAILED "[] Socket Buffer send: failed, reason: %s"
#define ZV_MSG_SOCKET_BUFFER_RECEIVE_FAILED "[] Socket Buffer receive: failed, reason: %s"
#define ZV_MSG_SOCKET_BUFFER_RECEIVE_MALLOC_FAILED "[] Socket Buffer receive: malloc failed, size: %llu"
// Default format of both records (stored, never formatted).
#define ZV_DUMMY_INFO "[1] Dummy info."

namespace ZelvarData {

// The marker that what() of every ZVException returns (always this storage).
extern const char* const ZV_EXCEPTION_MARKER;

struct ExceptionMessage {
    std::string format;
    std::string text;

    ExceptionMessage();
    // Stores format and formats it with the arguments into text; a null
    // format leaves both empty.
    explicit ExceptionMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

struct ExceptionInfo {
    std::string format;
    std::string text;
    int32_t severity;
    int32_t category;

    ExceptionInfo();
    ExceptionInfo(int32_t severity, int32_t category, const char* format, ...) __attribute__((format(printf, 4, 5)));

    int32_t getCategory() const { return category; }
};

class ZVException : public std::exception {
public:
    // Throwers pass their qualified function name and an origin, file and line,
    // that the log line carries as ", FILE: ..., LINE: ...". The socket, frame
    // and pool code pass fixed origins there ("HostPool", 91): the texts their
    // log lines have always shown for that failure, not this source's file and
    // line. Keep them as they are when the code around them moves.
    // With copyNested a ZVException given as nested is copied (the copy takes
    // over its chain) and a foreign exception is logged and wrapped; without it
    // the exception takes ownership of the given heap object.
    ZVException(ExceptionMessage message, ExceptionInfo info, const std::string& function, const std::string& file,
                int32_t line, const std::exception* nested = nullptr,
                const ZelvarLog::Severity_E* messageSeverity = nullptr, bool copyNested = true,
                bool defaultStackTrace = true);
    // Copies the records and moves the nested chain out of the source. Does not log.
    ZVException(const ZVException& source);
    ZVException(ZVException&& source) noexcept;
    ZVException& operator=(const ZVException&) = delete;
    ~ZVException() override;

    const char* what() const noexcept override;
    virtual ZelvarLog::Severity_E getSeverity() const;

    void log(bool defaultStackTrace, const ZelvarLog::Severity_E* messageSeverity) const;

    // One line per ZVException of the chain, outer to inner: its message text.
    std::string describeChain() const;
    const ZVException* findByCategory(int32_t category) const;
    bool hasCategory(int32_t category) const;
    // The last exception of the chain (a foreign one where the chain holds it).
    const std::exception* innermost() const;

    const std::exception* getNested() const { return m_nested; }
    const ExceptionInfo& getInfo() const { return m_info; }
    const std::string& getMessageText() const { return m_message.text; }
    const std::string& getFunction() const { return m_function; }
    const std::string& getFile() const { return m_file; }
    int32_t getLine() const { return m_line; }

private:
    void keepNestedText(const std::exception& nested) noexcept;

    ExceptionMessage m_message;
    ExceptionInfo m_info;
    std::string m_function;
    std::string m_file;
    int32_t m_line = 0;
    // Owned; a copy moves it out of its source.
    mutable const std::exception* m_nested = nullptr;
};

// The readable text of any exception: a ZVException's chain of message texts
// (or its information text when those are blank), else what().
std::string getExceptionText(const std::exception& e);

// Appends a symbolic stack trace of the calling thread, one line per frame.
void getStackTrace(std::string& out);

}  // namespace ZelvarData

using ZelvarData::getExceptionText;
