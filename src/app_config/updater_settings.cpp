/*
 * Turns a release host and a public key into the updater's settings and writes them as JSON.
 * make_updater_settings runs both checks before it builds anything, so a value it returns has
 * passed them; updater_settings feeds it the build's own values and falls back to settings without
 * endpoint or key on failure. The JSON is put together by hand, with the values passed through
 * append_json_string.
 */
#include "app_config/updater_settings.hpp"

#include <optional>

#include <fmt/format.h>

#include "app_config/build_values.hpp"
#include "text/base64.hpp"

namespace folio_harbor::config {

namespace {

constexpr std::string_view kManifestPath = "/beta/latest.json";
constexpr std::size_t kPubkeyTextLength = 152;
constexpr std::size_t kMinisignKeyBytes = 42;  // "Ed", 8-byte key id, 32-byte Ed25519 key

// Lets through only letters, digits, dashes and single inner dots, so the host cannot bring a
// scheme, port, path or quote into the address made from it.
bool valid_host(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
    for (char c : host) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return host.find("..") == std::string_view::npos;
}

// Gives the reason a key is refused, or nothing when it is accepted; an empty key is accepted.
std::optional<std::string> pubkey_problem(std::string_view pubkey) {
    if (pubkey.empty()) return std::nullopt;
    if (pubkey.size() != kPubkeyTextLength) return fmt::format("expected {} characters", kPubkeyTextLength);
    auto file = text::decode_base64(pubkey);
    if (!file) return std::string("not Base64");
    std::string_view text = *file;
    // One final line break is dropped first, so the search below must find exactly one, the break
    // between comment and key.
    if (text.ends_with('\n')) text.remove_suffix(1);
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos || text.find('\n', newline + 1) != std::string_view::npos) {
        return std::string("expected two lines");
    }
    if (!text.starts_with("untrusted comment:")) return std::string("the first line is not a comment");
    // The key line is Base64 inside the outer Base64, so it is decoded a second time before its 42
    // bytes are counted.
    auto key = text::decode_base64(text.substr(newline + 1));
    if (!key || key->size() != kMinisignKeyBytes || !key->starts_with("Ed")) {
        return std::string("the second line is not an Ed25519 minisign key");
    }
    return std::nullopt;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string UpdaterSettings::to_json() const {
    std::string out = "{\"endpoints\":[";
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, endpoints[i]);
    }
    out += "],\"pubkey\":";
    append_json_string(out, pubkey);
    out += ",\"windows\":{\"installMode\":";
    append_json_string(out, windows_install_mode);
    out += "}}";
    return out;
}

std::expected<UpdaterSettings, std::string> make_updater_settings(std::string_view release_host,
                                                                  std::string_view pubkey) {
    if (!valid_host(release_host)) {
        return std::unexpected(fmt::format("updater: invalid release host `{}`", release_host));
    }
    if (auto problem = pubkey_problem(pubkey)) {
        return std::unexpected(fmt::format("updater: invalid public key: {}", *problem));
    }
    UpdaterSettings settings;
    settings.endpoints.push_back(fmt::format("https://{}{}", release_host, kManifestPath));
    settings.pubkey = std::string(pubkey);
    settings.windows_install_mode = "passive";
    return settings;
}

UpdaterSettings updater_settings() {
    auto settings = make_updater_settings(CORVANE_RELEASE_HOST, CORVANE_UPDATER_PUBKEY);
    if (settings) return std::move(*settings);
    // Malformed build values are reported when the application context is built; with them
    // there is nothing to fetch and no key to verify against.
    return UpdaterSettings{{}, {}, "passive"};
}

}  // namespace folio_harbor::config
