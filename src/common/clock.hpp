#pragma once
// UTC time as the launcher formats it, and the monotonic time that paces
// work over time.

#include <chrono>
#include <functional>
#include <string>

namespace orvane::clock {

// `when` in UTC, formatted with strftime's `format` ("%Y-%m-%d", "%Y%m%d-%H%M%S").
std::string format_utc(std::chrono::system_clock::time_point when, const char* format);

inline std::string utc_now(const char* format) { return format_utc(std::chrono::system_clock::now(), format); }

using MonotonicTime = std::chrono::steady_clock::time_point;
// Where code that paces itself (progress events) reads the time; tests pass
// a clock of their own so that no test waits on the real one.
using MonotonicClock = std::function<MonotonicTime()>;

// The system's steady clock.
MonotonicClock steady();

}  // namespace orvane::clock
