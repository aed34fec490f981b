#pragma once

// Whether the web process should paint on the CPU. WebKit rasterizes pages with Skia on the GL
// renderer; with no GPU for it (virtual machines, remote desktops, Xvfb) that renderer is
// Mesa's software one, so its GL rasterization is CPU work anyway, and its worker thread has
// crashed the page's process inside the driver under load. Skia's own CPU painting does the
// same work without it.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace folio_harbor::shell::gtk {

// The variable WebKit's web process reads to paint with Skia on the CPU.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether a kernel DRM driver may render in hardware (vgem and vkms are memory-only devices).
// A driver that could not be read (no name) may be a GPU's: WebKit keeps its own choice.
[[nodiscard]] bool is_gpu_driver(const std::string& driver);

// Whether to set kCpuPaintingVariable, given the drivers of the machine's render nodes (the
// devices a web process renders on): when none is a GPU's and the user has not set the
// variable already.
[[nodiscard]] bool wants_cpu_painting(std::span<const std::string> render_node_drivers, bool variable_set);

// The kernel drivers of the render nodes under `devices` (renderD* there), read from `classes`
// (the DRM class folder of sysfs); a node whose driver cannot be read counts with no name.
[[nodiscard]] std::vector<std::string> render_node_drivers(const std::filesystem::path& devices = "/dev/dri",
                                                           const std::filesystem::path& classes = "/sys/class/drm");

}  // namespace folio_harbor::shell::gtk
