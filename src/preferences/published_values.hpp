#pragma once

// The two process-wide values that follow the stored settings: the preflight's low-resolution
// threshold and the typesetting language. The settings commands set both from the stored
// document; the application's setup publishes the stored language at start.

#include <atomic>
#include <cstdint>
#include <optional>

#include "preferences/language_preference.hpp"

namespace folio_harbor::preferences {

// Print resolution (dots per inch) below which the preflight reports a placed photo. 250 until
// a settings command sets it. Read and written atomically, without a lock.
inline std::atomic<std::uint32_t> LOW_DPI_WARNING{250};

// Stores the language that text shaping, text drawing, PDF text and the text preflight use for
// a text that names none. Never fails.
void publish_typesetting_language(LanguagePreference language);

// The last published language; none before the first publication.
[[nodiscard]] std::optional<LanguagePreference> published_typesetting_language();

}  // namespace folio_harbor::preferences
