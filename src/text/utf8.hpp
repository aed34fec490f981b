#pragma once

// UTF-8 as the program reads and writes it: checks, decoding and the lossy text form of
// bytes that may not be UTF-8 (file names, host names, library messages).

#include <string>
#include <string_view>

namespace folio_harbor::text {

// The bytes as UTF-8 text: valid sequences are kept, each maximal ill-formed subsequence
// becomes one U+FFFD ("\xE2\x82" is one replacement, "\xFF\xFF" two).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace folio_harbor::text
