#include "platform/data_dir.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The file a replacement of `target` writes: `target`, or what the symbolic
// link at `target` finally names (a relative link is read from the link's
// own folder). A path that does not exist is its own answer.
Result<fs::path> replaced_file(const fs::path& target) {
    fs::path path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return fail(os_error_text(ec.value()));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return fail(os_error_text(ELOOP));
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The prefix of the temporary files of `target`: "." + its name + ".".
std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }

constexpr std::size_t kTemporarySuffix = 6;  // what mkstemp puts in place of XXXXXX

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTemporarySuffix || name.substr(0, prefix.size()) != prefix) return false;
    for (const char c : name.substr(prefix.size())) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

Status replace_file_contents(const fs::path& target, std::string_view bytes) {
    auto file = replaced_file(target);
    if (!file) return std::move(file).take_error();
    const fs::path folder = folder_of(*file);
    std::string pattern = (folder / (temporary_prefix(target) + std::string(kTemporarySuffix, 'X'))).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(os_error_text(errno));
    const std::string temp = pattern;

    auto abandon = [&](int error_number) -> Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(os_error_text(error_number));
    };
    // The lock tells remove_leftover_replacements that this file is in use;
    // it lasts until the descriptor is closed, after the rename. A file
    // system without locks only loses that hint.
    (void)::flock(fd, LOCK_EX);
    // A new file gets the usual permissions (mkstemp makes it owner-only).
    struct stat existing {};
    const mode_t mode = ::stat(file->c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon(errno);
    if (!write_all(fd, bytes)) return abandon(errno);
    if (::fsync(fd) != 0) return abandon(errno);
    if (::rename(temp.c_str(), file->c_str()) != 0) return abandon(errno);
    // The bytes are on disk and in place; closing cannot take them back.
    ::close(fd);
    // Make the rename itself durable.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void remove_leftover_replacements(const fs::path& target) {
    auto file = replaced_file(target);
    if (!file) return;
    const std::string prefix = temporary_prefix(target);
    DIR* dir = ::opendir(folder_of(*file).c_str());
    if (dir == nullptr) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name, prefix)) continue;
        const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // gone, a link, or not ours to read
        // Only a regular file that no running replacement holds, and that
        // still stands under this name, is a leftover.
        struct stat opened {}, named {};
        const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
        const bool held = regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (regular && !held && ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlinkat(dir_fd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace orvane::platform
