/*
 * Answers the quick-adjust commands by turning a photo id into a tone sample and handing that to
 * the auto_adjust functions. Each wrapper reads its arguments, fetches the shared states, checks
 * the asset paths and only then touches pictures. sample_for() is the common path: it resolves the
 * preview, asks ToneCache and decodes the file on a miss. The cache is shared between tasks and
 * locks itself, while samples are immutable and held by shared_ptr, so a task can go on using one
 * after it was evicted.
 */
#include "commands/auto_adjust_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "auto_adjust/horizon_check.hpp"
#include "commands/analysis_commands.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/photo_commands.hpp"
#include "image_engine/file_classification.hpp"
#include "image_engine/vision/horizon.hpp"
#include "image_engine/vision/provider.hpp"
#include "path_guard/path_guard.hpp"
#include "project_engine/active_read_roots.hpp"
#include "text/base64.hpp"

namespace folio_harbor::commands {
namespace vision = image_engine::vision;
using auto_adjust::ToneSample;
using domain::album::ImageAdjust;
using preflight::assets::ExportAsset;
using project_engine::read_roots::ActiveReadRoots;

namespace {

// Uses the error_code overload so that a file that is missing or cannot be queried gives none and
// does not throw.
std::optional<std::filesystem::file_time_type> modified_time(const std::filesystem::path& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

using Assets = std::optional<std::vector<ExportAsset>>;

// Every asset path must be an existing image file the read check allows.
std::expected<void, CommandError> check_assets(const Assets& assets) {
    if (!assets) return {};
    for (const ExportAsset& asset : *assets) {
        // An asset without an absolute path has nothing to check here. The loop ends at the first
        // refused path, and its error becomes the reply of the whole command.
        if (!asset.absolute_path) continue;
        if (auto checked = path_guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name);
            !checked)
            return std::unexpected(CommandError(checked.error()));
    }
    return {};
}

// Holds references only, so it is valid just while the wrapper that built it runs.
struct Shared {
    AppState& state;
    ActiveReadRoots& read_roots;
    ToneCache& cache;
};

// Gives the sample of one photo, from the cache or freshly decoded. The preview is resolved again
// on each call, before the cache is asked, so a hit still depends on the current read roots and
// sources.
std::expected<ToneCache::Sample, std::string> sample_for(const std::string& photo_id, const Assets& assets,
                                                         const Shared& shared) {
    const std::array ids{photo_id};
    const SourceMap sources = collect_sources(ids, assets, shared.state.thumbnail_cache);
    const auto roots = shared.read_roots.snapshot();
    auto preview = resolve_preview(roots, sources, photo_id);
    if (!preview) return std::unexpected(preview.error());
    // The cache is not locked between this lookup and the put below. Two tasks may both miss and
    // decode the same preview; the later put then replaces the earlier entry, and both samples
    // stay usable.
    if (ToneCache::Sample hit = shared.cache.get(*preview)) return hit;
    auto loaded = load_tone_sample(*preview);
    if (!loaded) return std::unexpected(loaded.error());
    auto sample = std::make_shared<const ToneSample>(std::move(*loaded));
    // put() may decline the sample, so the local pointer is returned and not a second lookup.
    shared.cache.put(*preview, sample);
    return sample;
}

json::Value adjust_value(const ImageAdjust& adjust) { return json::to_value(adjust); }

json::Value distance_value(const auto_adjust::MatchDistance& d) {
    json::Object o;
    o.insert_or_assign("stops", json::Value(d.stops));
    o.insert_or_assign("neutral", json::Value(d.neutral));
    return json::Value(std::move(o));
}

// The shared state and the checked assets every command starts with; false when the
// invoke was answered.
#define CORVANE_QUICK_START(invoke, args, shared, assets)                           \
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));                  \
    CORVANE_TRY_ARG(invoke, read_roots, args.state<ActiveReadRoots>("read_roots")); \
    CORVANE_TRY_ARG(invoke, cache, args.state<ToneCache>("tone_cache"));            \
    const Shared shared{state, read_roots, cache};                                  \
    if (auto checked = check_assets(assets); !checked) return reply_error(invoke, checked.error())

}  // namespace

