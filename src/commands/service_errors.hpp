#pragma once

// The reply text of a client-service area's error (galleries, account, updates, data sharing):
// "<code>: <detail>", the form the interface splits at its first colon.

#include <string>

#include <fmt/format.h>

namespace folio_harbor::commands {

template <class AreaError>
[[nodiscard]] std::string reply_text(const AreaError& error) {
    return fmt::format("{}: {}", error.code(), error.detail);
}

}  // namespace folio_harbor::commands
