#pragma once

// Named points of long runs at which a test can stop the program, set by the environment and
// read once:
//     CORVANE_KILL_AT=NAME     the process kills itself (SIGKILL) the first time it reaches
//                              NAME, as a crash or a power cut would stop it there;
//                              NAME#N at the Nth time instead
//     CORVANE_HOLD_AT=NAME:DIR the first thread to reach NAME writes DIR/NAME.held and waits
//                              there until DIR/NAME.go exists (at most two minutes)
// Without them a point costs the test of one flag.

#include <string_view>

namespace folio_harbor::platform::test_points {

// Whether either variable names a point.
[[nodiscard]] bool armed();
void reach(std::string_view name);

}  // namespace folio_harbor::platform::test_points
