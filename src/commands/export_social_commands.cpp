/*
 * Exports an album as social images and renders small previews of them into a cache folder. Both
 * commands check the project, photos and logo first, build the asset index, fill in the studio
 * metadata and then call the social engine. The export runs as a job with progress and cancel; the
 * preview names its PNG files by a hash of the inputs, writes those not yet present and prunes the
 * folder to a fixed number of entries. A logo is read through the guard that check_reads returns,
 * so both handlers hold that guard until rendering has ended.
 */
#include "commands/export_social_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "color/digest.hpp"
#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_commands.hpp"
#include "commands/export_frame.hpp"
#include "commands/export_job.hpp"
#include "commands/jobs.hpp"
#include "commands/photo_commands.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/atomic_write.hpp"
#include "project_engine/active_read_roots.hpp"
#include "proof_engine/png_writer.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::commands::export_social {

namespace guard = path_guard;
namespace social = export_engine::social;
using export_engine::ExportError;
using export_engine::ExportProgress;
using preflight::assets::ExportAsset;

namespace {

// The project, the photos and the logo, checked before any work; the logo is then read
// through the folder its guard holds.
std::expected<std::optional<guard::GuardedPath>, CommandError> check_reads(
    const std::optional<std::string>& project_path, const std::optional<std::vector<ExportAsset>>& assets,
    social::SocialOptions& options) {
    // The logo is left out of the shared check and handled below, because its guard has to be
    // handed back to the caller.
    std::optional<export_engine::watermark_logo::LogoWatermark> no_logo;
    if (auto reads = check_export_reads(project_path, assets, no_logo); !reads) {
        return std::unexpected(CommandError(reads.error()));
    }
    // No logo, or a path of nothing but white space, is a success with an empty optional and
    // leaves the options untouched. An error is the outer std::expected, so callers test that
    // alone.
    if (!options.logo || text::trim_white_space(options.logo->image_path).empty()) {
        return std::optional<guard::GuardedPath>{};
    }
    auto checked = guard::ensure_allowed_read_path(options.logo->image_path, guard::extensions::kPicture);
    if (!checked) return std::unexpected(CommandError(checked.error()));
    // From here the options name the logo through the guard's descriptor and no longer by the
    // caller's path. The path is good only as long as the returned guard lives, so dropping the
    // return value early would leave the engine with a dead path.
    options.logo->image_path = checked->descriptor_path();
    return std::optional<guard::GuardedPath>(std::move(*checked));
}

// A null scope and an explicit All give the same text, so both lead to the same preview keys.
std::string scope_json(const std::optional<export_engine::ExportScope>& scope) {
    return json::write_compact(scope.value_or(export_engine::ExportScope{export_engine::scope::All{}}));
}

}  // namespace

// Hashes the three texts and then the position with SHA-256. The order of the parts belongs to the
// key: changing it renames the previews, and files cached earlier are no longer found.
std::string preview_key(const std::string& album_json, const std::string& options_json, const std::string& scope,
                        std::uint64_t position) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(album_json.size() + options_json.size() + scope.size() + 8);
    for (const std::string* part : {&album_json, &options_json, &scope})
        bytes.insert(bytes.end(), part->begin(), part->end());
    // Eight bytes, lowest first, whatever the machine's byte order: position 258 is appended as 02
    // 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(position >> (8 * i)));
    // 24 hexadecimal digits are 96 of the digest's 256 bits, which keeps the file name short.
    return color::sha256_hex(bytes).substr(0, 24);
}

std::expected<RenderedPreviews, ExportError> render_previews(const domain::album::Album& album,
                                                             const social::SocialOptions& options,
                                                             const social::SocialOptions& key_options,
                                                             const std::optional<export_engine::ExportScope>& scope,
                                                             const social::compose::AssetContext& assets,
                                                             const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(ExportError::io_text(ec.message()));
    // Rendering runs on each call, since its result tells how many images, and so how many keys,
    // there are. A cached file spares the encoding and the writing, not the rendering.
    auto previews = social::preview_social(album, options, scope.value_or(export_engine::ExportScope{}), assets);
    if (!previews) return std::unexpected(std::move(previews.error()));
    // These texts are shared by the images of one call; the place `k` in the loop is what tells
    // their keys apart.
    const std::string album_json = domain::album::write_album_compact(album);
    const std::string options_json = social::options_key_json(key_options);
    const std::string scope_text = scope_json(scope);
    RenderedPreviews out;
    out.warnings = std::move(previews->warnings);
    for (std::size_t k = 0; k < previews->images.size(); ++k) {
        const social::compose::Raster& image = previews->images[k];
        std::string key = preview_key(album_json, options_json, scope_text, k);
        const std::filesystem::path path = folder / (key + ".png");
        // A file under this name came from the same inputs and is kept as it is. If the test
        // itself fails it gives false, and the image is written again.
        if (!std::filesystem::is_regular_file(path, ec)) {
            // The encoder is given RGBA, four bytes a pixel: 300 by 200 must hold 240000 bytes.
            // The product is formed in std::size_t so that a large image does not wrap.
            if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
                return std::unexpected(ExportError::jpeg_encode("preview buffer"));
            }
            auto png = color::proof_engine::encode_png(image.pixels, image.width, image.height,
                                                       color::proof_engine::PixelKind::rgba8, std::nullopt);
            if (!png) return std::unexpected(ExportError::jpeg_encode(png.error().message));
            // A unique temporary name per call, so two calls for the same key never share one.
            auto written = platform::fs::atomic_write_bytes(path, std::string_view(*png),
                                                            platform::fs::AtomicWriteOptions{.mode = 0644});
            if (!written) return std::unexpected(ExportError::io(written.error()));
        }
        out.keys.push_back(std::move(key));
    }
    prune_previews(folder);
    return out;
}

