/*
 * Keeps the list of recently opened sessions in one JSON file, latest opened first and at most
 * kMaxEntries long. record_at and forget_at each read the whole list, change it and write it back
 * under one mutex, so that two threads do not lose each other's changes. list_at turns the stored
 * entries into what is shown, adding the cover, export time and availability from the disk at that
 * moment. delete_files removes a session's own files and leaves the list alone.
 */
#include "culling_session/recent.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "culling_session/files.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::recent {

namespace {

// One mutex serves every list path. It orders the threads of this process only.
std::mutex& file_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::expected<void, std::string> write_list(const std::filesystem::path& path, std::vector<Entry> sessions) {
    RecentFile file;
    file.version = 1;
    file.sessions = std::move(sessions);
    return write_json(path, file);
}

}  // namespace

const json::Fields<Entry>& json_record(json::Tag<Entry>) {
    static const json::Fields<Entry> fields{
        "Entry",
        json::field("key", &Entry::key),
        json::field("folder", &Entry::folder),
        json::field("folderName", &Entry::folder_name),
        json::field("frames", &Entry::frames),
        json::field("measured", &Entry::measured),
        json::field("reviewed", &Entry::reviewed),
        json::field_with_default("picked", &Entry::picked),
        json::field_with_default("rejected", &Entry::rejected),
        json::field_with_default("edit", &Entry::edit),
        json::field_with_default("remaining", &Entry::remaining),
        json::field("reviewSeconds", &Entry::review_seconds),
        json::field("openedMs", &Entry::opened_ms),
    };
    return fields;
}

const json::Fields<RecentFile>& json_record(json::Tag<RecentFile>) {
    static const json::Fields<RecentFile> fields{
        "RecentFile",
        json::field("version", &RecentFile::version),
        json::field("sessions", &RecentFile::sessions),
    };
    return fields;
}

const json::Fields<RecentSession>& json_record(json::Tag<RecentSession>) {
    static const json::Fields<RecentSession> fields{
        "RecentSession",
        json::field("key", &RecentSession::key),
        json::field("folderName", &RecentSession::folder_name),
        json::field("frames", &RecentSession::frames),
        json::field("measured", &RecentSession::measured),
        json::field("reviewed", &RecentSession::reviewed),
        json::field("picked", &RecentSession::picked),
        json::field("rejected", &RecentSession::rejected),
        json::field("edit", &RecentSession::edit),
        json::field("remaining", &RecentSession::remaining),
        json::field("exportedMs", &RecentSession::exported_ms),
        json::field("reviewSeconds", &RecentSession::review_seconds),
        json::field("openedMs", &RecentSession::opened_ms),
        json::field("available", &RecentSession::available),
        json::field("cover", &RecentSession::cover),
    };
    return fields;
}

std::filesystem::path recent_path() { return culling_dir() / "recent.json"; }

// A list of another version reads as empty, so the next session recorded with create starts a new
// list in its place.
std::vector<Entry> read(const std::filesystem::path& path) {
    RecentFile file = read_json<RecentFile>(path);
    if (file.version != 1) return {};
    return std::move(file.sessions);
}

std::expected<void, std::string> record(const std::string& key, const std::string& folder, const RecentCounts& counts,
                                        bool create) {
    return record_at(recent_path(), key, folder, counts, create);
}

