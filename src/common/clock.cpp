/*
 * Formats moments as UTC text and wraps the steady clock in a callable.
 */
#include "common/clock.hpp"

#include <ctime>

namespace orvane::clock {

std::string format_utc(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[128];
    // strftime returns 0 when the text does not fit the buffer, which yields an empty string.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

MonotonicClock steady() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace orvane::clock
