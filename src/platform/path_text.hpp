#pragma once
// A path as the text that goes into status texts, error texts and records.
// Implemented for POSIX systems in path_text_posix.cpp.

#include <filesystem>
#include <string>

namespace orvane::platform {

// The path's text with every sequence that is not valid UTF-8 replaced by
// U+FFFD, so a path with a broken name can still be shown and stored.
std::string path_text(const std::filesystem::path& path);

}  // namespace orvane::platform
