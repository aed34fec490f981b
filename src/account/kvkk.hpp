#pragma once

// Terms acceptance, the photographer's privacy notice for clients, the service's legal pages
// and the health check of the account service.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/flows.hpp"
#include "json/value.hpp"

namespace folio_harbor::account::kvkk {

struct Acceptance {
    std::string doc, version, sha256;
};
// Every entry is checked before the first request; the entries sent before a refusal stay accepted.
[[nodiscard]] std::expected<void, AccountError> check_acceptances(const std::vector<Acceptance>& accepted);
[[nodiscard]] std::expected<void, AccountError> accept_terms(const flows::Ctx& ctx,
                                                             const std::vector<Acceptance>& accepted);

struct Notice {
    enum class Kind { Url, Text };
    Kind kind = Kind::Url;
    std::string value;
    friend bool operator==(const Notice&, const Notice&) = default;
};
// Reads {"url"} or {"text"} (the address first); null or absent is no notice.
[[nodiscard]] std::expected<std::optional<Notice>, std::string> read_notice(const json::Value* value);
[[nodiscard]] json::Value to_json(const std::optional<Notice>& notice);
[[nodiscard]] std::expected<std::optional<Notice>, AccountError> clean_notice(std::optional<Notice> notice);
// The notice as the service now holds it.
[[nodiscard]] std::expected<std::optional<Notice>, AccountError> set_notice(const flows::Ctx& ctx,
                                                                            std::optional<Notice> notice);

// An address on the service's own origin under "/yasal/", without query, fragment or "..".
[[nodiscard]] std::expected<std::string, AccountError> legal_url(std::string_view base, std::string_view address);

// Null when /healthz answers 2xx within the limit.
[[nodiscard]] std::expected<void, AccountError> server_check(const flows::Ctx& ctx,
                                                             std::chrono::milliseconds limit = std::chrono::seconds(8));

}  // namespace folio_harbor::account::kvkk
