#pragma once
// UTC time as the launcher formats it.

#include <chrono>
#include <string>

namespace orvane::clock {

// `when` in UTC, formatted with strftime's `format` ("%Y-%m-%d", "%Y%m%d-%H%M%S").
std::string format_utc(std::chrono::system_clock::time_point when, const char* format);

inline std::string utc_now(const char* format) { return format_utc(std::chrono::system_clock::now(), format); }

}  // namespace orvane::clock
