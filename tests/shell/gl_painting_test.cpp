// Pages paint on the CPU when the machine has no GPU render node, read from a device folder
// and a sysfs tree laid out as the kernel does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/gtk/gl_painting.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::shell::gtk {
namespace {

namespace fs = std::filesystem;

TEST(GlPainting, CpuPaintingOnlyWithoutAGpuRenderNodeAndUnlessTheUserChose) {
    struct Case {
        const char* what;
        std::vector<std::string> drivers;
        bool variable_set;
        bool cpu;
    };
    const Case cases[] = {
        {"no render node (Xvfb, most virtual machines)", {}, false, true},
        {"a memory-only device", {"vgem"}, false, true},
        {"a node whose driver cannot be read (no /sys in a sandbox)", {""}, false, false},
        {"a GPU", {"i915"}, false, false},
        {"a GPU beside a memory-only device", {"vkms", "amdgpu"}, false, false},
        {"the user chose already", {}, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(wants_cpu_painting(c.drivers, c.variable_set), c.cpu) << c.what;
}

TEST(GlPainting, RenderNodesAreReadWithTheirDriversAndOtherNodesLeftOut) {
    test_support::ScratchDir scratch;
    const fs::path dev = scratch.path() / "dev-dri";
    const fs::path sys = scratch.path() / "sys-class-drm";
    const fs::path drivers = scratch.path() / "bus-pci-drivers";
    fs::create_directories(dev);
    fs::create_directories(drivers / "amdgpu");
    for (const char* node : {"card0", "renderD128", "renderD129"}) std::ofstream(dev / node).put('\0');
    // renderD128 has its driver link; renderD129's device has none; card0 is not a render node.
    fs::create_directories(sys / "renderD128" / "device");
    fs::create_symlink(drivers / "amdgpu", sys / "renderD128" / "device" / "driver");
    fs::create_directories(sys / "renderD129" / "device");
    fs::create_directories(sys / "card0" / "device");
    fs::create_symlink(drivers / "amdgpu", sys / "card0" / "device" / "driver");

    auto found = render_node_drivers(dev, sys);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"", "amdgpu"}));
    EXPECT_FALSE(wants_cpu_painting(found, false));
    EXPECT_TRUE(render_node_drivers(scratch.path() / "no-such-folder", sys).empty());
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
