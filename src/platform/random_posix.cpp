// The system's random source on POSIX systems: getrandom.

#include "platform/random.hpp"

#include <cerrno>
#include <cstddef>

#include <sys/random.h>

#include "platform/os_error.hpp"

namespace orvane::platform {

Result<std::array<std::uint8_t, 16>> random_bytes_16() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Blocks only until the kernel's generator is first seeded.
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace orvane::platform