ToneCache::Sample ToneCache::get(const std::filesystem::path& path) const {
    // Read before taking the lock, so a slow disk does not hold up other tasks. A changed time
    // makes the entry miss, and the next put for that path replaces it.
    const auto modified = modified_time(path);
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.path == path && entry.modified == modified) return entry.sample;
    return nullptr;
}

// Stores the sample as the newest entry. A hit in get() does not move an entry, so age counts from
// the last put and not from the last use.
void ToneCache::put(const std::filesystem::path& path, Sample sample) {
    if (!sample || sample->faces_unknown) return;
    auto modified = modified_time(path);
    const std::lock_guard lock(mutex_);
    // The old entry of the same path goes first, so a replacement does not push out another photo.
    // With 48 entries, storing a known path drops to 47 and returns to 48. A new path finds the
    // cache full, grows it to 49 and then loses the entry at the front.
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    const bool full = entries_.size() >= kCapacity;
    entries_.push_back({path, modified, std::move(sample)});
    if (full) entries_.erase(entries_.begin());
}

std::size_t ToneCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

const json::Fields<MatchInput>& json_record(json::Tag<MatchInput>) {
    using M = MatchInput;
    // Built on the first call and shared afterwards. An input without `adjust` reads as a default
    // ImageAdjust, so {"photoId": "a"} is a complete entry.
    static const json::Fields<M> fields{
        "MatchInput",
        json::field("photoId", &M::photo_id),
        json::field_with_default("adjust", &M::adjust, ImageAdjust{}),
    };
    return fields;
}

// Only an unreadable picture is an error. When the face search fails, the sample is made with no
// boxes and marked, which lets the command answer while ToneCache::put() declines to keep it.
std::expected<ToneSample, std::string> load_tone_sample(const std::filesystem::path& path) {
    auto picture = vision::load_upright_picture(path);
    if (!picture) return std::unexpected("preview could not be read: " + picture.error().display());
    std::vector<image_engine::analysis::NormRect> boxes;
    const vision::VisionProvider provider;
    auto faces = provider.run(path, {.faces = true});
    if (faces)
        for (const auto& face : faces->faces) boxes.push_back(face.rect);
    // Borrows the pixels of `picture`, which must live until from_image returns. The last value is
    // the row length in bytes at three bytes a pixel: 640 pixels make 1920.
    const auto_adjust::RgbImage image{picture->rgb.data(), static_cast<std::uint32_t>(picture->width),
                                      static_cast<std::uint32_t>(picture->height), picture->width * 3};
    ToneSample sample = ToneSample::from_image(image, boxes);
    // Tells "no faces found" from "search failed"; both leave `boxes` empty.
    sample.faces_unknown = !faces.has_value();
    return sample;
}

