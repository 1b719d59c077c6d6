#pragma once
// Semantic versions (major.minor.patch, an optional pre-release after "-"
// and build metadata after "+"), compared by their precedence: numbers
// numerically, a pre-release below its release, pre-release identifiers
// one by one (numeric ones numerically and below alphanumeric ones), build
// metadata ignored.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvane::update {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::string build;                     // kept, never compared
};

// Reads a version text such as "1.0.3" or "2.0.0-beta.1+exe". Fails with
// "invalid version '{}': {}" naming the text and what is wrong with it.
Result<SemanticVersion> parse_version(std::string_view text);

// Precedence order; versions that differ only in build metadata are equal.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace orvane::update
