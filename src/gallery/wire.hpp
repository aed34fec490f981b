#pragma once

// The records exchanged with the gallery service and the client's answers, with their one
// reader and writer each: the compact form goes to the service and the interface (and is the
// input of the answer hash), the pretty form only into the record files.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::gallery::wire {

namespace shown {
// Drops control and direction characters from a text the service sent; line breaks stay only
// with keep_newlines (a carriage return is then dropped), else become spaces.
[[nodiscard]] std::string clean(std::string_view text, bool keep_newlines);
}  // namespace shown

struct SelectionMode {
    std::optional<std::uint32_t> limit;
    friend bool operator==(const SelectionMode&, const SelectionMode&) = default;
};

enum class ItemKind { photo, spread };

struct SpreadBox {
    std::string photo_id;
    double x = 0, y = 0, w = 0, h = 0;
    std::optional<std::string> element_id;
    friend bool operator==(const SpreadBox&, const SpreadBox&) = default;
};

struct ItemDecl {
    ItemKind kind = ItemKind::photo;
    std::string name;
    std::uint64_t bytes = 0;
    bool recommended = false;
    std::vector<SpreadBox> boxes;
};

struct Permit {
    std::string id;
    std::string name;
    std::string upload_url;
    std::int64_t expires_at = 0;
};

struct Permits {
    std::vector<Permit> items;
};

struct RenewedPermit {
    std::string item;
    std::string url;
    std::int64_t expires_at = 0;
};

struct Renewed {
    std::vector<RenewedPermit> permits;
    std::vector<std::string> skipped;
};

struct ItemCounts {
    std::uint32_t total = 0;
    std::uint32_t uploaded = 0;
    friend bool operator==(const ItemCounts&, const ItemCounts&) = default;
};

struct GalleryStatus {
    std::string title;
    std::optional<std::string> studio;
    std::optional<std::string> contact;
    std::optional<SelectionMode> selection;
    bool approval = false;
    ItemCounts items;
    std::uint64_t bytes_used = 0;
    bool pin_locked = false;
    std::uint32_t pin_fails_total = 0;
    bool edits_locked = false;
    std::optional<std::int64_t> submitted_at;
    std::optional<std::int64_t> album_approved_at;
    std::int64_t expires_at = 0;
    bool extended = false;
    std::optional<std::string> note;
    std::optional<std::int64_t> deletion_requested_at;
    friend bool operator==(const GalleryStatus&, const GalleryStatus&) = default;
};

struct Count {
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
};

struct Usage {
    std::string month;
    std::int64_t resets_at = 0;
    Count galleries;
    Count bytes;
};

struct CreatedGallery {
    std::string id;
    std::string url;
    std::string pin;
    std::int64_t expires_at = 0;
    std::optional<std::string> note;
};

struct Extended {
    std::int64_t expires_at = 0;
};

struct Pin {
    std::string pin;
};

// The client's answers.
struct ClientInfo {
    std::optional<std::string> name;
    std::optional<std::string> message;
    std::optional<std::int64_t> submitted_at;
    friend bool operator==(const ClientInfo&, const ClientInfo&) = default;
};

struct Selected {
    std::string id;
    std::string name;
    std::optional<std::string> note;
    friend bool operator==(const Selected&, const Selected&) = default;
};

enum class ApprovalStatus { approved, changes };

struct Approval {
    std::string id;
    std::string name;
    ApprovalStatus status = ApprovalStatus::approved;
    std::optional<std::string> note;
    bool held = false;
    friend bool operator==(const Approval&, const Approval&) = default;
};

struct PhotoNote {
    std::string spread;
    std::string spread_name;
    std::string photo_id;
    std::string kind;
    std::string note;
    friend bool operator==(const PhotoNote&, const PhotoNote&) = default;
};

struct AlbumApproval {
    std::optional<std::int64_t> approved_at;
    std::optional<std::string> name;
    friend bool operator==(const AlbumApproval&, const AlbumApproval&) = default;
};

struct GalleryResult {
    ClientInfo client;
    std::vector<Selected> selection;
    std::vector<Approval> approvals;
    std::vector<PhotoNote> notes;
    AlbumApproval album;
    friend bool operator==(const GalleryResult&, const GalleryResult&) = default;
};

const json::Fields<SelectionMode>& json_record(json::Tag<SelectionMode>);
const json::EnumNames<ItemKind>& json_enum(json::Tag<ItemKind>);
const json::Fields<SpreadBox>& json_record(json::Tag<SpreadBox>);
const json::Fields<ItemDecl>& json_record(json::Tag<ItemDecl>);
const json::Fields<Permit>& json_record(json::Tag<Permit>);
const json::Fields<Permits>& json_record(json::Tag<Permits>);
const json::Fields<RenewedPermit>& json_record(json::Tag<RenewedPermit>);
const json::Fields<Renewed>& json_record(json::Tag<Renewed>);
const json::Fields<ItemCounts>& json_record(json::Tag<ItemCounts>);
const json::Fields<GalleryStatus>& json_record(json::Tag<GalleryStatus>);
const json::Fields<Count>& json_record(json::Tag<Count>);
const json::Fields<Usage>& json_record(json::Tag<Usage>);
const json::Fields<CreatedGallery>& json_record(json::Tag<CreatedGallery>);
const json::Fields<Extended>& json_record(json::Tag<Extended>);
const json::Fields<Pin>& json_record(json::Tag<Pin>);
const json::Fields<ClientInfo>& json_record(json::Tag<ClientInfo>);
const json::Fields<Selected>& json_record(json::Tag<Selected>);
const json::EnumNames<ApprovalStatus>& json_enum(json::Tag<ApprovalStatus>);
const json::Fields<Approval>& json_record(json::Tag<Approval>);
const json::Fields<PhotoNote>& json_record(json::Tag<PhotoNote>);
const json::Fields<AlbumApproval>& json_record(json::Tag<AlbumApproval>);
const json::Fields<GalleryResult>& json_record(json::Tag<GalleryResult>);

// Cleans the free texts of a record read from the service or a file, as the readers must.
void clean_texts(GalleryStatus& status);
void clean_texts(CreatedGallery& created);
void clean_texts(GalleryResult& result);
template <class T>
void clean_texts(T&) {}

// Reads one record from JSON text (only white space may follow) and cleans its texts; the
// error is the reader's text with its line and column.
template <class T>
std::expected<T, std::string> read(std::string_view text) {
    auto read = json::read_from_text<T>(text);
    if (!read) return std::unexpected(read.error().message());
    clean_texts(*read);
    return std::move(*read);
}

// The hash of an answer: BLAKE3 of its compact form, as 64 lower-case hex digits.
[[nodiscard]] std::string answer_hash(const GalleryResult& result);

}  // namespace folio_harbor::gallery::wire
