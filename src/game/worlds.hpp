#pragma once
// The game's world saves: finding the worlds folder and copying it into
// backup folders.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::game {

// The first folder named "GameHDD" (any ASCII letter case) from one to
// `depth` levels below `dir`, depth-first in listing order; a match is not
// searched further. Links are followed, but never back into a folder on the
// current search path.
std::optional<std::filesystem::path> find_gamehdd_dir(const std::filesystem::path& dir,
                                                      std::uint8_t depth);

// Copies the folder tree `source` into `target` (created with its missing
// parents), following links. Entries that are neither folder nor regular file
// (a link that points nowhere, a socket) are skipped, and so is a folder link
// that leads back to a folder on the current copy path or into the copy
// being made, which would otherwise never end. The first error ends the copy;
// what was copied so far stays.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

// The UTC time as "%Y%m%d-%H%M%S", the stamp of one export.
std::string backup_timestamp(std::chrono::system_clock::time_point when);

// "WorldsBackup-{stamp}" for n = 0, else "WorldsBackup-{stamp}-{n}".
std::string backup_folder_name(std::string_view timestamp, std::uint32_t n);

// The first backup folder name in `destination` at which nothing exists yet.
std::filesystem::path choose_backup_folder(const std::filesystem::path& destination,
                                           std::string_view timestamp);

}  // namespace orvane::game
