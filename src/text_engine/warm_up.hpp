#pragma once

// The text engine's start-up: builds the carried font system and primes the shaper with one
// layout, then scans the system fonts on a thread the caller keeps.

#include <thread>

namespace folio_harbor::text_engine {

// Called once by the application's setup, after the typesetting language is published. The
// thread scanning the system fonts is returned (none when it could not start: the first
// request scans instead); the caller keeps it until the process ends, since its end waits
// for the scan.
[[nodiscard]] std::jthread warm_up();

}  // namespace folio_harbor::text_engine
