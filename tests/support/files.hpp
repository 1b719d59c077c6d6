#pragma once
// Files written and read back by tests.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::test {

// The file's whole content; empty when it cannot be read (missing, a folder),
// so that a test can wait for a file to fill.
std::string read_file(const std::filesystem::path& path);

// Writes the file whole, creating its folder first.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane::test
