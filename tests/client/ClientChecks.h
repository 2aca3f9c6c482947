// Small helpers of the client library tests: a flag raised from another
// thread after a delay, and the text of the exception a call must throw.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tools/ZVException.h"

namespace clientchecks {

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
