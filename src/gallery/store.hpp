#pragma once

// The local record of each client gallery, one file DATA/galleries/<id>.json (0600), with the
// gallery's PIN kept in the keychain item "gallery-pin-<id>", never in the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery_error.hpp"
#include "gallery/wire.hpp"
#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::gallery {

enum class RecordState { uploading, open, incomplete, expired, deleted, unmanaged };

[[nodiscard]] constexpr bool is_closed(RecordState state) {
    return state == RecordState::expired || state == RecordState::deleted;
}

struct PendingUpload {
    std::string file;
    std::uint64_t bytes = 0;
    std::string url;  // pre-signed: a credential, never logged or shown in an error
    std::int64_t expires_at = 0;
    friend bool operator==(const PendingUpload&, const PendingUpload&) = default;
};

struct RecordItem {
    std::string id;
    wire::ItemKind kind = wire::ItemKind::photo;
    std::string name;
    std::optional<std::string> stem;
    std::optional<std::string> spread_id;
    std::vector<wire::SpreadBox> boxes;
    std::optional<PendingUpload> pending;
    friend bool operator==(const RecordItem&, const RecordItem&) = default;
};

enum class SkipReason { smallPreview, noPreview, unreadable };

struct Skipped {
    std::string name;
    SkipReason reason = SkipReason::unreadable;
    std::optional<std::uint32_t> long_edge;  // only with smallPreview
    friend bool operator==(const Skipped&, const Skipped&) = default;
};

struct StoredResult {
    std::int64_t received_at = 0;
    std::string hash;
    wire::GalleryResult result;
    friend bool operator==(const StoredResult&, const StoredResult&) = default;
};

struct AppliedResult {
    std::string hash;
    std::int64_t at = 0;
    std::optional<std::uint32_t> copied;
    std::optional<std::uint32_t> missing;
    friend bool operator==(const AppliedResult&, const AppliedResult&) = default;
};

struct Applied {
    std::optional<AppliedResult> selection;
    std::optional<AppliedResult> approval;
    friend bool operator==(const Applied&, const Applied&) = default;
};

struct GalleryRecord {
    std::string id;
    std::string server;
    std::string title;
    std::optional<std::string> names;
    std::optional<std::string> studio;
    std::optional<std::string> contact;
    std::optional<std::string> note;
    bool note_hidden = false;
    std::string url;
    std::string pin;
    std::int64_t created_at = 0;
    std::int64_t expires_at = 0;
    std::optional<wire::SelectionMode> selection;
    bool approval = false;
    RecordState state = RecordState::uploading;
    std::optional<std::string> shoot;
    std::optional<std::string> shoot_key;
    bool unfinished = false;
    Applied applied;
    std::optional<std::string> album_id;
    std::vector<RecordItem> items;
    std::vector<Skipped> skipped;
    std::optional<wire::GalleryStatus> status;
    std::vector<StoredResult> results;
    std::optional<std::string> key_id;
    friend bool operator==(const GalleryRecord&, const GalleryRecord&) = default;

    // What a gallery the service no longer knows has become: deleted when it was made under
    // this account key (or under none), else unmanaged until its expiry and expired after.
    [[nodiscard]] RecordState missing_state(std::string_view key, std::int64_t now) const;
};

const json::EnumNames<RecordState>& json_enum(json::Tag<RecordState>);
const json::EnumNames<SkipReason>& json_enum(json::Tag<SkipReason>);
const json::Fields<PendingUpload>& json_record(json::Tag<PendingUpload>);
const json::Fields<RecordItem>& json_record(json::Tag<RecordItem>);
const json::Fields<Skipped>& json_record(json::Tag<Skipped>);
const json::Fields<StoredResult>& json_record(json::Tag<StoredResult>);
const json::Fields<AppliedResult>& json_record(json::Tag<AppliedResult>);
const json::Fields<Applied>& json_record(json::Tag<Applied>);
const json::Fields<GalleryRecord>& json_record(json::Tag<GalleryRecord>);

// The file form (pretty, pin always "") and the interface form (compact, with the pin).
[[nodiscard]] std::string file_form(const GalleryRecord& record);
[[nodiscard]] std::string interface_form(const GalleryRecord& record);
// The record as replies carry it: the pre-signed upload addresses (credentials) blanked.
[[nodiscard]] GalleryRecord for_interface(GalleryRecord record);
// Reads a record from file bytes: strict, texts cleaned, a Skipped's longEdge checked.
[[nodiscard]] std::expected<GalleryRecord, std::string> parse_record(std::string_view bytes);

namespace store {

inline constexpr std::size_t kRecordCap = 16u << 20;

[[nodiscard]] GalleryError io(std::string_view text);
// Appends the answer unless it equals the newest stored one; true when added.
bool add_result(GalleryRecord& record, const wire::GalleryResult& result, std::int64_t received);
// Marks the stored answer with this hash as applied; false when none has it.
bool mark_applied_counted(GalleryRecord& record, bool approval, std::string_view hash, std::int64_t at,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> counts);
// 16 hex digits: the first 8 bytes of BLAKE3 of the key.
[[nodiscard]] std::string key_id(std::string_view key);

}  // namespace store

class Store {
public:
    // `lock` serialises every read-and-rewrite of the folder's records (not re-entrant); the
    // stores of one folder share one.
    Store(std::filesystem::path folder, platform::keychain::KeychainHandle keychain,
          std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>())
        : folder_(std::move(folder)), keychain_(std::move(keychain)), lock_(std::move(lock)) {}

    // The folder alone: no keychain, no lock.
    [[nodiscard]] static std::expected<std::filesystem::path, GalleryError> path(const std::filesystem::path& folder,
                                                                                 std::string_view id);
    [[nodiscard]] static std::expected<GalleryRecord, GalleryError> read_file(const std::filesystem::path& folder,
                                                                              std::string_view id);

    // The records' lock, held by the caller of read_whole and write.
    [[nodiscard]] std::mutex& lock() const { return *lock_; }
    // The caller holds lock().
    [[nodiscard]] std::expected<GalleryRecord, GalleryError> read_whole(std::string_view id) const;
    [[nodiscard]] std::expected<void, GalleryError> write(GalleryRecord& record, bool store_pin) const;

    [[nodiscard]] std::expected<GalleryRecord, GalleryError> load(std::string_view id) const;
    // Every readable record with its PIN, newest first; never fails.
    [[nodiscard]] std::vector<GalleryRecord> list() const;
    [[nodiscard]] std::expected<void, GalleryError> save(const GalleryRecord& record) const;
    [[nodiscard]] std::expected<void, GalleryError> save_body(const GalleryRecord& record) const;
    [[nodiscard]] static std::expected<std::string, GalleryError> pin_of(platform::keychain::KeychainProvider& keychain,
                                                                         const GalleryRecord& record);
    [[nodiscard]] std::expected<void, GalleryError> remove(std::string_view id) const;

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    platform::keychain::KeychainHandle keychain_;
    std::shared_ptr<std::mutex> lock_;
};

}  // namespace folio_harbor::gallery
