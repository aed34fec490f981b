#pragma once

// The header check every imported ICC profile passes: a profile header with the 'acsp'
// signature, a printer, monitor or colour-space class, and RGB data. Lab catalogs run the
// same check on their assets; the failure reads "invalid catalog: " + message.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace folio_harbor::color {

struct IccHeaderError {
    std::string message;
    // "invalid catalog: " followed by the message.
    [[nodiscard]] std::string display() const { return "invalid catalog: " + message; }
};

[[nodiscard]] std::expected<void, IccHeaderError> validate_icc_header(std::span<const std::uint8_t> bytes);

}  // namespace folio_harbor::color
