#pragma once
// Whole-file reads, and plain whole-file writes for small files that other
// programs read.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::platform {

// The file's whole content, read into a buffer sized once from the file's
// length (a file that grows meanwhile is still read to its end). The error is
// the system's reason ("{text} (os error {n})").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates the file or truncates it, then writes all of `bytes`, going on
// after short writes. The error is the system's reason ("{text} (os error
// {n})"). Unlike replace_file_contents this keeps the file itself (its
// identity, hard links to it), so it suits files owned by another program.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane::platform
