// ZVException: message and information records, the log entry and stack
// trace made at construction, and getExceptionText.
#include "tools/ZVException.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/MemoryManager.h"

namespace ZelvarData {

// what() returns this very pointer, so getExceptionText and innermost can test it by address,
// while asZV compares the characters.
const char* const ZV_EXCEPTION_MARKER = "ZELVAR";

namespace {

constexpr size_t kFormatBufferSize = 100000;

std::string formatText(const char* format, va_list args)
{
    // Each call puts a 100000-byte buffer on the stack.
    char buffer[kFormatBufferSize];
    // vsnprintf always ends the buffer with a terminator, and a negative result (an output error)
    // gives an empty text.
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return std::string();
    return std::string(buffer);  // vsnprintf cut an over-long text at the buffer's end
}

// The format and the text it writes with the arguments; no format leaves both
// as they are.
void setFormatted(std::string& format, std::string& text, const char* fmt, va_list args)
{
    // With a null format both strings keep their prior values, which are empty for a newly made
    // record.
    if (fmt == nullptr) return;
    format = fmt;
    text = formatText(fmt, args);
}

bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\n\v\f\r") == std::string::npos; }

const ZVException* asZV(const std::exception* e)
{
    // A foreign exception whose what() happens to read "ZELVAR" passes the strcmp, but
    // dynamic_cast then returns null for it.
    if (e == nullptr || std::strcmp(e->what(), ZV_EXCEPTION_MARKER) != 0) return nullptr;
    return dynamic_cast<const ZVException*>(e);
}

std::mutex& stackTraceMutex()
{
    // A function-local static exists on first use, whichever static initialiser calls
    // getStackTrace first.
    static std::mutex m;
    return m;
}

}  // namespace

// The default record stores a format but leaves its text empty, so log() writes no message line
// for it.
ExceptionMessage::ExceptionMessage() : format(ZV_DUMMY_INFO) {}

ExceptionMessage::ExceptionMessage(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    setFormatted(format, text, fmt, args);
    va_end(args);
}

// NO_CATEGORY stops log() from writing the information line or a stack trace for this record.
ExceptionInfo::ExceptionInfo() : format(ZV_DUMMY_INFO), severity(ZelvarLog::ERROR), category(ZelvarLog::NO_CATEGORY) {}

ExceptionInfo::ExceptionInfo(int32_t sev, int32_t cat, const char* fmt, ...) : severity(sev), category(cat)
{
    va_list args;
    va_start(args, fmt);
    setFormatted(format, text, fmt, args);
    va_end(args);
}

ZVException::ZVException(ExceptionMessage message, ExceptionInfo info, const std::string& function,
                         const std::string& file, int32_t line, const std::exception* nested,
                         const ZelvarLog::Severity_E* messageSeverity, bool copyNested, bool defaultStackTrace)
    : std::exception(), m_message(std::move(message)), m_info(std::move(info)), m_function(function), m_file(file),
      m_line(line)
{
    if (nested != nullptr) {
        if (!copyNested) {
            // The pointer is adopted and deleted by the destructor, so it must be a heap object
            // that nothing else deletes.
            m_nested = nested;
        } else {
            try {
                if (const ZVException* zv = asZV(nested)) {
                    // The copy constructor takes over the source's chain and leaves the source's
                    // m_nested null; the source object itself stays with its owner.
                    m_nested =
                        new ("ZelvarData::ZVException::ZVException", "ZVException.cpp", __LINE__) ZVException(*zv);
                } else {
                    // The foreign text is logged here, and the wrapper's own construction logs it
                    // again under GENERAL, then stops because its category is NO_CATEGORY.
                    const std::string text = nested->what();
                    ZelvarLog::LogMessage(ZelvarLog::ERROR, ZelvarLog::NO_CATEGORY, "%s", text.c_str());
                    m_nested = new ("ZelvarData::ZVException::ZVException", "ZVException.cpp", __LINE__)
                        ZVException(ExceptionMessage("%s", text.c_str()),
                                    ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::NO_CATEGORY, "%s", text.c_str()),
                                    "ZelvarData::ZVException::ZVException", "ZVException.cpp", __LINE__, nullptr,
                                    nullptr, true, true);
                }
            } catch (...) {
                // The nested copy could not be made: keep its words in this one.
                m_nested = nullptr;
                // The nested cause's text stays readable through getExceptionText even though no
                // copy could be made.
                keepNestedText(*nested);
            }
        }
    }
    log(defaultStackTrace, messageSeverity);
}

void ZVException::keepNestedText(const std::exception& nested) noexcept
{
    try {
        const std::string text = getExceptionText(nested);
        if (text.empty()) return;
        // The message text is extended, or the information text when the message is empty; message
        // "A" with nested text "B" becomes "A\nB".
        std::string& target = m_message.text.empty() ? m_info.text : m_message.text;
        if (!target.empty() && target.back() != '\n') target += '\n';
        target += text;
    } catch (...) {}
}

ZVException::ZVException(const ZVException& source) : std::exception(), m_message(), m_info()
{
    m_info = source.m_info;
    m_message = source.m_message;
    m_function = source.m_function;
    m_file = source.m_file;
    m_line = source.m_line;
    // m_nested is mutable so a const source can be emptied, and no two exceptions then delete the
    // same chain.
    m_nested = source.m_nested;
    source.m_nested = nullptr;
}

