#pragma once
// The percentage that progress events carry, and the pace at which the
// progress of a transfer is reported.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/clock.hpp"

namespace orvane {

// downloaded / total x 100, limited to 0..100; none without a total or for a
// total of 0.
inline std::optional<double> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return std::nullopt;
    const double percent = static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0;
    return std::clamp(percent, 0.0, 100.0);
}

// The shortest time between two progress events of one transfer.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// Groups the pieces of a transfer, as they arrive, into the chunks that its
// progress events report: a chunk is what arrives within about one interval.
// The first piece that arrives once an interval has passed since the start
// (the pacer's making) or since the last chunk closes a chunk; the end of the
// transfer closes the last one when some of its pieces are still unreported.
// So a transfer reports at most one chunk per interval, plus one at its end,
// and its last report always counts every byte. The caller counts the bytes;
// the pacer only decides when a report is due. It reads its clock when made
// and once per piece, never at the end.
class ProgressPacer {
public:
    explicit ProgressPacer(clock::MonotonicClock now = clock::steady(),
                           std::chrono::nanoseconds interval = kProgressInterval);

    // One piece has arrived (and been handled): true when it closes a chunk,
    // so a progress event for everything so far is due now.
    bool piece();

    // The transfer has ended, completely or not: true when pieces that
    // arrived since the last closed chunk have not been reported yet.
    bool end();

private:
    clock::MonotonicClock now_;
    std::chrono::nanoseconds interval_;
    clock::MonotonicTime chunk_start_;
    bool unreported_ = false;
};

}  // namespace orvane
