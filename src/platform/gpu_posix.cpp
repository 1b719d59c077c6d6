/*
 * Takes each entry of the device folder through a name check, a driver check and a real open, and
 * answers true at the first that passes all three; a folder that cannot be listed counts as having
 * no node.
 */
#include "platform/gpu.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// Kernel drivers that expose a render node without a renderer behind it.
bool software_only_driver(std::string_view driver) { return driver == "vgem" || driver == "vkms"; }

bool can_open_read_write(const fs::path& node) {
    // Opening tests the access this process really has, which the node's mere presence does not
    // show.
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

bool has_gpu_render_node(const fs::path& dev_dri, const fs::path& sys_class_drm) {
    std::error_code ec;
    fs::directory_iterator it(dev_dri, ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) != 0) continue;
        std::error_code link_ec;
        // Only the link's last component is used: a target of ../../bus/pci/drivers/i915 gives
        // i915.
        const fs::path driver = fs::read_symlink(sys_class_drm / name / "device" / "driver", link_ec);
        if (link_ec || driver.filename().empty()) continue;  // no driver bound
        if (software_only_driver(driver.filename().string())) continue;
        if (can_open_read_write(entry.path())) return true;
    }
    return false;
}

}  // namespace orvane::platform
