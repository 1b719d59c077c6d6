/*
 * Decides when progress is due by comparing each piece's arrival with the last chunk's start.
 */
#include "common/progress.hpp"

#include <utility>

namespace orvane {

// `now_` must stay declared before `chunk_start_`, whose initialiser calls it.
ProgressPacer::ProgressPacer(clock::MonotonicClock now, std::chrono::nanoseconds interval)
    : now_(now ? std::move(now) : clock::steady()), interval_(interval), chunk_start_(now_()) {}

bool ProgressPacer::piece() {
    const clock::MonotonicTime t = now_();
    if (t - chunk_start_ < interval_) {
        unreported_ = true;
        return false;
    }
    chunk_start_ = t;
    unreported_ = false;
    return true;
}

bool ProgressPacer::end() { return std::exchange(unreported_, false); }

}  // namespace orvane
