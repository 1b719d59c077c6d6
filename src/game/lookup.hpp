#pragma once
// Turns the stored install path into the game's executable and the game's
// folder. These read the file system only and keep nothing between calls.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::game {

// True when the text after the last dot of the path's final name equals
// "exe" in any ASCII letter case. A name without a dot, or whose only dot is
// its first character (".exe"), has no extension.
bool has_exe_extension(const std::filesystem::path& path);

// The game's executable: the path itself when it names an existing regular
// file with the extension "exe", the first one found below it when it names
// a folder, else none (an installer such as "setup.msi" gives none).
std::optional<std::filesystem::path> find_game_executable(std::string_view path_text);

// Depth-first search in listing order: a file entry is tested when it is
// reached, so a sub-folder listed before an executable is searched whole
// first. Links are followed; a folder already entered (same device and inode)
// is not entered again, so folder links that lead back to an ancestor end.
std::optional<std::filesystem::path> find_exe_in_dir(const std::filesystem::path& dir);

// The game's folder: the parent of a file (possibly an empty path); for a
// folder, the folder that holds its executable, else the folder itself;
// none for a path that is neither.
std::optional<std::filesystem::path> resolve_game_dir(std::string_view path_text);

}  // namespace orvane::game
