#pragma once

#include <filesystem>

namespace orvane::platform {

// True when `path` is `folder` or lies somewhere below it, after both were
// made absolute and their links, "." and ".." resolved (as far as they
// exist), so two spellings of one place compare equal.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace orvane::platform
