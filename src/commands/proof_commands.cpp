/*
 * Answers the soft-proof commands by turning an invoke into a call on the shared ProofEngine. A
 * render works through its request first: the paths go past the guard, the optional asset list is
 * read, and an asset index is built from the album, that list and a snapshot of the read roots.
 * IndexPhotos then presents the index to the engine as its photo source. A cancel needs no request
 * and acts on the same engine state, which is where the two commands meet.
 */
#include "commands/proof_commands.hpp"

#include <array>

#include "color/profiles.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "commands/photo_commands.hpp"
#include "image_engine/file_classification.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/active_read_roots.hpp"
#include "proof_engine/engine.hpp"
#include "proof_engine/proof_engine.hpp"

namespace folio_harbor::commands {

namespace guard = path_guard;
using color::proof_engine::ProofEngine;
using color::proof_engine::ProofRequest;
using color::proof_engine::ProofResult;
using preflight::assets::AssetIndex;
using preflight::assets::ExportAsset;
using project_engine::read_roots::ActiveReadRoots;

namespace {

// The asset index as the rasterizer reads photos.
class IndexPhotos final : public rasterizer::PhotoSource {
public:
    // Keeps a reference, not a copy, so the index has to outlive this object.
    explicit IndexPhotos(const AssetIndex& index) : index_(index) {}
    std::optional<std::filesystem::path> resolved_path(std::string_view photo_id) const override {
        return index_.resolved_path(photo_id);
    }
    // A photo the index does not know gets 1, the EXIF value for an upright picture, so it counts
    // as needing no turn.
    std::uint16_t exif_orientation(std::string_view photo_id) const override {
        const auto* record = index_.find(photo_id);
        return record != nullptr ? record->exif_orientation : std::uint16_t(1);
    }
    platform::fs::FsResult<platform::fs::OpenedFile> open_photo(std::string_view photo_id,
                                                                const std::filesystem::path& path) const override {
        return index_.open_photo(photo_id, path);
    }

private:
    const AssetIndex& index_;
};

// A refusal from the arguments, the guard, the index or the renderer leaves through the error
// side; the wrapper hands either side to reply.
std::expected<ProofResult, CommandError> render_proof(const Args& args, std::string_view command) {
    auto request = CORVANE_TRY(args.required<ProofRequest>("request"));
    auto roots = CORVANE_TRY(args.state<ActiveReadRoots>("roots"));
    auto state = CORVANE_TRY(args.state<AppState>("state"));
    auto engine = CORVANE_TRY(args.state<ProofEngine>("engine"));
    if (request.project_path)
        CORVANE_TRY(guard::ensure_allowed_read_path(*request.project_path, guard::extensions::kProject));
    std::optional<std::vector<ExportAsset>> assets;
    // A missing list and a null one both leave `assets` without a value, while an empty array
    // gives an empty list, so the index builder can tell the two apart.
    if (request.assets && !request.assets->is_null()) {
        auto read = json::read_from_value<std::vector<ExportAsset>>(*request.assets);
        if (!read) return std::unexpected(CommandError(invalid_args("request", command, read.error().message())));
        // Entries without an absolute path have nothing to check here. One refused path ends the
        // command before the index is built.
        for (const ExportAsset& asset : *read)
            if (asset.absolute_path)
                CORVANE_TRY(guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name));
        assets = std::move(*read);
    }
    auto held = build_held_asset_index(request.album, request.project_path, assets,
                                       thumbnail_lookup(state.get().thumbnail_cache), roots.get().snapshot());
    if (!held) return std::unexpected(CommandError(held.error()));
    const AssetIndex& index = *held;
    // `photos` refers to `index`, which comes from `held`, so all three stay in scope until the
    // render returns.
    const IndexPhotos photos(index);
    const auto store =
        color::profiles::ProfileStore::in_data_dir(platform::PlatformPaths::from_environment().app_data_dir());
    auto rendered = color::proof_engine::render(engine.get(), request, photos, store);
    if (!rendered) return std::unexpected(CommandError(rendered.error().reply_text()));
    return *rendered;
}

// render_proof: `request` (an object, or an array of 4 to 13 values); the ProofResult, or
// "proof.cancelled", "proof.invalid_request: ...", "proof.color_failed: ...",
// "proof.io_failed: ..." or the path guard's refusal.
void wrap_render_proof(Invoke& invoke) {
    const Args args(invoke);
    reply(invoke, render_proof(args, invoke.command));
}

// cancel_proof: no arguments; null.
void wrap_cancel_proof(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, engine, args.state<ProofEngine>("engine"));
    engine.cancel();
    invoke.reply.ok(nullptr);
}

// The rows stand in order of command name.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cancel_proof", CommandMode::AtOnce, wrap_cancel_proof},
    {"render_proof", CommandMode::Task, wrap_render_proof},
});

}  // namespace

std::span<const CommandRow> proof_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