namespace {

void wrap_photo_histogram_sample(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, photo_id, args.required<std::string>("photoId"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    // Declares `shared` along with `state`, `read_roots` and `cache`, so a wrapper cannot use
    // these names itself. It returns from the wrapper once it has answered with an error, and
    // `assets` must already have been read.
    CORVANE_QUICK_START(invoke, args, shared, assets);
    auto sample = sample_for(photo_id, assets, shared);
    if (!sample) return reply_error(invoke, CommandError(sample.error()));
    const ToneSample& s = **sample;
    json::Object reply;
    reply.insert_or_assign("width", json::Value(s.width));
    reply.insert_or_assign("height", json::Value(s.height));
    // The element count is passed as a byte count, which holds only while a pixel element is one
    // byte. Base64 makes four characters of three bytes, so 300 bytes become 400 characters.
    reply.insert_or_assign("rgb", json::Value(text::encode_base64(std::string_view(
                                      reinterpret_cast<const char*>(s.pixels.data()), s.pixels.size()))));
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_quick_adjust_auto(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, photo_id, args.required<std::string>("photoId"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_QUICK_START(invoke, args, shared, assets);
    // The reported time covers finding or decoding the sample and the adjustment, but not the
    // argument and path checks. A cached photo therefore shows a much shorter time.
    const auto started = std::chrono::steady_clock::now();
    auto sample = sample_for(photo_id, assets, shared);
    if (!sample) return reply_error(invoke, CommandError(sample.error()));
    const auto_adjust::AutoAdjust result = auto_adjust::auto_adjust(**sample);
    const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    json::Object reply;
    reply.insert_or_assign("adjust", adjust_value(result.adjust));
    reply.insert_or_assign("faces", json::Value(static_cast<std::uint64_t>(result.faces)));
    reply.insert_or_assign("skinLimited", json::Value(result.skin_limited));
    // The reply key differs from the field name, as does `blank` for `flat` below, while
    // quick_adjust_match sends its own `unchanged` under that name. Renaming a field must leave
    // the keys alone.
    reply.insert_or_assign("balanced", json::Value(result.unchanged));
    reply.insert_or_assign("millis", json::Value(millis));
    reply.insert_or_assign("blank", json::Value(result.flat));
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_quick_adjust_match(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, target, args.required<MatchInput>("target"));
    CORVANE_TRY_ARG(invoke, photos, args.required<std::vector<MatchInput>>("photos"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    // Refused before any path check or decoding. Exactly kMatchPhotoLimit photos are still
    // accepted.
    if (photos.size() > kMatchPhotoLimit)
        return reply_error(invoke, CommandError(fmt::format("too many photos to match: {} (at most {})", photos.size(),
                                                            kMatchPhotoLimit)));
    CORVANE_QUICK_START(invoke, args, shared, assets);
    auto target_sample = sample_for(target.photo_id, assets, shared);
    if (!target_sample) return reply_error(invoke, CommandError(target_sample.error()));
    // All samples are gathered before the first match, so one unreadable photo fails the request
    // and no partial list is sent. A request may name more photos than the cache holds; the
    // pointers kept here keep evicted samples alive until the reply is built.
    std::vector<ToneCache::Sample> samples;
    samples.reserve(photos.size());
    for (const MatchInput& photo : photos) {
        auto sample = sample_for(photo.photo_id, assets, shared);
        if (!sample) return reply_error(invoke, CommandError(sample.error()));
        samples.push_back(std::move(*sample));
    }
    json::Array reply;
    // samples[i] belongs to photos[i], so the reply keeps the order of the request, repeated ids
    // included. An empty `photos` gives an empty array, though the target must still load.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto outcome = auto_adjust::match_to({**target_sample, target.adjust}, {*samples[i], photos[i].adjust});
        json::Object entry;
        entry.insert_or_assign("photoId", json::Value(photos[i].photo_id));
        entry.insert_or_assign("adjust", adjust_value(outcome.adjust));
        entry.insert_or_assign("before", distance_value(outcome.before));
        entry.insert_or_assign("after", distance_value(outcome.after));
        entry.insert_or_assign("skinLimited", json::Value(outcome.skin_limited));
        entry.insert_or_assign("unchanged", json::Value(outcome.unchanged));
        reply.push_back(json::Value(std::move(entry)));
    }
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_straighten_auto(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, photo_id, args.required<std::string>("photoId"));
    CORVANE_TRY_ARG(invoke, flip_h, args.required<bool>("flipH"));
    CORVANE_TRY_ARG(invoke, flip_v, args.required<bool>("flipV"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_QUICK_START(invoke, args, shared, assets);
    const std::array ids{photo_id};
    const SourceMap sources = collect_sources(ids, assets, shared.state.thumbnail_cache);
    // The horizon search needs the preview's path, which sample_for() does not hand back, so it is
    // resolved here as well.
    auto preview = resolve_preview(shared.read_roots.snapshot(), sources, photo_id);
    if (!preview) return reply_error(invoke, CommandError(preview.error()));
    auto sample = sample_for(photo_id, assets, shared);
    if (!sample) return reply_error(invoke, CommandError(sample.error()));
    auto decided = auto_adjust::straighten_decision(vision::detect_horizon(*preview), **sample, flip_h, flip_v);
    if (!decided) return reply_error(invoke, CommandError(decided.error()));
    invoke.reply.ok(auto_adjust::to_json(*decided));
}

// Each of these may decode a picture and search it for faces, hence Task for all four.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"photo_histogram_sample", CommandMode::Task, wrap_photo_histogram_sample},
    {"quick_adjust_auto", CommandMode::Task, wrap_quick_adjust_auto},
    {"quick_adjust_match", CommandMode::Task, wrap_quick_adjust_match},
    {"straighten_auto", CommandMode::Task, wrap_straighten_auto},
});

}  // namespace

std::span<const CommandRow> auto_adjust_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
