#include "platform/path_text.hpp"

#include "common/text.hpp"

namespace orvane::platform {

std::string path_text(const std::filesystem::path& path) {
    // POSIX paths are byte strings; the launcher treats them as UTF-8.
    return text::to_valid_utf8(path.native());
}

}  // namespace orvane::platform