ZVException::ZVException(ZVException&& source) noexcept
    : std::exception(), m_message(std::move(source.m_message)), m_info(std::move(source.m_info)),
      m_function(std::move(source.m_function)), m_file(std::move(source.m_file)), m_line(source.m_line),
      m_nested(source.m_nested)
{
    source.m_nested = nullptr;
}

// Each ZVException deletes its own nested one, so deleting the outermost frees the whole chain.
ZVException::~ZVException() { delete m_nested; }

const char* ZVException::what() const noexcept { return ZV_EXCEPTION_MARKER; }

ZelvarLog::Severity_E ZVException::getSeverity() const { return ZelvarLog::ERROR; }

void ZVException::log(bool defaultStackTrace, const ZelvarLog::Severity_E* messageSeverity) const
{
    try {
        const std::string where =
            ", FILE: " + m_file + ", FUNCTION: " + m_function + ", LINE: " + std::to_string(m_line);
        if (!m_message.text.empty()) {
            int32_t severity = getSeverity();
            // messageSeverity replaces ERROR only when the information severity is below ERROR,
            // the value getSeverity() returns.
            if (messageSeverity != nullptr && m_info.severity < getSeverity()) severity = *messageSeverity;
            ZelvarLog::LogMessage(severity, ZelvarLog::GENERAL, "%s", (m_message.text + where).c_str());
        }
        // The information line and the stack trace both need a text and a category.
        if (m_info.text.empty() || m_info.category == ZelvarLog::NO_CATEGORY) return;
        ZelvarLog::LogMessage(m_info.severity, m_info.category, "%s", (m_info.text + where).c_str());
        // Only an exception without a nested cause and of ERROR severity or worse logs a trace.
        if (m_nested != nullptr || m_info.severity < ZelvarLog::ERROR) return;
        std::string trace;
        getStackTrace(trace);
        // By default the trace goes at TRACE level under the default trace category; otherwise at
        // ERROR level under INTERNAL_EXCEPTION_STACKTRACE.
        if (defaultStackTrace)
            ZelvarLog::LogMessage(ZelvarLog::TRACE, ZelvarLog::INTERNAL_EXCEPTION_STACKTRACE_DEFAULT, "%s",
                                  trace.c_str());
        else
            ZelvarLog::LogMessage(ZelvarLog::ERROR, ZelvarLog::INTERNAL_EXCEPTION_STACKTRACE, "%s", trace.c_str());
    } catch (...) {
        // Logging never turns into a different failure.
    }
}

std::string ZVException::describeChain() const
{
    std::string out;
    const std::exception* current = this;
    // The walk stops at the first non-ZVException, so a foreign cause's text is left out of the
    // result.
    while (const ZVException* zv = asZV(current)) {
        out += zv->m_message.text;
        out += '\n';
        current = zv->m_nested;
    }
    return out;
}

const ZVException* ZVException::findByCategory(int32_t category) const
{
    const std::exception* current = this;
    while (current != nullptr) {
        const ZVException* zv = asZV(current);
        // A foreign exception in the chain ends the search with no result.
        if (zv == nullptr) return nullptr;
        if (zv->m_info.category == category) return zv;
        current = zv->m_nested;
    }
    return nullptr;
}

bool ZVException::hasCategory(int32_t category) const { return findByCategory(category) != nullptr; }

const std::exception* ZVException::innermost() const
{
    const ZVException* last = this;
    while (last->m_nested != nullptr) {
        const ZVException* next = asZV(last->m_nested);
        // A foreign nested exception is returned as the innermost, since the chain cannot be
        // followed through it.
        if (next == nullptr || last->m_nested->what() != ZV_EXCEPTION_MARKER) return last->m_nested;
        last = next;
    }
    return last;
}

std::string getExceptionText(const std::exception& e)
{
    const char* w = e.what();
    // The address test passes only for the marker storage that ZVException::what() returns.
    if (w == ZV_EXCEPTION_MARKER) {
        if (const ZVException* zv = dynamic_cast<const ZVException*>(&e)) {
            std::string text = zv->describeChain();
            // When every message text is empty the chain is only newlines, such as "\n\n", and the
            // information text is used instead.
            if (isBlank(text)) text = zv->getInfo().text;
            return text;
        }
    }
    return w != nullptr ? std::string(w) : std::string();
}

void getStackTrace(std::string& out)
{
    constexpr int kMaxFrames = 65;
    try {
        // backtrace and dladdr run under one mutex, so only one thread builds a trace at a time.
        std::lock_guard<std::mutex> lock(stackTraceMutex());
        // One extra slot holds frame 0, which is getStackTrace itself and is skipped, leaving up
        // to 65 caller frames.
        void* frames[kMaxFrames + 1] = {};
        const int n = backtrace(frames, kMaxFrames + 1);
        bool any = false;
        for (int i = 1; i < n; ++i) {
            Dl_info info;
            // Frames whose address resolves to no symbol name are left out.
            if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) continue;
            int status = 0;
            // __cxa_demangle allocates its result with malloc, hence the free below; when
            // demangling fails the raw symbol name is written.
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            out += (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
            out += '\n';
            std::free(demangled);
            any = true;
        }
        // An output with no resolved frame still gets one line.
        if (!any) out += "no trace available\n";
    } catch (const std::exception& e) {
        // On failure out is replaced, dropping any partial trace along with what the caller had in
        // it.
        out = std::string("Exception occurred while trying to get stack trace: ") + e.what();
    } catch (...) {
        out = "An error occurred while trying to get stack trace";
    }
}

}  // namespace ZelvarData
