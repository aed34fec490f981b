#pragma once

// The updater's entry of the plugin settings: where the release manifest is fetched from and
// the public key every downloaded update's signature must match.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::config {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // one HTTPS address of the beta channel's release manifest
    std::string pubkey;                  // Base64 of a minisign public-key file; empty when the build has none
    std::string windows_install_mode;    // "passive"

    // The entry as the JSON object {"endpoints":[…],"pubkey":"…","windows":{"installMode":"…"}}.
    std::string to_json() const;
};

// The settings of this build, from its release host and key.
UpdaterSettings updater_settings();

// Builds the settings from a release host and a key, checking both: the host must be a plain
// DNS name, the key empty or the 152-character Base64 text of a two-line minisign public-key
// file (a comment line, then the key line).
std::expected<UpdaterSettings, std::string> make_updater_settings(std::string_view release_host,
                                                                  std::string_view pubkey);

}  // namespace folio_harbor::config
