/*
 * Keeps each gallery as one JSON file named after its id, with the PIN held apart in the keychain.
 * The tables at the top map the record types to JSON; parse_record and file_form turn bytes into a
 * record and back. Store::write is the one place that saves a record file and applies the rules
 * for closed galleries and PINs. The public calls load, save, save_body and remove take the lock
 * themselves, while read_whole and write expect the caller to hold it, so that a read and the
 * write that follows can form one step.
 */
#include "gallery/store.hpp"

#include <oneapi/tbb/parallel_for.h>

#include <sys/stat.h>
#include <algorithm>

#include <fmt/format.h>

#include "platform/blake3_hash.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::gallery {

namespace {

// Used as an omit test, so that items without boxes leave the key out of the JSON.
template <class T>
bool vector_empty(const std::vector<T>& v) {
    return v.empty();
}
bool is_false(const bool& b) { return !b; }

// Writing, reading and removing a PIN all go through this name; a change to it would cut existing
// galleries off from their stored PINs.
std::string pin_item(std::string_view id) { return fmt::format("gallery-pin-{}", id); }

// Covers the parts of a record that hold wire types, the status and the results, so files written
// earlier get the same text cleaning when they are read.
void clean_record_texts(GalleryRecord& record) {
    if (record.status) wire::clean_texts(*record.status);
    for (auto& stored : record.results) wire::clean_texts(stored.result);
}

}  // namespace

// These strings stand in the stored files, so changing one means that older files holding it no
// longer match.
const json::EnumNames<RecordState>& json_enum(json::Tag<RecordState>) {
    static const json::EnumNames<RecordState> names{"RecordState",
                                                    {{RecordState::uploading, "uploading"},
                                                     {RecordState::open, "open"},
                                                     {RecordState::incomplete, "incomplete"},
                                                     {RecordState::expired, "expired"},
                                                     {RecordState::deleted, "deleted"},
                                                     {RecordState::unmanaged, "unmanaged"}},
                                                    json::EnumUnitForm::null_only};
    return names;
}

const json::EnumNames<SkipReason>& json_enum(json::Tag<SkipReason>) {
    static const json::EnumNames<SkipReason> names{"SkipReason",
                                                   {{SkipReason::smallPreview, "smallPreview"},
                                                    {SkipReason::noPreview, "noPreview"},
                                                    {SkipReason::unreadable, "unreadable"}},
                                                   json::EnumUnitForm::null_only};
    return names;
}

// An item carries this object only while its web copy is still to be sent; the upload removes the
// whole object, not single fields.
const json::Fields<PendingUpload>& json_record(json::Tag<PendingUpload>) {
    static const json::Fields<PendingUpload> fields{
        "PendingUpload",
        json::field("file", &PendingUpload::file),
        json::field("bytes", &PendingUpload::bytes),
        json::field("url", &PendingUpload::url),
        json::field("expiresAt", &PendingUpload::expires_at),
    };
    return fields;
}

const json::Fields<RecordItem>& json_record(json::Tag<RecordItem>) {
    static const json::Fields<RecordItem> fields{
        "RecordItem",
        json::field("id", &RecordItem::id),
        json::field("kind", &RecordItem::kind),
        json::field("name", &RecordItem::name),
        json::optional_field("stem", &RecordItem::stem).omit_when_none(),
        json::optional_field("spreadId", &RecordItem::spread_id).omit_when_none(),
        json::field_with_default("boxes", &RecordItem::boxes).omit_when(&vector_empty<wire::SpreadBox>),
        json::optional_field("pending", &RecordItem::pending).omit_when_none(),
    };
    return fields;
}

// `longEdge` is optional in this table because only one reason needs it; parse_record enforces
// that case.
const json::Fields<Skipped>& json_record(json::Tag<Skipped>) {
    static const json::Fields<Skipped> fields{
        "Skipped",
        json::field("name", &Skipped::name),
        json::field("reason", &Skipped::reason),
        json::optional_field("longEdge", &Skipped::long_edge).omit_when_none(),
    };
    return fields;
}

// The hash identifies the answer: add_result compares it and mark_applied_counted searches by it.
const json::Fields<StoredResult>& json_record(json::Tag<StoredResult>) {
    static const json::Fields<StoredResult> fields{
        "StoredResult",
        json::field("receivedAt", &StoredResult::received_at),
        json::field("hash", &StoredResult::hash),
        json::field("result", &StoredResult::result),
    };
    return fields;
}

const json::Fields<AppliedResult>& json_record(json::Tag<AppliedResult>) {
    static const json::Fields<AppliedResult> fields{
        "AppliedResult",
        json::field("hash", &AppliedResult::hash),
        json::field("at", &AppliedResult::at),
        json::optional_field("copied", &AppliedResult::copied).omit_when_none(),
        json::optional_field("missing", &AppliedResult::missing).omit_when_none(),
    };
    return fields;
}

