#pragma once

// A new gallery's copies and its opening on the service: `prepare` makes the web copies of a
// creation into the scratch folder "new" on up to eight threads, within the gallery's limits;
// `open` creates the gallery on the service, records it, moves the copies to the gallery's
// own scratch folder and declares the items, rolling everything back when a step after the
// first record fails.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "culling_engine/signals.hpp"
#include "domain/album/album.hpp"
#include "gallery/api.hpp"
#include "gallery/store.hpp"
#include "gallery/web_copy.hpp"
#include "gallery/wire.hpp"
#include "json/value.hpp"
#include "preflight/assets.hpp"

namespace folio_harbor::gallery::upload {

// The limits of one gallery.
inline constexpr std::size_t kMaxItems = 1500;
inline constexpr std::uint64_t kMaxBytes = 629'145'600;  // 600 MiB
// Items declared to the service a request.
inline constexpr std::size_t kDeclareBatch = 40;

// A creation request as preparation and opening see it.
struct Job {
    std::optional<std::pair<domain::album::Album, preflight::assets::AssetIndex>> album;
    std::string title;
    std::vector<culling_engine::signals::CullFrame> photos;  // gallery order
    std::vector<bool> recommended;                           // by photo position; missing: false
    std::optional<std::string> names;
    std::optional<std::string> studio;
    std::optional<std::string> contact;
    std::optional<std::string> note;
    web_copy::Marks marks;
    std::optional<std::string> shoot;      // the culling session's folder
    std::optional<std::string> shoot_key;  // that session's key
    std::optional<wire::SelectionMode> selection;
    bool approval = false;
};

// One copy written to the scratch folder.
struct Made {
    std::size_t index = 0;
    std::string name;
    std::string file;
    std::vector<wire::SpreadBox> boxes;
    std::optional<std::string> photo;
    std::optional<std::string> spread;
    std::uint64_t bytes = 0;
    wire::ItemKind kind = wire::ItemKind::photo;
    bool recommended = false;
};

struct Copies {
    std::filesystem::path folder;
    std::vector<Made> made;        // by item index
    std::vector<Skipped> skipped;  // by item index
    std::uint64_t bytes = 0;
};

// The replies of a creation that are no failure.
struct Created {
    GalleryRecord gallery;
};
struct OverLimit {
    std::size_t items = 0;
    std::uint64_t bytes = 0;
    std::size_t max_items = 0;
    std::uint64_t max_bytes = 0;
    std::vector<Skipped> skipped;
};
struct MonthlyQuota {
    std::string quota;  // "bytes" or "galleries"
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
    std::uint64_t needed = 0;
    std::int64_t resets_at = 0;
};
struct NothingToSend {
    std::vector<Skipped> skipped;
};
struct Cancelled {};
using Outcome = std::variant<Created, OverLimit, MonthlyQuota, NothingToSend, Cancelled>;

// {"outcome": "<tag>", ...}: the created gallery as the interface gets it (no upload address).
[[nodiscard]] json::Value outcome_value(const Outcome& outcome);
// {"phase":"copies","done":n,"total":n}
[[nodiscard]] json::Value copies_progress(std::size_t done, std::size_t total);

using Prepared = std::variant<Copies, Outcome>;
using ProgressSink = std::function<void(const json::Value&)>;

// "00042.webp" for index 42.
[[nodiscard]] std::string copy_file_name(std::size_t index);
// "spread-07", "spread-123".
[[nodiscard]] std::string spread_name(std::uint64_t spread_number);
// The names a new gallery shows: the album's when there is one, else the job's; trimmed,
// none when blank.
[[nodiscard]] std::optional<std::string> couple_names(const Job& job);

// Makes every copy of the job into `folder` (existing and empty). Photos on up to `threads`
// threads, spreads after them on the calling thread; a copy that cannot be written fails the
// preparation with "gallery.disk: …", a spread that cannot be made with "gallery.spread: …".
[[nodiscard]] std::expected<Prepared, GalleryError> prepare(const Job& job, const std::filesystem::path& folder,
                                                            std::size_t threads, std::size_t max_items,
                                                            std::uint64_t max_bytes, const std::atomic<bool>& cancel,
                                                            const ProgressSink& progress);

// The body of the create request, and of one batch of item declarations (box element ids stay
// local).
[[nodiscard]] std::string create_body(const Job& job);
[[nodiscard]] std::string declare_body(std::span<const Made> batch);

// What opening does on a 401 answer to the create request (signs the photographer out).
using SignOut = std::function<void()>;

// Creates the gallery on the service and records it (state uploading), moves the copies to
// scratch_root/<id> and declares the items; the saved record, or a failure text. `now` gives
// the record's creation time.
[[nodiscard]] std::expected<GalleryRecord, GalleryError> open(const api::Api& api, const std::string& token,
                                                              const std::string& account_key, const Store& store,
                                                              const Job& job, const Copies& copies,
                                                              const std::filesystem::path& scratch_root,
                                                              const std::atomic<bool>& cancel, const SignOut& sign_out,
                                                              std::int64_t now);

}  // namespace folio_harbor::gallery::upload
