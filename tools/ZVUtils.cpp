// Time, text and system helpers: the clock in seconds, time texts, text
// splitting and replacing, process and memory figures.
#include "tools/ZVUtils.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/regex.hpp>

namespace ZelvarData {

// Empty text passes. Leading blanks are skipped, then one token up to the next blank is checked: a
// sign only at position 0 of the whole text (so " -5" fails), and commas anywhere after the first
// character.
bool isPortText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    for (size_t k = i; k < text.size(); ++k) {
        char ch = text[k];
        if (ch == ' ' || ch == '\t') break;
        if (std::isdigit(static_cast<unsigned char>(ch))) continue;
        if ((ch == '+' || ch == '-') && k == 0) continue;
        if (ch == ',' && k != 0) continue;
        return false;
    }
    return true;
}

// "+2000" gives 2000, and "8080,1" gives 8080 because parsing stops at the comma. Empty text reads
// as 0 and fails the range check.
bool readPortNumber(const std::string& text, uint16_t& port, std::string& error)
{
    if (!isPortText(text)) {
        error = "port value isn't number";
        return false;
    }
    // Digits up to the first other character; a value that does not fit is
    // out of range instead of wrapping.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long v = 0;
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (!overflow) {
            v = v * 10 + (text[i] - '0');
            // Accumulation stops once past a million, so "99999999999" cannot overflow long and is
            // reported out of range.
            if (v > 1000000) overflow = true;
        }
    }
    // A negative value such as "-2000" always fails the range check below.
    if (negative) v = -v;
    if (overflow || v < 1024 || v > 65535) {
        error = "Port number should be between 1024 and 65535";
        return false;
    }
    port = static_cast<uint16_t>(v);
    return true;
}

// Always returns 0. tm_gmtoff counts seconds east, so UTC+2 gives 7200 and minutesWest -120. If
// localtime_r fails, zone is left untouched.
int32_t getTimeOfDay(TimeOfDay* now, TimeZoneInfo* zone)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (now != nullptr) {
        now->seconds = static_cast<int64_t>(ts.tv_sec);
        now->microseconds = static_cast<int32_t>(ts.tv_nsec / 1000);
    }
    if (zone != nullptr) {
        struct tm local;
        const time_t t = ts.tv_sec;
        if (localtime_r(&t, &local) != nullptr) {
            zone->daylight = local.tm_isdst > 0;
            zone->minutesWest = static_cast<int32_t>(-local.tm_gmtoff / 60);
        }
    }
    return 0;
}

double currentTimeSeconds()
{
    TimeOfDay now;
    getTimeOfDay(&now);
    return static_cast<double>(now.seconds) + now.microseconds / 1000000.0;
}

std::string formatTimestamp(int64_t seconds, int32_t microseconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    std::memset(&utc, 0, sizeof utc);
    gmtime_r(&t, &utc);
    char date[64];
    if (strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc) == 0) date[0] = '\0';
    char fraction[32];
    // Pads to six digits; the loop then drops trailing zeros but keeps at least three, so 500000
    // prints ".500", 123450 prints ".12345" and 0 prints ".000".
    snprintf(fraction, sizeof fraction, "%.6lu", static_cast<unsigned long>(static_cast<uint32_t>(microseconds)));
    for (size_t i = std::strlen(fraction); i-- > 3 && fraction[i] == '0';) fraction[i] = '\0';
    return std::string(date) + "." + fraction;
}

std::string currentTimestamp()
{
    TimeOfDay now;
    getTimeOfDay(&now);
    return formatTimestamp(now.seconds, now.microseconds);
}

std::string formatTimestamp(double time)
{
    const int64_t seconds = static_cast<int64_t>(time);
    const int32_t micros = static_cast<int32_t>((time - static_cast<double>(seconds)) * 1000000.0);
    return formatTimestamp(seconds, micros);
}

// The seconds are moved by the local offset and then formatted as UTC, which yields local
// wall-clock text.
std::string formatLocalTimestamp(double time)
{
    const int64_t seconds = static_cast<int64_t>(time);
    const int32_t micros = static_cast<int32_t>((time - static_cast<double>(seconds)) * 1000000.0);
    return formatTimestamp(seconds + localTimeOffset(seconds), micros);
}

