#pragma once

// The texts of the launch card as the record its page takes (compact JSON, keys ascending).

#include <string>
#include <string_view>

namespace folio_harbor::shell::gtk {

// `language` is one of the six codes; `beta` adds the stamp text.
std::string splash_text_record(std::string_view language, std::string_view version, bool beta);

}  // namespace folio_harbor::shell::gtk
