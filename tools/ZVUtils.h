// Time, text and system utilities shared by the client library and the driver.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ZelvarData {

// Seconds since 1970-01-01 00:00:00 UTC (64-bit) and microseconds within it.
struct TimeOfDay {
    int64_t seconds = 0;
    int32_t microseconds = 0;
};

struct TimeZoneInfo {
    int32_t minutesWest = 0;  // minutes west of UTC, daylight saving included
    bool daylight = false;    // daylight saving time in effect
};

// Always returns 0. zone may be null.
int32_t getTimeOfDay(TimeOfDay* now, TimeZoneInfo* zone = nullptr);
// Seconds since 1970 with the microseconds in the fraction.
double currentTimeSeconds();

// "YYYY-mm-dd HH:MM:SS." and three to six digits of microseconds, in UTC.
std::string currentTimestamp();
std::string formatTimestamp(int64_t seconds, int32_t microseconds);
std::string formatTimestamp(double time);
// The timestamp text of local wall-clock time.
std::string formatLocalTimestamp(double time);
// Offset of local time from UTC at that instant, in seconds, positive east.
int32_t localTimeOffset(int64_t seconds);
int64_t toLocalTime(int64_t seconds);
// asctime form of the current local time, without its newline.
std::string currentLocalTimeText();
int printCurrentTime();
void sleepMillis(uint32_t milliseconds);

// Every match of the pattern (Perl syntax) replaced by the replacement (Perl
// format syntax). An invalid pattern throws boost::regex_error.
std::string regexReplace(const std::string& input, std::string pattern, std::string replacement);
// Replaces every occurrence of search, literally, scanning from the left.
void replaceAll(std::string& text, std::string search, std::string replacement);
std::string trimRight(const std::string& text, const std::string& characters);
// Collapses "//" to "/" and removes a final "/".
void normalizeSlashes(std::string& text);
// True when the first "://" has a scheme of at least two characters before it.
bool looksLikeUrl(const std::string& text);
// Whole-text match with "*" (any run) and "?" (one character), case-sensitive.
bool wildcardMatch(const char* pattern, const char* text);

// A port text as a host list entry gives it: after leading blanks, digits and
// commas up to a blank, a sign only as the first character.
bool isPortText(const std::string& text);
// The port a host list entry's port text names: isPortText, then the decimal
// value of the digits after the blanks and sign, from 1024 to 65535. False with
// the reason in error.
bool readPortNumber(const std::string& text, uint16_t& port, std::string& error);

// Stores the available physical memory and its share of the total in percent;
// returns the percent.
int32_t availablePhysicalMemory(uint64_t& bytes, int32_t& percent);
uint64_t totalPhysicalMemory();
uint64_t processWorkingSet();
uint64_t processPeakWorkingSet();
uint32_t processorCount();

// Commits the stream's file to disk; reports a failure on standard error.
int syncFile(FILE* stream);

}  // namespace ZelvarData

using ZelvarData::currentTimeSeconds;
using ZelvarData::sleepMillis;
