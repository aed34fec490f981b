#pragma once
// The social image commands: export_social writes the album's carousel slides, stories or
// mock-ups (with the contact sheet) into its share folder; render_social_preview renders the
// first item's images small into the thumbnail folder's share/ cache, which the album-asset
// scheme serves under share/<key>.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "domain/album/album.hpp"
#include "export_engine/scope.hpp"
#include "export_engine/social/export.hpp"

namespace folio_harbor::commands::export_social {

// Previews kept in the cache after each call.
inline constexpr std::size_t kKeptPreviews = 48;

// The 24 hexadecimal digits naming preview `position` of these inputs.
[[nodiscard]] std::string preview_key(const std::string& album_json, const std::string& options_json,
                                      const std::string& scope_json, std::uint64_t position);

struct RenderedPreviews {
    std::vector<std::string> keys;
    std::vector<std::string> warnings;
};
// Renders the previews and writes each one missing from the folder as <key>.png; then prunes.
// `key_options` are the options as the caller sent them (before their paths were checked).
[[nodiscard]] std::expected<RenderedPreviews, export_engine::ExportError> render_previews(
    const domain::album::Album& album, const export_engine::social::SocialOptions& options,
    const export_engine::social::SocialOptions& key_options, const std::optional<export_engine::ExportScope>& scope,
    const export_engine::social::compose::AssetContext& assets, const std::filesystem::path& folder);
// Keeps the 48 most recently written entries of the folder and deletes the others.
void prune_previews(const std::filesystem::path& folder);

[[nodiscard]] std::span<const CommandRow> export_social_command_rows();

}  // namespace folio_harbor::commands::export_social
