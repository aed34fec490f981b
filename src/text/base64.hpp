#pragma once

// Standard Base64 (RFC 4648 alphabet with "+" and "/"), padded with "=".

#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::text {

[[nodiscard]] std::string encode_base64(std::string_view bytes);
// The bytes of padded Base64 text; nothing for text of another length or with other characters.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

}  // namespace folio_harbor::text
