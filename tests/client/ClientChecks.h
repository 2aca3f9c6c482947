// Small helpers of the client library tests: a flag raised from another
// thread after a delay, the text of the exception a call must throw, and the
// bound of a wait the code under test ends by itself.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tools/ZVException.h"

namespace clientchecks {

// How many times slower the sanitizer builds run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowFactor = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSlowFactor = 3;
#else
constexpr int kSlowFactor = 1;
#endif
#else
constexpr int kSlowFactor = 1;
#endif

// The bound of a wait the code ends after millis milliseconds: millis and a
// margin for a loaded machine, scaled for the sanitizers, still well under
// the 30 s defaults a missing bound would fall back to.
inline std::chrono::milliseconds endsWithin(int millis)
{
    return std::chrono::milliseconds(millis + 4000 * kSlowFactor);
}

// A thread that sets flag after millis milliseconds; join it before the flag goes.
inline std::thread raiseAfter(std::atomic<bool>& flag, int millis)
{
    return std::thread([&flag, millis] {
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        flag = true;
    });
}

// The text of the ZVException that call throws; a test failure when it throws none.
template<class Call> std::string failureOf(Call&& call)
{
    try {
        call();
    } catch (const ZelvarData::ZVException& e) {
        return ZelvarData::getExceptionText(e);
    }
    ADD_FAILURE() << "no exception";
    return std::string();
}

}  // namespace clientchecks
