#pragma once

// The application's one start-up routine: prepares the process, assembles the application on
// the desktop shell and hands the main thread to its event loop.

namespace folio_harbor::run {

// The start-up routine shares its namespace with the generated configuration's builder,
// run::inner.
// Runs the application; returns the exit status of the event loop (0 for every exit the
// application asks for). `argv` may carry files to open.
[[nodiscard]] int run(int argc, char** argv);

}  // namespace folio_harbor::run
