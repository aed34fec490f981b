/*
 * Opens help pages and translation report mails through the desktop's opener after checking what
 * the web view sent. wrap_open_help_page passes its url to open_address only when
 * help_address_allowed accepts it against help_base, while wrap_report_translation takes no
 * address from the caller: translation_report_url builds the link from the subject and body.
 * Failures of these checks and of the opener go out through reply_error, and success answers null.
 * wrap_get_help_config gives the interface the same base and mailbox that the other two commands
 * work with.
 */
#include "commands/help_commands.hpp"

#include <array>
#include <cstdlib>

#include "commands/args.hpp"
#include "platform/http/client.hpp"
#include "platform/opener/opener.hpp"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.0.0"
#endif
#ifndef CORVANE_HELP_BASE_URL
#define CORVANE_HELP_BASE_URL "https://corvane.app/"
#endif
#ifndef CORVANE_SUPPORT_MAIL
#define CORVANE_SUPPORT_MAIL "support@corvane.app"
#endif

namespace folio_harbor::commands {
namespace help {
namespace {

constexpr std::size_t kMaxAddress = 200;
constexpr std::size_t kMaxSubject = 200;
constexpr std::size_t kMaxBody = 2000;

// Unicode scalar values of valid UTF-8; invalid bytes count one each.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F is C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// The result is a view into `text`, so it lives no longer than the caller's string. Once a first
// kept character exists, the search from the end must find one too: "  a b " gives first 2 and
// last 4, so length 3.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"open_help_page", CommandMode::Task, wrap_open_help_page},
    {"report_translation", CommandMode::Task, wrap_report_translation},
    {"get_help_config", CommandMode::AtOnce, wrap_get_help_config},
});

}  // namespace

std::string help_base() {
    if (const char* local = std::getenv("CORVANE_HELP_URL");
        local != nullptr && platform::http::is_loopback_address(local)) {
        std::string base(local);
        if (!base.ends_with('/')) base += '/';
        return base;
    }
    return CORVANE_HELP_BASE_URL;
}

std::string support_address() { return CORVANE_SUPPORT_MAIL; }

bool help_address_allowed(std::string_view address, std::string_view base) {
    if (scalar_count(address) > kMaxAddress || !address.starts_with(base)) return false;
    // Only the part after the base is held to the plain set. Leaving out ".", "%", "?" and "#"
    // keeps parent steps, escapes, queries and fragments out of the address; the base alone, with
    // nothing after it, passes.
    for (const char c : address.substr(base.size())) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
        if (!plain) return false;
    }
    return true;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Without the unsigned cast a byte above 0x7F could be negative, and the shift below would
        // index before kHex. "é" is C3 A9 and becomes "%C3%A9"; "&" becomes "%26", so a subject
        // cannot add a field to the mail link.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::expected<std::string, std::string> translation_report_url(std::string_view subject, std::string_view body,
                                                               std::string_view mailbox) {
    // The checks below run on the trimmed subject: a line break at its end is dropped, while one
    // in the middle is refused by has_control.
    const auto trimmed = trim(subject);
    if (trimmed.empty() || scalar_count(trimmed) > kMaxSubject || has_control(trimmed) ||
        scalar_count(body) > kMaxBody) {
        return std::unexpected(std::string("translation_report.bad_request"));
    }
    // Line ends are first reduced to LF and then all widened to CRLF. Widening directly would turn
    // an existing CRLF into CR CR LF; this way "a\r\nb\nc" becomes "a\r\nb\r\nc". A CR without an
    // LF after it stays as it is.
    std::string lf;
    lf.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;  // CRLF → LF
        lf += body[i];
    }
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 8);
    for (const char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return fmt::format("mailto:{}?subject={}&body={}", mailbox, percent_encode(trimmed), percent_encode(crlf));
}

std::expected<void, CommandError> open_address(std::string_view address) {
    auto opened = platform::opener::open_and_wait(address);
    if (!opened) return std::unexpected(CommandError(fmt::format("address.open_failed: {}", opened.error())));
    return {};
}

}  // namespace help

void wrap_open_help_page(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, url, args.required<std::string>("url"));
    if (!help::help_address_allowed(url, help::help_base()))
        return reply_error(invoke, CommandError(std::string("help.bad_address")));
    if (auto opened = help::open_address(url); !opened) return reply_error(invoke, std::move(opened.error()));
    invoke.reply.ok(nullptr);
}

void wrap_report_translation(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, subject, args.required<std::string>("subject"));
    CORVANE_TRY_ARG(invoke, body, args.required<std::string>("body"));
    auto link = help::translation_report_url(subject, body, help::support_address());
    if (!link) return reply_error(invoke, CommandError(std::move(link.error())));
    if (auto opened = help::open_address(*link); !opened) return reply_error(invoke, std::move(opened.error()));
    invoke.reply.ok(nullptr);
}

void wrap_get_help_config(Invoke& invoke) {
    json::Object o;
    o.insert_or_assign("helpBase", json::Value(help::help_base()));
    o.insert_or_assign("supportAddress", json::Value(help::support_address()));
    o.insert_or_assign("appVersion", json::Value(std::string(CORVANE_APP_VERSION)));
    invoke.reply.ok(json::Value(std::move(o)));
}

std::span<const CommandRow> help_command_rows() { return help::kRows; }

}  // namespace folio_harbor::commands
