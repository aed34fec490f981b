#pragma once

// Opens an address with the desktop's default handler (xdg-open), started directly with an
// argument vector: no shell ever sees the address.

#include <string_view>

namespace folio_harbor::shell::gtk {

// Starts "xdg-open <uri>" found on PATH and reaps it in the background. Only http, https and
// mailto addresses are opened; anything else, an address starting with "-" or holding control
// characters, is refused. Returns whether the program was started.
bool open_externally(std::string_view uri);

}  // namespace folio_harbor::shell::gtk
