/*
 * Checks terms, privacy notices and legal page addresses on this side, then sends the terms and
 * notices to the service with the stored token. Both address checks split their input with
 * libcurl's URL parser. Requests use the flows::Ctx that the other account flows use, so a failed
 * answer can end the session or record a suspension. The health check is apart from this: it needs
 * no session and changes none.
 */
#include "account/kvkk.hpp"

#include <algorithm>

#include <curl/curl.h>
#include <fmt/format.h>

#include "account/text.hpp"

namespace folio_harbor::account::kvkk {
namespace {

bool all_of(std::string_view s, auto predicate) { return std::all_of(s.begin(), s.end(), predicate); }

struct Url {
    std::string scheme, host, port, user, password, path, query, fragment;
};

// The parts of an absolute URL, resolved against `base` when one is given.
std::optional<Url> parse(std::string_view text, std::optional<std::string_view> base) {
    // The handle must be released on each path, so failures are carried in the code variable down
    // to the single cleanup instead of returning early.
    CURLU* url = curl_url();
    CURLUcode code = CURLUE_OK;
    if (base) code = curl_url_set(url, CURLUPART_URL, std::string(*base).c_str(), 0);
    // Setting a URL on a handle that already holds one resolves it against that one.
    // CURLU_PATH_AS_IS keeps dot segments in the path, so legal_url can still see and refuse them.
    if (code == CURLUE_OK) code = curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), CURLU_PATH_AS_IS);
    std::optional<Url> out;
    if (code == CURLUE_OK) {
        out.emplace();
        // A part the URL lacks makes curl_url_get fail and leaves the field empty, so empty stands
        // for absent in the checks below. Each string that libcurl returns must go back through
        // curl_free.
        auto part = [&](CURLUPart which, std::string& into, unsigned flags = 0) {
            char* value = nullptr;
            if (curl_url_get(url, which, &value, flags) == CURLUE_OK && value != nullptr) into = value;
            curl_free(value);
        };
        part(CURLUPART_SCHEME, out->scheme);
        part(CURLUPART_HOST, out->host);
        // Fills in the scheme's port when none is written, so an https address without a port and
        // one with 443 compare as equal.
        part(CURLUPART_PORT, out->port, CURLU_DEFAULT_PORT);
        part(CURLUPART_USER, out->user);
        part(CURLUPART_PASSWORD, out->password);
        part(CURLUPART_PATH, out->path);
        part(CURLUPART_QUERY, out->query);
        part(CURLUPART_FRAGMENT, out->fragment);
    }
    curl_url_cleanup(url);
    return out;
}

