#include "platform/whole_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace orvane::platform {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(os_error_text(errno));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return fail(os_error_text(e));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return fail(os_error_text(errno));
    return {};
}

}  // namespace orvane::platform
