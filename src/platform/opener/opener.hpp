#pragma once

// Opens an address or a file with the desktop's default application (xdg-open), started with an
// argument list, never through a shell.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::platform::opener {

struct OpenerOptions {
    // The program to run; tests point it at a script of their own.
    std::string program = "xdg-open";
};

// Starts the opener and returns at once; the child is reaped whenever it ends. The error is a
// short text (the target is never part of it: it may be a credential-bearing address).
[[nodiscard]] std::expected<void, std::string> open_detached(std::string_view target,
                                                             const OpenerOptions& options = {});

// Starts the opener and waits for it to end, at most `limit`; ok only when it exits with 0.
[[nodiscard]] std::expected<void, std::string> open_and_wait(
    std::string_view target, const OpenerOptions& options = {},
    std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace folio_harbor::platform::opener
