#pragma once

// Standard Base64 (RFC 4648 alphabet with "+" and "/"), padded with "=".

#include <string>
#include <string_view>

namespace folio_harbor::text {

[[nodiscard]] std::string encode_base64(std::string_view bytes);

}  // namespace folio_harbor::text
