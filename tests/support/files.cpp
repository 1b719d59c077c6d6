/*
 * Wraps the platform's whole-file functions so that a failure never reaches the test directly: a
 * failed read gives an empty string, and a failed write is dropped.
 */
#include "support/files.hpp"

#include "platform/whole_file.hpp"

namespace orvane::test {

std::string read_file(const std::filesystem::path& path) {
    auto bytes = platform::read_whole_file(path);
    return bytes ? std::move(*bytes) : std::string();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    (void)platform::write_whole_file(path, bytes);
}

}  // namespace orvane::test
