// One process-wide thread that runs a job when its time has come, unless the
// job is withdrawn first: the query time-out of every statement call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace Simba {
namespace ODBC {
namespace CallTimer {

// Runs job on the timer thread once delay has passed; returns its ticket.
uint64_t Arm(std::chrono::milliseconds delay, std::function<void()> job);
// Withdraws a ticket. On return its job neither runs nor will run.
void Disarm(uint64_t ticket);

}  // namespace CallTimer
}  // namespace ODBC
}  // namespace Simba