// Changes only ASCII letters, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// An empty list is refused too, so a success means there is something to send. A doc takes only a
// to z and hyphens, a version such as 1.2 only digits and dots, and the hash must be 64 lowercase
// hex digits; the same hash in capitals fails.
std::expected<void, AccountError> check_acceptances(const std::vector<Acceptance>& accepted) {
    const AccountError refused{AccountError::Kind::BadRequest, "terms"};
    if (accepted.empty()) return std::unexpected(refused);
    for (const auto& entry : accepted) {
        const bool doc = !entry.doc.empty() && entry.doc.size() <= 64 &&
                         all_of(entry.doc, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
        const bool version = !entry.version.empty() && entry.version.size() <= 16 &&
                             all_of(entry.version, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
        const bool sha = entry.sha256.size() == 64 &&
                         all_of(entry.sha256, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (!doc || !version || !sha) return std::unexpected(refused);
    }
    return {};
}

// Sends one request per entry, in order, with a token read once at the start, and stops at the
// first failure. With three entries and a failure on the second, the first is accepted and the
// third is not sent.
std::expected<void, AccountError> accept_terms(const flows::Ctx& ctx, const std::vector<Acceptance>& accepted) {
    if (auto checked = check_acceptances(accepted); !checked) return checked;
    auto token = ctx.token();
    if (!token) return std::unexpected(token.error());
    for (const auto& entry : accepted) {
        json::Object body{{"doc", json::Value(entry.doc)},
                          {"version", json::Value(entry.version)},
                          {"sha256", json::Value(entry.sha256)}};
        auto answer = ctx.call("POST", "/v1/account/terms", json::Value(std::move(body)), *token);
        if (!answer) return std::unexpected(answer.error());
        if (!answer->success()) return std::unexpected(ctx.failed(*answer));
    }
    return {};
}

// A url that is not a string does not end the search; the text is tried next. An empty string is
// accepted as a value.
std::expected<std::optional<Notice>, std::string> read_notice(const json::Value* value) {
    if (value == nullptr || value->is_null()) return std::optional<Notice>{};
    if (value->is_object()) {
        if (const json::Value* url = value->find("url"); url != nullptr && url->is_string())
            return std::optional<Notice>(Notice{Notice::Kind::Url, *url->as_string()});
        if (const json::Value* text = value->find("text"); text != nullptr && text->is_string())
            return std::optional<Notice>(Notice{Notice::Kind::Text, *text->as_string()});
    }
    return std::unexpected(std::string("data did not match any variant of untagged enum Notice"));
}

json::Value to_json(const std::optional<Notice>& notice) {
    if (!notice) return json::Value(nullptr);
    return json::Value(json::Object{{notice->kind == Notice::Kind::Url ? "url" : "text", json::Value(notice->value)}});
}

// A blank notice of either kind becomes none, which set_notice sends as a removal. Text is
// returned with its outer white space, which counts towards the 8,000 code points, while an
// address is trimmed first.
std::expected<std::optional<Notice>, AccountError> clean_notice(std::optional<Notice> notice) {
    if (!notice) return notice;
    if (notice->kind == Notice::Kind::Text) {
        if (text::trim_white_space(notice->value).empty()) return std::optional<Notice>{};
        if (text::code_points(notice->value).size() > 8000)
            return std::unexpected(AccountError{AccountError::Kind::BadNotice, "at most 8,000 characters"});
        return notice;
    }
    const std::string trimmed(text::trim_white_space(notice->value));
    if (trimmed.empty()) return std::optional<Notice>{};
    const auto points = text::code_points(trimmed);
    // White space within the address is refused here, before libcurl sees it, as are control
    // characters. The limit of 500 counts code points.
    const bool one_line = points.size() <= 500 && std::none_of(points.begin(), points.end(), [](char32_t c) {
                              return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || text::is_white_space(c);
                          });
    if (!one_line)
        return std::unexpected(AccountError{AccountError::Kind::BadNotice, "one line of at most 500 characters"});
    // With no base, a relative address does not parse. User and password parts are refused, and
    // the trimmed spelling is returned rather than one rebuilt from the parts.
    auto url = parse(trimmed, std::nullopt);
    if (!url || lower(url->scheme) != "https" || url->host.empty() || !url->user.empty() || !url->password.empty())
        return std::unexpected(AccountError{AccountError::Kind::BadNotice, "an https address"});
    return std::optional<Notice>(Notice{Notice::Kind::Url, trimmed});
}

// Returns what the answer holds, not what was sent. An answer without a notice member reads as
// none, but one that cannot be read is a Protocol error.
std::expected<std::optional<Notice>, AccountError> set_notice(const flows::Ctx& ctx, std::optional<Notice> notice) {
    auto cleaned = clean_notice(std::move(notice));
    if (!cleaned) return cleaned;
    auto token = ctx.token();
    if (!token) return std::unexpected(token.error());
    auto answer = ctx.call("PATCH", "/v1/account", json::Value(json::Object{{"notice", to_json(*cleaned)}}), *token);
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success()) {
        // Caught before ctx.failed so the caller gets the same error kind as from the local check.
        if (client::error_code(answer->body) == "bad_notice")
            return std::unexpected(AccountError{AccountError::Kind::BadNotice, "refused"});
        return std::unexpected(ctx.failed(*answer));
    }
    if (!answer->body.is_object()) return std::unexpected(AccountError{AccountError::Kind::Protocol, "answer"});
    auto held = read_notice(answer->body.find("notice"));
    if (!held) return std::unexpected(AccountError{AccountError::Kind::Protocol, "answer"});
    return std::move(*held);
}

// Checks the raw text first, then the resolved URL, and builds the result from the parsed parts.
// For a base of https on host h, "/yasal/x" resolves to port 443, matches the origin and comes
// back as https, h and that path, with the port left out; on 8443 the port stays.
std::expected<std::string, AccountError> legal_url(std::string_view base, std::string_view address) {
    const AccountError refused{AccountError::Kind::BadRequest, "legal page"};
    auto origin = parse(base, std::nullopt);
    if (!origin) return std::unexpected(refused);
    const std::string_view given = text::trim_white_space(address);
    // Dot segments in any spelling, queries and fragments are refused outright.
    const std::string folded = lower(std::string(given));
    // The raw text is searched because a lone '?' or '#' at the end leaves the parsed query and
    // fragment empty. Folding the case lets one search find both %2e and %2E.
    if (given.empty() || folded.find("..") != std::string::npos || folded.find("%2e") != std::string::npos ||
        given.find('?') != std::string_view::npos || given.find('#') != std::string_view::npos)
        return std::unexpected(refused);
    auto url = parse(given, base);
    if (!url) return std::unexpected(refused);
    // Resolving lets an absolute address, or one starting with "//", replace the base's host, so
    // scheme, host and port are all compared afterwards.
    const bool same_origin = lower(url->scheme) == lower(origin->scheme) && lower(url->host) == lower(origin->host) &&
                             url->port == origin->port;
    if (!same_origin || !url->user.empty() || !url->password.empty() || url->path.rfind("/yasal/", 0) != 0 ||
        url->path.find("..") != std::string::npos || !url->query.empty() || !url->fragment.empty())
        return std::unexpected(refused);
    std::string port = url->port;
    const bool default_port =
        (lower(url->scheme) == "https" && port == "443") || (lower(url->scheme) == "http" && port == "80");
    return fmt::format("{}://{}{}{}", lower(url->scheme), url->host, default_port ? "" : ":" + port, url->path);
}

// Goes through perform without a token and does not call ctx.failed, so no answer from the health
// path can sign the user out.
std::expected<void, AccountError> server_check(const flows::Ctx& ctx, std::chrono::milliseconds limit) {
    auto url = ctx.client.resolve("/healthz");
    if (!url) return std::unexpected(url.error());
    auto raw = ctx.client.perform("GET", *url, std::nullopt, std::nullopt, limit, true);
    if (!raw) {
        // The timeout is recognised by comparing whole errors, so this must match what the client
        // builds for one; other failures pass through unchanged.
        if (raw.error() == client::network("timeout"))
            return std::unexpected(AccountError{AccountError::Kind::Network, "the server did not answer in time"});
        return std::unexpected(raw.error());
    }
    // Redirects count as failures too: 204 passes, while 302 and 503 do not.
    if (raw->status < 200 || raw->status > 299)
        return std::unexpected(
            AccountError{AccountError::Kind::Server, fmt::format("HTTP {}", raw->status), "unavailable"});
    return {};
}

}  // namespace folio_harbor::account::kvkk