// One slot for each kind of answer; applying a newer one replaces the older entry.
const json::Fields<Applied>& json_record(json::Tag<Applied>) {
    static const json::Fields<Applied> fields{
        "Applied",
        json::optional_field("selection", &Applied::selection),
        json::optional_field("approval", &Applied::approval),
    };
    return fields;
}

// Serves both the stored file and the form for the interface. `pin` is a plain field because the
// interface form carries it, while file_form blanks it for the disk. Fields with a default may be
// missing from a file, so a new field that older files lack should be declared with a default or
// as optional.
const json::Fields<GalleryRecord>& json_record(json::Tag<GalleryRecord>) {
    static const json::Fields<GalleryRecord> fields{
        "GalleryRecord",
        json::field("id", &GalleryRecord::id),
        json::field("server", &GalleryRecord::server),
        json::field("title", &GalleryRecord::title),
        json::optional_field("names", &GalleryRecord::names).omit_when_none(),
        json::optional_field("studio", &GalleryRecord::studio),
        json::optional_field("contact", &GalleryRecord::contact),
        json::optional_field("note", &GalleryRecord::note).omit_when_none(),
        json::field_with_default("noteHidden", &GalleryRecord::note_hidden, false).omit_when(&is_false),
        json::field("url", &GalleryRecord::url),
        json::field("pin", &GalleryRecord::pin),
        json::field("createdAt", &GalleryRecord::created_at),
        json::field("expiresAt", &GalleryRecord::expires_at),
        json::optional_field("selection", &GalleryRecord::selection),
        json::field("approval", &GalleryRecord::approval),
        json::field("state", &GalleryRecord::state),
        json::optional_field("shoot", &GalleryRecord::shoot),
        json::optional_field("shootKey", &GalleryRecord::shoot_key),
        json::field_with_default("unfinished", &GalleryRecord::unfinished, false),
        json::field_with_default("applied", &GalleryRecord::applied),
        json::optional_field("albumId", &GalleryRecord::album_id),
        json::field_with_default("items", &GalleryRecord::items),
        json::field_with_default("skipped", &GalleryRecord::skipped),
        json::optional_field("status", &GalleryRecord::status),
        json::field_with_default("results", &GalleryRecord::results),
        json::optional_field("keyId", &GalleryRecord::key_id).omit_when_none(),
    };
    return fields;
}

// Blanks the PIN on a copy, so the caller's record keeps it. Pending addresses are still written,
// since a later resume needs them.
std::string file_form(const GalleryRecord& record) {
    GalleryRecord copy = record;
    copy.pin.clear();
    return json::write_pretty(copy);
}

// Empties the pre-signed addresses but keeps the `pending` objects, so a reader can still tell
// which items are owed. The PIN is left in place.
GalleryRecord for_interface(GalleryRecord record) {
    for (auto& item : record.items)
        if (item.pending) item.pending->url.clear();
    return record;
}

std::string interface_form(const GalleryRecord& record) { return json::write_compact(for_interface(record)); }

std::expected<GalleryRecord, std::string> parse_record(std::string_view bytes) {
    auto record = json::read_from_text<GalleryRecord>(bytes);
    if (!record) return std::unexpected(record.error().message());
    for (const auto& skipped : record->skipped) {
        // The table cannot express a field that depends on another, so a small preview without its
        // size is refused here with a message in the style of the JSON reader.
        if (skipped.reason == SkipReason::smallPreview && !skipped.long_edge)
            return std::unexpected(std::string("missing field `longEdge` in struct Skipped"));
    }
    clean_record_texts(*record);
    return std::move(*record);
}

// Chooses the state from the key in use. With no recorded key id, or one that matches `key`, the
// answer is deleted. With a different key it depends on the time: for expires_at 1000, now 999
// gives unmanaged and now 1000 gives expired.
RecordState GalleryRecord::missing_state(std::string_view key, std::int64_t now) const {
    if (!key_id) return RecordState::deleted;
    if (store::key_id(key) == *key_id) return RecordState::deleted;
    return now < expires_at ? RecordState::unmanaged : RecordState::expired;
}

