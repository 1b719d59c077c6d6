#pragma once
// Where the launcher keeps its files on this system, and the one safe way to
// replace a file's content.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::platform {

// The per-user roaming application-data folder. On Windows the system's
// roaming folder; elsewhere the XDG data folder ($XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share). Fails with "unknown path" when the
// system names none.
Result<std::filesystem::path> roaming_app_data_dir();

// The game's default install folder: "C:/VoxhollowConsoles/.voxhollow" on
// Windows; under the user's home folder elsewhere, where that text would be
// a path relative to whatever folder the launcher was started from.
std::string default_install_path();

// Replaces the file's content with `bytes` so that no reader ever sees a
// partial document: the bytes go to a temporary file, are flushed to disk,
// and the temporary file is renamed over the file. When `target` is a
// symbolic link (or a chain of them) the file it finally names is replaced
// and the link stays. The temporary file lies beside that file and is named
// after the target: "." + the target's name + "." + six letters or digits;
// it is locked while the replacement runs. On failure the file keeps its old
// content and the temporary file is removed. The error is the system's
// reason.
Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// Removes what replacements of `target` left behind when they were stopped
// before their rename (a killed process): the regular files named as above
// in the folder where replacements of `target` put them, unless a running
// replacement holds one locked. Nothing else is touched. Best effort: what
// cannot be removed now is left for the next call.
void remove_leftover_replacements(const std::filesystem::path& target);

}  // namespace orvane::platform