void prune_previews(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that cannot be listed is left alone. Pruning reports no errors, so it cannot turn a
    // finished preview into a failure.
    if (ec) return;
    struct Entry {
        std::int64_t seconds;
        std::int64_t nanos;
        std::filesystem::path path;
    };
    std::vector<Entry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat info {};
        // lstat gives a link's own time and not its target's. An entry that has disappeared since
        // the listing, perhaps through another call's pruning, is skipped.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        entries.push_back({info.st_mtim.tv_sec, info.st_mtim.tv_nsec, it->path()});
    }
    if (entries.size() <= kKeptPreviews) return;
    // Oldest first. Nanoseconds separate files written within the same second, and the path
    // settles equal times, so the order is the same on each run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.seconds, a.nanos, a.path) < std::tie(b.seconds, b.nanos, b.path);
    });
    // With 50 entries, 0 + 48 and 1 + 48 are below 50 and 2 + 48 is not, so the two oldest go.
    // Adding on the left avoids an unsigned subtraction.
    for (std::size_t i = 0; i + kKeptPreviews < entries.size(); ++i) {
        std::filesystem::remove_all(entries[i].path, ec);
    }
}

namespace {

// export_social (task): `album`, `outputDir`, `options`, `scope`, `progress`, `projectPath`,
// `assets`. Replies the run's summary, or "<code>: <message>".
void wrap_export_social(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, output_dir, args.required<std::string>("outputDir"));
    CORVANE_TRY_ARG(invoke, options, args.required<social::SocialOptions>("options"));
    CORVANE_TRY_ARG(invoke, scope, args.optional<export_engine::ExportScope>("scope"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));

    // Output, then inputs: both checks come before the activity guard and the index, so a refused
    // request costs no work and is not counted as an export.
    auto folder = guard::ensure_allowed_directory(output_dir);
    if (!folder) return reply_error(invoke, folder.error());
    auto logo_guard = check_reads(project_path, assets, options);
    if (!logo_guard) return reply_error(invoke, std::move(logo_guard.error()));

    const ExportActivityGuard activity(flags);
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    options.metadata = studio_metadata_fallback(options.metadata);
    // This export's own flag: a cancel sent before it started does not reach it.
    const ExportJob job(jobs, JobKind::Export);
    // Called by the engine with its progress records; the reference to `progress` ties the sink to
    // this call.
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& record) {
        progress.send(json::to_value(record));
    };
    auto summary = social::export_social(album, output_dir, options, scope.value_or(export_engine::ExportScope{}),
                                         index, sink, [&job] { return job.flag.cancelled(); });
    if (!summary) return reply_error(invoke, CommandError(summary.error()));
    invoke.reply.ok(json::to_value(*summary));
}

// render_social_preview (task): `album`, `options`, `scope`, `projectPath`, `assets`.
// Replies {keys, warnings}.
void wrap_render_social_preview(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, options, args.required<social::SocialOptions>("options"));
    CORVANE_TRY_ARG(invoke, scope, args.optional<export_engine::ExportScope>("scope"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));

    // Copied before check_reads rewrites the logo path to a descriptor path. Keys built from the
    // rewritten path would depend on how the file happened to be opened and not on what the caller
    // asked for.
    social::SocialOptions key_options = options;
    auto logo_guard = check_reads(project_path, assets, options);
    if (!logo_guard) return reply_error(invoke, std::move(logo_guard.error()));
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    options.metadata = studio_metadata_fallback(options.metadata);
    // The filled-in metadata does belong to the key: after a change of the studio's details the
    // previews get new names and are not taken from the old files.
    key_options.metadata = options.metadata;
    // A preview starts no job and takes no activity guard, so it cannot be cancelled through the
    // registry and does not count as an export.
    auto previews =
        render_previews(album, options, key_options, scope, index, state.thumbnail_cache.folder() / "share");
    if (!previews) return reply_error(invoke, CommandError(previews.error()));
    json::Array keys;
    for (const std::string& key : previews->keys) keys.emplace_back(key);
    json::Array warnings;
    for (const std::string& w : previews->warnings) warnings.emplace_back(w);
    invoke.reply.ok(json::Value(
        json::Object{{"keys", json::Value(std::move(keys))}, {"warnings", json::Value(std::move(warnings))}}));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"export_social", CommandMode::Task, wrap_export_social},
    {"render_social_preview", CommandMode::Task, wrap_render_social_preview},
});

}  // namespace

// A view of static storage, valid for as long as the program runs.
std::span<const CommandRow> export_social_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::export_social
