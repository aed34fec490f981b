#pragma once

// Unicode normalization (UAX #15) through ICU. Invalid UTF-8 is read as U+FFFD.

#include <string>
#include <string_view>

namespace folio_harbor::text {

enum class NormalizationForm { D, KD, C, KC };

[[nodiscard]] std::string normalized(std::string_view text, NormalizationForm form);

}  // namespace folio_harbor::text
