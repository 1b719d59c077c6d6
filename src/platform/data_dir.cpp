#include "platform/data_dir.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Writes the whole buffer, going on after short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Status replace_file_contents(const fs::path& target, std::string_view bytes) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(os_error_text(errno));
    const std::string temp = pattern;

    auto abandon = [&](int error_number) -> Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(os_error_text(error_number));
    };
    // A new file gets the usual permissions (mkstemp makes it owner-only).
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon(errno);
    if (!write_all(fd, bytes)) return abandon(errno);
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(os_error_text(e));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(os_error_text(e));
    }
    // Make the rename itself durable.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace orvane::platform