// With create set this records an opening; without it, it only updates an entry already listed.
// Counts not given are carried over from the old entry.
std::expected<void, std::string> record_at(const std::filesystem::path& path, const std::string& key,
                                           const std::string& folder, const RecentCounts& counts, bool create) {
    std::lock_guard lock(file_mutex());
    std::vector<Entry> list = read(path);
    Entry old;
    const auto found = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.key == key; });
    if (found != list.end()) {
        // Copied before the erase, which ends the iterator's validity. Taking the old entry out
        // keeps one entry for each key.
        old = *found;
        list.erase(found);
    } else if (!create) {
        // An update for a session no longer listed succeeds without writing, so late counts do not
        // bring back a forgotten session.
        return {};
    }
    Entry entry;
    entry.key = key;
    entry.folder = folder;
    entry.folder_name = last_name(std::filesystem::path(folder));
    entry.frames = counts.frames != 0 ? counts.frames : old.frames;
    // Zero measured counts only on opening: with 120 stored, an opening with 0 stores 0, while an
    // update with 0 keeps 120.
    entry.measured = (create || counts.measured != 0) ? counts.measured : old.measured;
    if (counts.review) {
        entry.reviewed = counts.review->first;
        entry.review_seconds = counts.review->second;
    } else {
        entry.reviewed = old.reviewed;
        entry.review_seconds = old.review_seconds;
    }
    if (counts.marks) {
        entry.picked = counts.marks->picked;
        entry.rejected = counts.marks->rejected;
        entry.edit = counts.marks->edit;
        entry.remaining = counts.marks->remaining;
    } else {
        entry.picked = old.picked;
        entry.rejected = old.rejected;
        entry.edit = old.edit;
        entry.remaining = old.remaining;
    }
    // Only an opening renews the time, so count updates do not move a session up the list. An
    // entry without a time gets the present one.
    entry.opened_ms = (create || old.opened_ms == 0) ? now_ms() : old.opened_ms;
    list.insert(list.begin(), std::move(entry));
    // The new entry was put in front and the sort is stable, so it stays ahead of others with the
    // same time.
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.opened_ms > b.opened_ms; });
    // The list is sorted by now, so the cut drops the sessions opened longest ago.
    if (list.size() > kMaxEntries) list.resize(kMaxEntries);
    return write_list(path, std::move(list));
}

std::vector<RecentSession> list_at(const std::filesystem::path& path) {
    const std::filesystem::path dir = path.parent_path();
    std::vector<RecentSession> out;
    for (const Entry& e : read(path)) {
        RecentSession s;
        s.key = e.key;
        s.folder_name = e.folder_name;
        s.frames = e.frames;
        s.measured = e.measured;
        // Counts are held to the number of frames, so that 120 reviewed of 100 frames shows as
        // 100.
        s.reviewed = std::min(e.reviewed, e.frames);
        s.picked = std::min(e.picked, e.frames);
        // A missing count stays missing and does not turn into zero.
        const auto cut = [&](const std::optional<std::uint64_t>& v) {
            return v ? std::optional<std::uint64_t>(std::min(*v, e.frames)) : std::nullopt;
        };
        s.rejected = cut(e.rejected);
        s.edit = cut(e.edit);
        s.remaining = cut(e.remaining);
        s.review_seconds = e.review_seconds;
        s.opened_ms = e.opened_ms;
        // The stored key names files only when it has the key's form.
        if (is_session_key(e.key)) {
            if (auto cover = read_capped(dir / (e.key + ".cover.jpg"), kSmallFileCap))
                s.cover = "data:image/jpeg;base64," + text::encode_base64(*cover);
            struct stat st {};
            // The export time is the output record's modification time in milliseconds: 5 s and
            // 250000000 ns give 5250. Without that file it stays unset.
            if (::stat((dir / (e.key + ".output.json")).c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0)
                s.exported_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        }
        std::error_code error;
        // The error code form does not throw, so a folder that is gone or out of reach is still
        // listed, as not available.
        s.available = std::filesystem::is_directory(e.folder, error);
        out.push_back(std::move(s));
    }
    return out;
}

// A key that is not listed counts as success, and the file is not rewritten.
std::expected<void, std::string> forget_at(const std::filesystem::path& path, const std::string& key) {
    std::lock_guard lock(file_mutex());
    std::vector<Entry> list = read(path);
    const auto before = list.size();
    std::erase_if(list, [&](const Entry& e) { return e.key == key; });
    if (list.size() == before) return {};
    return write_list(path, std::move(list));
}

std::expected<void, std::string> delete_files(const std::filesystem::path& folder, const std::string& key) {
    // The prefix below decides what is deleted, so a text without the key's form must not get that
    // far.
    if (!is_session_key(key)) return {};
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return {};
    // The dot ends the key, so a longer name that merely starts with the same characters does not
    // match.
    const std::string prefix = key + ".";
    // The atomic writer's temporary files of the shoot's files go with them.
    const std::string hidden = "." + prefix;
    for (const auto& entry : it) {
        const std::string name = text::utf8_lossy(entry.path().filename().native());
        if (!name.starts_with(prefix) && !name.starts_with(hidden)) continue;
        std::error_code removed;
        std::filesystem::remove(entry.path(), removed);
        // Stops at the first file that cannot be removed; those removed before it stay removed,
        // and a later call can go on with the rest.
        if (removed) return std::unexpected("culling record: " + removed.message());
    }
    return {};
}

}  // namespace folio_harbor::culling_session::recent
