#pragma once

// Help pages and support mail: the native side opens only addresses it has checked. A help
// address must lie inside the help site with a plain path; a mail is always addressed to the
// support mailbox, with a checked subject.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"

namespace folio_harbor::commands::help {

// The help site's base address (https, ending in "/"): the build's value, or
// CORVANE_HELP_URL when that names a loopback address (tests, a local copy of the site).
[[nodiscard]] std::string help_base();
// The support mailbox of this build.
[[nodiscard]] std::string support_address();

// At most 200 characters, beginning with `base`, then only a-z, 0-9, "-" and "/".
[[nodiscard]] bool help_address_allowed(std::string_view address, std::string_view base);

// Every byte of the UTF-8 text except ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
[[nodiscard]] std::string percent_encode(std::string_view text);

// "mailto:<support>?subject=...&body=..."; "translation_report.bad_request" for a subject that
// is empty after trimming, over 200 characters or holds a control character, or a body over
// 2,000 characters. Line ends of the body become CRLF.
[[nodiscard]] std::expected<std::string, std::string> translation_report_url(std::string_view subject,
                                                                             std::string_view body,
                                                                             std::string_view mailbox);

// Opens the address with the desktop's opener and waits for its verdict:
// "address.open_failed: " and the reason when it cannot start or fails.
[[nodiscard]] std::expected<void, CommandError> open_address(std::string_view address);

}  // namespace folio_harbor::commands::help

namespace folio_harbor::commands {

// open_help_page (task): `url`; null, "help.bad_address" or the opener's failure.
void wrap_open_help_page(Invoke& invoke);
// report_translation (task): `subject`, `body`; the mail link to support, opened.
void wrap_report_translation(Invoke& invoke);
// get_help_config (at once): {"helpBase", "supportAddress", "appVersion"}, the one source of
// these values for the interface.
void wrap_get_help_config(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> help_command_rows();

}  // namespace folio_harbor::commands
