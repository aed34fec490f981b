/*
 * Reads the drivers of the render nodes, lets wants_cpu_painting decide, and records the choice in
 * the environment, which processes started later inherit.
 */
#include "shell/gtk/painting_choice.hpp"

#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "diagnostics/log.hpp"
#include "shell/gtk/gl_painting.hpp"

namespace folio_harbor::shell::gtk {

void choose_painting() {
    // Presence alone counts here: a variable set to an empty text is reported as set too.
    const bool variable_set = std::getenv(kCpuPaintingVariable) != nullptr;
    const auto drivers = render_node_drivers();
    if (!wants_cpu_painting(drivers, variable_set)) return;
    ::setenv(kCpuPaintingVariable, "1", 0);
    diagnostics::log::record(
        diagnostics::log::LogLevel::Info, "shell",
        drivers.empty()
            ? std::string("pages painted on the CPU: no GPU render node, the GL renderer is a software one")
            : fmt::format("pages painted on the CPU: no GPU among the render nodes ({})", fmt::join(drivers, ", ")));
}

}  // namespace folio_harbor::shell::gtk
