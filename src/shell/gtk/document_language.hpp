#pragma once

// The typesetting language of an interface page, set by the shell as it serves the page, so
// that hyphenation and text shaping follow the stored language from the first layout on.

#include <string>
#include <string_view>

namespace folio_harbor::shell::gtk {

// `page` with the value of the `lang` attribute of its first `<html lang="...">` tag replaced by
// `code`; a page without such a tag comes back as it was.
std::string in_document_language(std::string page, std::string_view code);

}  // namespace folio_harbor::shell::gtk
