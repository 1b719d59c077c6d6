#pragma once
// Plain whole-file writes for small files that other programs read.

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace orvane::platform {

// Creates the file or truncates it, then writes all of `bytes`, going on
// after short writes. The error is the system's reason ("{text} (os error
// {n})"). Unlike replace_file_contents this keeps the file itself (its
// identity, hard links to it), so it suits files owned by another program.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane::platform
