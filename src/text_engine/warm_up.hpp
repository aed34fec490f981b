#pragma once

// The text engine's start-up: builds the carried font system and primes the shaper with one
// layout, then scans the system fonts on a detached thread.

namespace folio_harbor::text_engine {

// Called once by the application's setup, after the typesetting language is published.
void warm_up();

}  // namespace folio_harbor::text_engine
