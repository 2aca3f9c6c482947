// A statement's stop request: raised once (cancel, time-out, close) and
// watched by every wait on that statement's reply.
#pragma once

#include <atomic>
#include <memory>

namespace ZelvarData {

using StopSignal = std::atomic<bool>;
using StopSignalPtr = std::shared_ptr<StopSignal>;

inline StopSignalPtr makeStopSignal() { return std::make_shared<StopSignal>(false); }

inline bool stopRaised(const StopSignal* stop) { return stop != nullptr && stop->load(); }

}  // namespace ZelvarData
