#pragma once

// Starting a helper program (the desktop's opener) straight from an argument list, never
// through a shell, with its standard input and output on /dev/null so that its chatter does
// not mix with ours.

#include <sys/types.h>

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace folio_harbor::platform::process {

// Starts `program` (looked up on PATH unless it holds a "/") with `arguments` after its name
// and returns its process id; the caller waits for it. The error is the errno of the start.
[[nodiscard]] std::expected<pid_t, int> spawn_quiet(const std::string& program,
                                                    std::initializer_list<std::string_view> arguments);

// The same, but the child is reaped on a detached thread whenever it ends, so none is left
// behind as a zombie and nobody waits for it. The id is only for looking at the child: once
// it has ended it may name another process.
[[nodiscard]] std::expected<pid_t, int> spawn_and_reap(const std::string& program,
                                                       std::initializer_list<std::string_view> arguments);

}  // namespace folio_harbor::platform::process
