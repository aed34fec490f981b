#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace folio_harbor::app {

inline constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kConfigThreadFailure = "unable to create thread with 8MiB stack";

// Runs `work` on a thread of its own with an 8 MiB stack and waits for it. Building the
// configuration recurses through generated tables, so it gets more stack than a default
// thread; the caller stays sequential. Fails only when the thread cannot be started.
[[nodiscard]] std::expected<void, std::string> run_on_large_stack(const std::function<void()>& work,
                                                                  std::size_t stack_bytes = kConfigThreadStackBytes);

}  // namespace folio_harbor::app
