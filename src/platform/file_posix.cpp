// Files on POSIX systems: descriptors, read/pread/write loops, fsync and
// rename, mkstemp and mkdtemp, and flock to tell a running replacement's
// temporary file from a leftover one.

#include "platform/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

Error system_error(int error_number) { return fail(os_error_text(error_number)); }

// The largest piece handed to one pread: the system counts in signed sizes.
constexpr std::size_t max_read = std::size_t{1} << 30;

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Makes a rename in the folder durable. Best effort: the bytes are in place
// whatever this says.
void sync_folder(const fs::path& folder) {
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

// ------------------------------------------------------------- reading

Result<InputFile> InputFile::open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    InputFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_error(errno);
    if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
    if (S_ISREG(st.st_mode)) file.length_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_), length_(other.length_) {
    other.handle_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(fd_of(handle_));
        handle_ = other.handle_;
        length_ = other.length_;
        other.handle_ = -1;
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(fd_of(handle_));
}

Result<std::size_t> InputFile::read(void* out, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd_of(handle_), out, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return system_error(errno);
    }
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, void* out, std::size_t count) {
    for (;;) {
        const ssize_t n = ::pread(fd_of(handle_), out, std::min(count, max_read), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return system_error(errno);
    }
}

// ------------------------------------------------------------- writing

Result<OutputFile> OutputFile::create(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return system_error(errno);
    return OutputFile(fd, path);
}

Result<OutputFile> OutputFile::create_private(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return system_error(errno);
    return OutputFile(fd, path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(fd_of(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) ::close(fd_of(handle_));
}

Status OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_of(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status OutputFile::set_permissions(fs::perms permissions) {
    if (::fchmod(fd_of(handle_), static_cast<mode_t>(permissions) & 07777) != 0) return system_error(errno);
    return {};
}

Status OutputFile::commit(const fs::path& target) {
    if (::fsync(fd_of(handle_)) != 0) return system_error(errno);
    if (::rename(path_.c_str(), target.c_str()) != 0) return system_error(errno);
    path_ = target;
    // The bytes are on disk and in place; closing cannot take them back.
    ::close(fd_of(handle_));
    handle_ = -1;
    sync_folder(folder_of(target));
    return {};
}

Status OutputFile::close() {
    const int fd = fd_of(handle_);
    handle_ = -1;
    if (::close(fd) != 0) return system_error(errno);
    return {};
}

// ------------------------------------------------------------- replacing

namespace {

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
        if (ec) return system_error(ec.value());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return system_error(ELOOP);
}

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
    std::string pattern = (folder_of(*file) / (temporary_prefix(target) + std::string(kTemporarySuffix, 'X'))).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return system_error(errno);
    OutputFile temp(fd, pattern);
    // The lock tells remove_leftover_replacements that this file is in use;
    // it lasts until the descriptor is closed, after the rename. A file
    // system without locks only loses that hint.
    (void)::flock(fd, LOCK_EX);
    // A new file gets the usual permissions (mkstemp makes it owner-only).
    struct stat existing {};
    const auto permissions =
        static_cast<fs::perms>(::stat(file->c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    Status written = temp.set_permissions(permissions);
    if (written) written = temp.write(bytes);
    if (written) written = temp.commit(*file);
    if (!written) ::unlink(pattern.c_str());
    return written;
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

// ------------------------------------------------------------- folders

Result<fs::path> create_private_folder(const fs::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return system_error(errno);
    return fs::path(pattern);
}

}  // namespace orvane::platform
