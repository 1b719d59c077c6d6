#pragma once
// Where the launcher keeps its files on this system. Implemented for POSIX
// systems in data_dir_posix.cpp; a Windows implementation (the roaming
// application-data known folder, "C:/VoxhollowConsoles/.voxhollow") is not
// written, and would go in data_dir_windows.cpp.

#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace orvane::platform {

// The per-user application-data folder: the XDG data folder
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share). Fails
// with "unknown path" when the environment names neither.
Result<std::filesystem::path> roaming_app_data_dir();

// The game's default install folder: "VoxhollowConsoles/.voxhollow" under
// the user's home folder; without a home folder, that text alone, a path
// relative to whatever folder the launcher was started from.
std::string default_install_path();

}  // namespace orvane::platform