namespace store {

GalleryError io(std::string_view text) { return {GalleryError::Kind::Store, std::string(text)}; }

// Compares with the newest result only: answers A, A are kept once, while A, B, A are kept as
// three, so a return to an earlier answer stays visible. Changes the record in memory; on true the
// caller still has to save it.
bool add_result(GalleryRecord& record, const wire::GalleryResult& result, std::int64_t received) {
    std::string hash = wire::answer_hash(result);
    if (!record.results.empty() && record.results.back().hash == hash) return false;
    record.results.push_back({received, std::move(hash), result});
    return true;
}

bool mark_applied_counted(GalleryRecord& record, bool approval, std::string_view hash, std::int64_t at,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> counts) {
    // A hash that no stored result carries leaves the record untouched and returns false, so an
    // applied entry refers to an answer that was in the record at that time.
    const auto found = std::find_if(record.results.begin(), record.results.end(),
                                    [&](const StoredResult& stored) { return stored.hash == hash; });
    if (found == record.results.end()) return false;
    AppliedResult applied{std::string(hash), at, std::nullopt, std::nullopt};
    // Without counts, `copied` and `missing` stay unset, which is not the same as zero.
    if (counts) {
        applied.copied = counts->first;
        applied.missing = counts->second;
    }
    (approval ? record.applied.approval : record.applied.selection) = std::move(applied);
    return true;
}

// The first 16 hex digits of the hash, 64 bits: enough to tell keys apart without writing the key
// itself into the record.
std::string key_id(std::string_view key) { return platform::blake3_hex(key).substr(0, 16); }

}  // namespace store

// The id is checked before it becomes part of a file name, and reading, writing and removing all
// get their path here.
std::expected<std::filesystem::path, GalleryError> Store::path(const std::filesystem::path& folder,
                                                               std::string_view id) {
    if (!api::is_gallery_id(id)) return std::unexpected(GalleryError{GalleryError::Kind::BadId, "not a gallery id"});
    return folder / fmt::format("{}.json", id);
}

// Takes no lock and does not ask the keychain, so the PIN in the result is whatever the file
// holds, normally an empty string.
std::expected<GalleryRecord, GalleryError> Store::read_file(const std::filesystem::path& folder, std::string_view id) {
    auto file = path(folder, id);
    if (!file) return std::unexpected(file.error());
    auto bytes = platform::fs::read_file(*file, {.cap = store::kRecordCap});
    if (!bytes) {
        // A missing file gets its own kind, so that callers can tell an unknown gallery from a
        // file that cannot be read.
        if (bytes.error().is_not_found())
            return std::unexpected(GalleryError{GalleryError::Kind::NotFound, "no such gallery here"});
        return std::unexpected(store::io(bytes.error().message()));
    }
    auto record = parse_record(*bytes);
    if (!record) return std::unexpected(store::io(record.error()));
    return std::move(*record);
}

// Call with the lock held. May change the record it is given: a closed one loses its PIN, address
// and pending uploads. `store_pin` says whether a PIN that is not empty also goes to the keychain.
std::expected<void, GalleryError> Store::write(GalleryRecord& record, bool store_pin) const {
    auto file = path(folder_, record.id);
    if (!file) return std::unexpected(file.error());
    const std::string item = pin_item(record.id);
    if (is_closed(record.state)) {
        // A closed record that was written before has both fields empty, so later writes do not go
        // to the keychain again.
        if (!record.pin.empty() || !record.url.empty()) {
            // The keychain comes before the file. If it fails, the file still holds the address,
            // and the next write tries the removal again.
            if (auto removed = keychain_->remove(item); !removed)
                return std::unexpected(GalleryError{GalleryError::Kind::Keychain, removed.error().message()});
        }
        record.pin.clear();
        record.url.clear();
        for (auto& entry : record.items) entry.pending.reset();
    } else if (store_pin && !record.pin.empty()) {
        // Also before the file: the file form has no PIN, so writing it first could lose the PIN
        // of an older file if the keychain then failed.
        if (auto set = keychain_->set(item, record.pin); !set)
            return std::unexpected(GalleryError{GalleryError::Kind::Keychain, set.error().message()});
    }
    const std::string bytes = file_form(record);
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return std::unexpected(store::io(error.message()));
    ::chmod(folder_.c_str(), 0700);
    // Created 0600 before a byte is written: the file holds pre-signed addresses.
    if (auto written = platform::fs::atomic_write_bytes(*file, bytes, {.mode = 0600}); !written)
        return std::unexpected(store::io(written.error().message()));
    // Sets the mode once more on the final file; if that fails the call reports an error, although
    // the new content is already in place.
    if (::chmod(file->c_str(), 0600) != 0) return std::unexpected(store::io(std::generic_category().message(errno)));
    return {};
}

// A closed gallery gives an empty PIN without a keychain request. An open one whose entry is
// missing also gives an empty PIN; only a keychain failure is an error.
std::expected<std::string, GalleryError> Store::pin_of(platform::keychain::KeychainProvider& keychain,
                                                       const GalleryRecord& record) {
    if (is_closed(record.state)) return std::string();
    auto pin = keychain.get(pin_item(record.id));
    if (!pin) return std::unexpected(GalleryError{GalleryError::Kind::Keychain, pin.error().message()});
    return pin->value_or("");
}

