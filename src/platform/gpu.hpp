#pragma once
// Whether this machine has a graphics processor that the web view can draw
// with, as far as the system shows it.

#include <filesystem>

namespace orvane::platform {

// True when a DRM render node (`renderD*` in `dev_dri`) can be opened for
// reading and writing and its kernel driver, named by the `device/driver`
// link of the node in `sys_class_drm`, renders in hardware. The virtual
// drivers that only share memory or only emulate a display (vgem, vkms) do
// not count. Without such a node, Mesa (and so anything drawing with OpenGL)
// falls back to its software rasterisers. The folders are parameters for
// tests; the defaults are the system's.
bool has_gpu_render_node(const std::filesystem::path& dev_dri = "/dev/dri",
                         const std::filesystem::path& sys_class_drm = "/sys/class/drm");

}  // namespace orvane::platform
