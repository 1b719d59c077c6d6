// The launcher's folders on POSIX systems: the XDG data folder and the
// user's home folder.

#include "platform/data_dir.hpp"

#include <cstdlib>

namespace orvane::platform {

namespace fs = std::filesystem;

Result<fs::path> roaming_app_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".local" / "share";
    return fail("unknown path");
}

std::string default_install_path() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return (fs::path(home) / "VoxhollowConsoles" / ".voxhollow").string();
    return "VoxhollowConsoles/.voxhollow";
}

}  // namespace orvane::platform