// Call with the lock held, because it may rewrite the file. Unlike `list`, it fails when the
// keychain cannot be read.
std::expected<GalleryRecord, GalleryError> Store::read_whole(std::string_view id) const {
    auto record = read_file(folder_, id);
    if (!record) return record;
    if (!record->pin.empty()) {
        // An older file that still holds the PIN: move it to the keychain.
        if (auto written = write(*record, true); !written) return std::unexpected(written.error());
    }
    auto pin = pin_of(*keychain_, *record);
    if (!pin) return std::unexpected(pin.error());
    // Replaces whatever PIN the file had with the keychain's, after any move above has stored it
    // there.
    record->pin = std::move(*pin);
    return record;
}

std::expected<GalleryRecord, GalleryError> Store::load(std::string_view id) const {
    const std::lock_guard lock(*lock_);
    return read_whole(id);
}

// Never reports an error: an unreadable folder gives an empty list, an unreadable record is left
// out, and a keychain failure leaves the PIN empty.
std::vector<GalleryRecord> Store::list() const {
    std::vector<GalleryRecord> records;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder_, error);
    if (error) return records;
    std::vector<std::string> ids;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        // A record's file name is an id of 26 characters plus ".json", 31 in all, so temporary and
        // foreign files are passed over.
        if (name.size() != 31 || name.compare(26, 5, ".json") != 0) continue;
        const std::string id = name.substr(0, 26);
        if (api::is_gallery_id(id)) ids.push_back(id);
    }
    // The files are parsed side by side: each is replaced whole by its writers, so a read
    // without the lock sees one version or the other. Only a record that still carries its
    // PIN in the file is read again and rewritten under the lock.
    std::vector<std::optional<GalleryRecord>> read(ids.size());
    // Each task writes only to its own slot, so the slots need no lock; a file that fails to read
    // leaves its slot empty.
    oneapi::tbb::parallel_for(std::size_t{0}, ids.size(), [&](std::size_t i) {
        if (auto record = read_file(folder_, ids[i])) read[i] = std::move(*record);
    });
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!read[i]) continue;
        std::expected<GalleryRecord, GalleryError> record = std::move(*read[i]);
        if (!record->pin.empty()) {
            const std::lock_guard lock(*lock_);
            // The first read was made without the lock, so another thread may have moved the PIN
            // or changed the record since then.
            record = read_file(folder_, ids[i]);
            if (!record) continue;
            if (!record->pin.empty()) {
                if (auto written = write(*record, true); !written) {
                    // A keychain failure happens before the file is touched, so the record can
                    // still be listed from the file; after any other failure it is left out.
                    if (written.error().kind != GalleryError::Kind::Keychain) continue;
                    record = read_file(folder_, ids[i]);
                    if (!record) continue;
                }
            }
        }
        auto pin = pin_of(*keychain_, *record);
        record->pin = pin ? std::move(*pin) : std::string();
        records.push_back(std::move(*record));
    }
    // Newest first; records with the same creation time keep the order in which the folder gave
    // them.
    std::stable_sort(records.begin(), records.end(),
                     [](const GalleryRecord& a, const GalleryRecord& b) { return a.created_at > b.created_at; });
    return records;
}

// Works on a copy, so what `write` clears for a closed gallery does not show in the caller's
// record. Stores the PIN as well.
std::expected<void, GalleryError> Store::save(const GalleryRecord& record) const {
    const std::lock_guard lock(*lock_);
    GalleryRecord copy = record;
    return write(copy, true);
}

// For changes that do not concern the PIN: an open gallery's keychain entry is left alone, while a
// closed gallery still has its entry removed.
std::expected<void, GalleryError> Store::save_body(const GalleryRecord& record) const {
    const std::lock_guard lock(*lock_);
    GalleryRecord copy = record;
    return write(copy, false);
}

std::expected<void, GalleryError> Store::remove(std::string_view id) const {
    const std::lock_guard lock(*lock_);
    auto file = path(folder_, id);
    if (!file) return std::unexpected(file.error());
    // The keychain entry goes first. If that fails, the file is still there and the removal can be
    // repeated; the other order could leave a PIN behind with no record that leads to it.
    if (auto removed = keychain_->remove(pin_item(id)); !removed)
        return std::unexpected(GalleryError{GalleryError::Kind::Keychain, removed.error().message()});
    std::error_code error;
    std::filesystem::remove(*file, error);
    // A file that is already gone counts as removed, so repeating the call is not an error.
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(store::io(error.message()));
    return {};
}

}  // namespace folio_harbor::gallery
