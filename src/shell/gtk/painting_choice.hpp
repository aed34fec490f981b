#pragma once

// The start-up's choice of how pages paint (gl_painting.hpp).

namespace folio_harbor::shell::gtk {

// Sets the CPU painting variable for the web processes to come when no render node of the
// machine is a GPU's. Call before any thread is started: it changes the environment.
void choose_painting();

}  // namespace folio_harbor::shell::gtk