// Compares the clock fields of the local and UTC breakdowns. Example: 23:30 UTC on the 31st is
// 01:30 local on the 1st at UTC+2; the hours give -22 h, and the day difference of -30 (a month
// wrap) adds a day, giving 7200.
int32_t localTimeOffset(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    struct tm utc;
    std::memset(&local, 0, sizeof local);
    std::memset(&utc, 0, sizeof utc);
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    int32_t offset =
        (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60 + (local.tm_sec - utc.tm_sec);
    const int d = local.tm_mday - utc.tm_mday;
    if (d == 1 || d < -1)
        offset += 86400;
    else if (d == -1 || d > 1)
        offset -= 86400;
    return offset;
}

int64_t toLocalTime(int64_t seconds) { return seconds + localTimeOffset(seconds); }

std::string currentLocalTimeText()
{
    const time_t t = time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&t, &local);
    char buffer[64];
    // asctime_r needs 26 bytes and ends its text with a newline, which is removed below.
    if (asctime_r(&local, buffer) == nullptr) return std::string();
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Returns printf's count and leaves a blank line after the time.
int printCurrentTime() { return printf("%s\n\n", currentLocalTimeText().c_str()); }

void sleepMillis(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Constructing the regex throws boost::regex_error on an invalid pattern. The replacement follows
// boost's default format rules, so $ sequences refer to captured groups.
std::string regexReplace(const std::string& input, std::string pattern, std::string replacement)
{
    const boost::regex re(pattern);
    return boost::regex_replace(input, re, replacement);
}

void replaceAll(std::string& text, std::string search, std::string replacement)
{
    // An empty search would match at the same position forever.
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Searching resumes after the inserted text, so a replacement that contains the search is
        // not matched again: "aa" with "a" replaced by "aa" gives "aaaa".
        pos += replacement.size();
    }
}

std::string trimRight(const std::string& text, const std::string& characters)
{
    const size_t last = text.find_last_not_of(characters);
    // Text made only of trimmed characters becomes empty.
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

void normalizeSlashes(std::string& text)
{
    size_t pos;
    while ((pos = text.find("//")) != std::string::npos) text.erase(pos, 1);
    if (!text.empty() && text.back() == '/') text.pop_back();
}

bool looksLikeUrl(const std::string& text)
{
    const size_t pos = text.find("://");
    return pos != std::string::npos && pos >= 2;
}

// Only * (any run) and ? (one character) are special. After a star the match is retried one text
// position later on each mismatch. Example: "a*c" against "abbc" retries at each b until c matches
// at the end.
bool wildcardMatch(const char* pattern, const char* text)
{
    const char* p = pattern;
    const char* t = text;
    while (*t != '\0' && *p != '*') {
        if (*p != *t && *p != '?') return false;
        ++p;
        ++t;
    }
    const char* restartPattern = nullptr;
    const char* restartText = nullptr;
    while (*t != '\0') {
        if (*p == '*') {
            if (*++p == '\0') return true;
            restartPattern = p;
            restartText = t + 1;
        } else if (*p == *t || *p == '?') {
            ++p;
            ++t;
        } else {
            p = restartPattern;
            t = restartText++;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

namespace {

// A "Name: <n> kB" figure of a /proc file, in bytes; 0 when absent.
uint64_t procFigure(const char* path, const char* name)
{
    std::ifstream in(path);
    std::string line;
    const size_t len = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, len, name) == 0 && line.size() > len && line[len] == ':') {
            std::istringstream fields(line.substr(len + 1));
            uint64_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

}  // namespace

// Returns the same truncated percentage it stores, e.g. 4 GiB available of 16 GiB gives 25, and 0
// when the total is unknown.
int32_t availablePhysicalMemory(uint64_t& bytes, int32_t& percent)
{
    bytes = procFigure("/proc/meminfo", "MemAvailable");
    const uint64_t total = totalPhysicalMemory();
    percent = total == 0 ? 0 : static_cast<int32_t>(bytes * 100 / total);
    return percent;
}

uint64_t totalPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Falls back to MemTotal when sysconf cannot give a page count or page size.
    if (pages <= 0 || pageSize <= 0) return procFigure("/proc/meminfo", "MemTotal");
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t processWorkingSet() { return procFigure("/proc/self/status", "VmRSS"); }

uint64_t processPeakWorkingSet() { return procFigure("/proc/self/status", "VmHWM"); }

uint32_t processorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // Reports at least one processor even when sysconf fails.
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

int syncFile(FILE* stream)
{
    // fsync reaches only data already handed to the descriptor, so buffered stream data needs an
    // fflush first.
    const int rc = fsync(fileno(stream));
    if (rc != 0) perror("commit");
    return rc;
}

}  // namespace ZelvarData
