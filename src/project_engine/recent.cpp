/*
 * Maintains the list of recently opened projects as one JSON document that is read whole, changed
 * in a local vector and written back whole. add_with_card and remove both take the entries from
 * read_all and hand the result to write_all, while list only sorts and cuts its own copy. An entry
 * is recognised by the exact text of its path, so two spellings of one location are two entries.
 * The card of an earlier entry has to be picked up before that entry is erased, because the new
 * entry is built from it.
 */
#include "project_engine/recent.hpp"

#include <algorithm>
#include <chrono>

#include "path_guard/path_facts.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/rfc3339.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::project_engine::recent {

namespace fs = std::filesystem;

// The key strings are the format of the stored list, so renaming one changes what existing files
// mean. Card values that are none are left out of the text altogether.
const json::Fields<RecentProject>& json_record(json::Tag<RecentProject>) {
    static const json::Fields<RecentProject> fields{
        "RecentProject",
        json::field("path", &RecentProject::path),
        json::field("title", &RecentProject::title),
        json::field("lastOpenedIso", &RecentProject::last_opened_iso),
        json::optional_field("spreadCount", &RecentProject::spread_count).omit_when_none(),
        json::optional_field("coverUrl", &RecentProject::cover_url).omit_when_none(),
        json::optional_field("pageWidthMm", &RecentProject::page_width_mm).omit_when_none(),
        json::optional_field("pageHeightMm", &RecentProject::page_height_mm).omit_when_none(),
    };
    return fields;
}

std::optional<std::string> file_stem_title(std::string_view path) {
    const auto names = path_guard::path_names(path);
    if (names.empty() || names.back() == "..") return std::nullopt;
    // A trailing "/." still names the last real component, as does a trailing "/".
    std::string_view name = names.back();
    // Only the last dot counts: "Trip.v2.albumproj" gives "Trip.v2". In ".hidden" the dot is at
    // position 0, so the name stays whole.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    // A file name on disk may hold bytes that are not UTF-8, while the title goes into JSON text.
    return text::utf8_lossy(name);
}

RecentProjectsStore::RecentProjectsStore(fs::path folder, std::function<std::string()> untitled_title)
    : folder_(std::move(folder)), untitled_title_(std::move(untitled_title)) {}

RecentProjectsStore RecentProjectsStore::for_application(const platform::PlatformPaths& paths) {
    return RecentProjectsStore(paths.app_config_dir());
}

namespace {

// A list far larger than 20 entries with long cover addresses still fits.
constexpr std::size_t kMaxRecentFileBytes = 8 * 1024 * 1024;

}  // namespace

std::vector<RecentProject> RecentProjectsStore::read_all() const {
    // A list that does not exist yet fails here too and comes back empty, so the first add needs
    // no special case.
    const auto bytes = platform::fs::read_file(file(), {.cap = kMaxRecentFileBytes});
    if (!bytes) return {};
    auto parsed = json::read_from_text<std::vector<RecentProject>>(*bytes);
    if (!parsed) return {};
    return std::move(*parsed);
}

std::expected<void, storage::StorageError> RecentProjectsStore::write_all(
    const std::vector<RecentProject>& entries) const {
    // The folder may not exist on a first run, and the write below needs it.
    if (auto made = platform::ensure_private_dir(folder_); !made)
        return std::unexpected(storage::StorageError::io(made.error()));
    const std::string text = json::write_pretty(entries);
    return storage::to_storage_result(platform::fs::atomic_write_bytes(file(), std::string_view(text)));
}

std::vector<RecentProject> RecentProjectsStore::list() const {
    std::vector<RecentProject> entries = read_all();
    // The times are compared as text, which gives time order as long as they share one RFC 3339
    // form in UTC, as those from add_with_card do.
    std::stable_sort(entries.begin(), entries.end(), [](const RecentProject& a, const RecentProject& b) {
        return std::string_view(a.last_opened_iso) > std::string_view(b.last_opened_iso);
    });
    // Cutting after the sort drops the oldest times, not whatever stood last in the file.
    if (entries.size() > kMaxRecentProjects) entries.resize(kMaxRecentProjects);
    return entries;
}

std::expected<void, storage::StorageError> RecentProjectsStore::add_with_card(std::string_view path,
                                                                              std::string_view title,
                                                                              const RecentProjectCard& card) const {
    // Trimming serves only this test. The path is stored untrimmed, since its exact text is the
    // identity.
    if (text::trim_white_space(path).empty()) {
        return std::unexpected(storage::StorageError::invalid_path("recent project path cannot be empty"));
    }
    std::string chosen_title(text::trim_white_space(title));
    // A blank title falls back to the file stem, and untitled_title_ is called only when there is
    // no stem either.
    if (chosen_title.empty()) {
        auto stem = file_stem_title(path);
        chosen_title = stem ? std::move(*stem) : untitled_title_();
    }

    std::vector<RecentProject> entries = read_all();
    std::optional<RecentProject> earlier;
    if (auto it = std::find_if(entries.begin(), entries.end(), [&](const RecentProject& e) { return e.path == path; });
        it != entries.end()) {
        // This has to be a copy, because the erase below destroys the element. With duplicates in
        // the file, the first one supplies the card.
        earlier = *it;
    }
    std::erase_if(entries, [&](const RecentProject& e) { return e.path == path; });

    RecentProject entry;
    entry.path = std::string(path);
    entry.title = std::move(chosen_title);
    entry.last_opened_iso = platform::format_rfc3339_utc(std::chrono::system_clock::now());
    // Each card value falls back by itself: a card with 12 spreads and no cover stores 12 and
    // keeps the old cover. A none therefore cannot clear a stored value.
    entry.spread_count = card.spread_count ? card.spread_count : (earlier ? earlier->spread_count : std::nullopt);
    entry.cover_url = card.cover_url ? card.cover_url : (earlier ? earlier->cover_url : std::nullopt);
    entry.page_width_mm = card.page_width_mm ? card.page_width_mm : (earlier ? earlier->page_width_mm : std::nullopt);
    entry.page_height_mm =
        card.page_height_mm ? card.page_height_mm : (earlier ? earlier->page_height_mm : std::nullopt);

    entries.insert(entries.begin(), std::move(entry));
    // A new path in a full list makes 21 entries, and the one at the end of the file order goes,
    // without a look at its time.
    if (entries.size() > kMaxRecentProjects) entries.resize(kMaxRecentProjects);
    return write_all(entries);
}

std::expected<void, storage::StorageError> RecentProjectsStore::remove(std::string_view path) const {
    std::vector<RecentProject> entries = read_all();
    std::erase_if(entries, [&](const RecentProject& e) { return e.path == path; });
    return write_all(entries);
}

}  // namespace folio_harbor::project_engine::recent
