#pragma once
// The percentage that progress events carry.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace orvane {

// downloaded / total x 100, limited to 0..100; none without a total or for a
// total of 0.
inline std::optional<double> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return std::nullopt;
    const double percent = static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0;
    return std::clamp(percent, 0.0, 100.0);
}

}  // namespace orvane
