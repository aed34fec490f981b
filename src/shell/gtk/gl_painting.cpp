/*
 * Judges from the drivers of the machine's render nodes whether hardware rendering can be
 * expected; one driver that may be a GPU's is enough to rule CPU painting out.
 */
#include "shell/gtk/gl_painting.hpp"

#include <algorithm>
#include <system_error>

namespace folio_harbor::shell::gtk {

bool is_gpu_driver(const std::string& driver) { return driver != "vgem" && driver != "vkms"; }

// An empty list also asks for CPU painting, as none_of is true for it; "vgem" with an unreadable
// "" does not, because the empty name passes is_gpu_driver.
bool wants_cpu_painting(std::span<const std::string> render_node_drivers, bool variable_set) {
    return !variable_set && std::none_of(render_node_drivers.begin(), render_node_drivers.end(), is_gpu_driver);
}

std::vector<std::string> render_node_drivers(const std::filesystem::path& devices,
                                             const std::filesystem::path& classes) {
    std::vector<std::string> drivers;
    std::error_code error;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("renderD")) continue;
        std::error_code link_error;
        // The last part of the link's target is the name: one ending in drivers/i915 gives "i915".
        const auto driver = std::filesystem::read_symlink(classes / name / "device" / "driver", link_error);
        drivers.push_back(link_error ? std::string() : driver.filename().string());
    }
    return drivers;
}

}  // namespace folio_harbor::shell::gtk
