#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu.hpp"
#include "support/temp_tree.hpp"

using orvane::platform::has_gpu_render_node;
namespace fs = std::filesystem;

namespace {

struct Node {
    std::string name;    // under /dev/dri
    std::string driver;  // the kernel driver bound to it; empty: none
    bool openable = true;
};

// A /dev/dri and a /sys/class/drm holding these nodes, the way the kernel
// lays them out: the node's device/driver is a link into the bus's drivers.
bool has_gpu(const std::vector<Node>& nodes) {
    orvane::test::TempTree tree;
    tree.dir("dev/dri");
    tree.dir("sys/class/drm");
    for (const Node& node : nodes) {
        // A folder stands for a node this user may not open: opening it for
        // writing fails whoever runs the test.
        if (node.openable) tree.file("dev/dri/" + node.name);
        else tree.dir("dev/dri/" + node.name);
        const fs::path device = tree.dir("sys/class/drm/" + node.name + "/device");
        if (!node.driver.empty()) {
            const fs::path target = tree.dir("sys/bus/pci/drivers/" + node.driver);
            fs::create_directory_symlink(target, device / "driver");
        }
    }
    return has_gpu_render_node(tree / "dev/dri", tree / "sys/class/drm");
}

}  // namespace

TEST(GpuRenderNode, OnlyAHardwareDriverBehindARenderNodeCounts) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        bool gpu;
    };
    const Case cases[] = {
        {"no nodes at all", {}, false},
        {"a display node only", {{"card0", "i915"}}, false},
        {"an Intel render node", {{"card0", "i915"}, {"renderD128", "i915"}}, true},
        {"an AMD render node", {{"renderD128", "amdgpu"}}, true},
        {"a virtual GPU of a virtual machine", {{"renderD128", "virtio_gpu"}}, true},
        {"shared memory only", {{"renderD128", "vgem"}}, false},
        {"an emulated display only", {{"renderD128", "vkms"}}, false},
        {"a render node without a driver", {{"renderD128", ""}}, false},
        {"a render node this user may not open", {{"renderD128", "i915", false}}, false},
        {"a software node beside a real one", {{"renderD128", "vgem"}, {"renderD129", "nouveau"}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(has_gpu(c.nodes), c.gpu) << c.what;
}

TEST(GpuRenderNode, MissingFoldersMeanNoGpu) {
    orvane::test::TempTree tree;
    EXPECT_FALSE(has_gpu_render_node(tree / "no/dri", tree / "no/drm"));
}
