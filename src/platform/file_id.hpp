#pragma once
// The identity of a file or folder on disk, independent of the path that
// reached it: walks that follow folder links use it to notice a folder they
// have already entered. Implemented for POSIX systems in file_id_posix.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvane::platform {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The identity of what the path names, following links; none when its
// metadata cannot be read.
std::optional<FileId> file_id(const std::filesystem::path& path);

}  // namespace orvane::platform
