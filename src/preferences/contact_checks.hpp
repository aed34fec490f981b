#pragma once

// The two checks of the studio's reply contacts written into offline client files.

#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::preferences {

// The text as a plain e-mail address, trimmed and otherwise unchanged (case kept), or none.
// Accepted when the trimmed text is at most 254 bytes, its first "@" splits it into a local
// part of 1 to 64 bytes and a non-empty domain, neither part holds white space, a control
// character or any of  " ' ( ) [ ] , : ; < > @ \ `  (so a second "@" refuses it), and the
// domain holds a "." but neither begins nor ends with one.
[[nodiscard]] std::optional<std::string> plain_email(std::string_view text);

// A telephone number as its digits, or none. The text is trimmed; one leading "+" is skipped;
// every other character must be a digit, a blank, "(", ")", "-" or "."; accepted with 8 to 15
// digits whose first is not 0.
[[nodiscard]] std::optional<std::string> whatsapp_digits(std::string_view text);

}  // namespace folio_harbor::preferences
