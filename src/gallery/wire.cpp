/*
 * Describes the gallery service's messages as JSON field tables and cleans the readable texts in
 * its answers. Each message type has an overload that returns one shared table, and a message
 * nested in another has its own table here too. Cleaning is a separate step: the caller runs
 * clean_texts on a parsed answer, which sends its texts through shown::clean. answer_hash writes a
 * result through the same tables, so its value depends on them and on whether the texts were
 * cleaned first.
 */
#include "gallery/wire.hpp"

#include "platform/blake3_hash.hpp"

namespace folio_harbor::gallery::wire {

namespace shown {

// Walks the UTF-8 text one character at a time and copies, replaces or drops each. A character
// adds at most its own length to the output, so the reserved size is enough. Nothing is trimmed,
// and a text made only of dropped characters comes back empty.
std::string clean(std::string_view text, bool keep_newlines) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xC3 means 2, 0xE2 means 3, 0xF0 means 4. A
        // stray continuation byte counts as a single character, so the loop still moves on.
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 1;
        // A sequence cut off by the end of the text is taken as one byte, which keeps the reads of
        // text[i + 1] to text[i + 3] inside it.
        if (i + length > text.size()) length = 1;
        char32_t c = byte;
        // For "é", bytes C3 A9, this gives (0x03 << 6) | 0x29 = 0xE9. The decoded value only
        // serves the comparisons below.
        if (length == 2) c = ((byte & 0x1F) << 6) | (text[i + 1] & 0x3F);
        if (length == 3) c = ((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
        if (length == 4)
            c = ((byte & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
                (text[i + 3] & 0x3F);
        const std::string_view original = text.substr(i, length);
        i += length;
        if (c == U'\n') {
            out += keep_newlines ? '\n' : ' ';
        } else if (c == U'\r') {
            // With newlines kept, "\r\n" becomes "\n" and a lone "\r" disappears. On one line each
            // of the two becomes a space, so "a\r\nb" gets two spaces.
            if (!keep_newlines) out += ' ';
        } else if (c == U'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            // This branch has to stand before the control-character test, whose ranges include the
            // tab, 0x0B, 0x0C and 0x85 and would drop them, joining the words on either side.
            // Unicode line and paragraph separators become spaces even when newlines are kept.
            out += ' ';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        } else if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069)) {
        } else {
            // The two empty branches above drop the remaining control characters and the marks
            // that change text direction, which could reorder the text shown around them. The
            // zero-width joiner 0x200D is not among them, so joined emoji stay whole. The bytes
            // are copied as they came, not encoded again.
            out += original;
        }
    }
    return out;
}

}  // namespace shown

namespace {

// This and is_false are the omit_when tests of the ItemDecl table, which takes them by address.
template <class T>
bool vector_empty(const std::vector<T>& v) {
    return v.empty();
}
bool is_false(const bool& b) { return !b; }

// An absent text stays absent, but a present one stays present even if cleaning empties it.
void clean_one_line(std::optional<std::string>& text) {
    if (text) *text = shown::clean(*text, false);
}
void clean_lines(std::optional<std::string>& text) {
    if (text) *text = shown::clean(*text, true);
}

}  // namespace

// The Tag argument carries no data and only selects the overload. The table is built on the first
// call, which C++ makes safe across threads, and lives until the program ends, so callers may keep
// the reference. The other tables below work the same way.
const json::Fields<SelectionMode>& json_record(json::Tag<SelectionMode>) {
    static const json::Fields<SelectionMode> fields{
        "SelectionMode", json::optional_field("limit", &SelectionMode::limit).omit_when_none()};
    return fields;
}

const json::EnumNames<ItemKind>& json_enum(json::Tag<ItemKind>) {
    static const json::EnumNames<ItemKind> names{
        "ItemKind", {{ItemKind::photo, "photo"}, {ItemKind::spread, "spread"}}, json::EnumUnitForm::null_only};
    return names;
}

// web_copy's box_of sets element_id only when photo_id is a hash, so a box with a plain id is
// written without elementId.
const json::Fields<SpreadBox>& json_record(json::Tag<SpreadBox>) {
    static const json::Fields<SpreadBox> fields{
        "SpreadBox",
        json::field("photoId", &SpreadBox::photo_id),
        json::field("x", &SpreadBox::x),
        json::field("y", &SpreadBox::y),
        json::field("w", &SpreadBox::w),
        json::field("h", &SpreadBox::h),
        json::optional_field("elementId", &SpreadBox::element_id).omit_when_none(),
    };
    return fields;
}

// A photo that is not recommended and has no boxes is written with kind, name and bytes only. A
// recommended spread with boxes gets all five keys.
const json::Fields<ItemDecl>& json_record(json::Tag<ItemDecl>) {
    static const json::Fields<ItemDecl> fields{
        "ItemDecl",
        json::field("kind", &ItemDecl::kind),
        json::field("name", &ItemDecl::name),
        json::field("bytes", &ItemDecl::bytes),
        json::field_with_default("recommended", &ItemDecl::recommended, false).omit_when(&is_false),
        json::field_with_default("boxes", &ItemDecl::boxes).omit_when(&vector_empty<SpreadBox>),
    };
    return fields;
}

const json::Fields<Permit>& json_record(json::Tag<Permit>) {
    static const json::Fields<Permit> fields{
        "Permit",
        json::field("id", &Permit::id),
        json::field("name", &Permit::name),
        json::field("uploadUrl", &Permit::upload_url),
        json::field_with_default("expiresAt", &Permit::expires_at, std::int64_t{0}),
    };
    return fields;
}

const json::Fields<Permits>& json_record(json::Tag<Permits>) {
    static const json::Fields<Permits> fields{"Permits", json::field("items", &Permits::items)};
    return fields;
}

// The expiry key is "expires_at" here but "expiresAt" in Permit, so the two tables cannot share
// their keys.
const json::Fields<RenewedPermit>& json_record(json::Tag<RenewedPermit>) {
    static const json::Fields<RenewedPermit> fields{
        "RenewedPermit",
        json::field("item", &RenewedPermit::item),
        json::field("url", &RenewedPermit::url),
        json::field("expires_at", &RenewedPermit::expires_at),
    };
    return fields;
}

const json::Fields<Renewed>& json_record(json::Tag<Renewed>) {
    static const json::Fields<Renewed> fields{
        "Renewed",
        json::field("permits", &Renewed::permits),
        json::field_with_default("skipped", &Renewed::skipped),
    };
    return fields;
}

const json::Fields<ItemCounts>& json_record(json::Tag<ItemCounts>) {
    static const json::Fields<ItemCounts> fields{"ItemCounts", json::field("total", &ItemCounts::total),
                                                 json::field("uploaded", &ItemCounts::uploaded)};
    return fields;
}

// Unlike the limit in SelectionMode, the optional fields here are not marked omit_when_none.
const json::Fields<GalleryStatus>& json_record(json::Tag<GalleryStatus>) {
    static const json::Fields<GalleryStatus> fields{
        "GalleryStatus",
        json::field("title", &GalleryStatus::title),
        json::optional_field("studio", &GalleryStatus::studio),
        json::optional_field("contact", &GalleryStatus::contact),
        json::optional_field("selection", &GalleryStatus::selection),
        json::field("approval", &GalleryStatus::approval),
        json::field("items", &GalleryStatus::items),
        json::field("bytesUsed", &GalleryStatus::bytes_used),
        json::field("pinLocked", &GalleryStatus::pin_locked),
        json::field("pinFailsTotal", &GalleryStatus::pin_fails_total),
        json::field("editsLocked", &GalleryStatus::edits_locked),
        json::optional_field("submittedAt", &GalleryStatus::submitted_at),
        json::optional_field("albumApprovedAt", &GalleryStatus::album_approved_at),
        json::field("expiresAt", &GalleryStatus::expires_at),
        json::field("extended", &GalleryStatus::extended),
        json::optional_field("note", &GalleryStatus::note),
        json::optional_field("deletionRequestedAt", &GalleryStatus::deletion_requested_at),
    };
    return fields;
}

const json::Fields<Count>& json_record(json::Tag<Count>) {
    static const json::Fields<Count> fields{"Count", json::field("used", &Count::used),
                                            json::field("limit", &Count::limit)};
    return fields;
}

const json::Fields<Usage>& json_record(json::Tag<Usage>) {
    static const json::Fields<Usage> fields{
        "Usage",
        json::field("month", &Usage::month),
        json::field("resetsAt", &Usage::resets_at),
        json::field("galleries", &Usage::galleries),
        json::field("bytes", &Usage::bytes),
    };
    return fields;
}

const json::Fields<CreatedGallery>& json_record(json::Tag<CreatedGallery>) {
    static const json::Fields<CreatedGallery> fields{
        "CreatedGallery",
        json::field("id", &CreatedGallery::id),
        json::field("url", &CreatedGallery::url),
        json::field("pin", &CreatedGallery::pin),
        json::field("expiresAt", &CreatedGallery::expires_at),
        json::optional_field("note", &CreatedGallery::note),
    };
    return fields;
}

const json::Fields<Extended>& json_record(json::Tag<Extended>) {
    static const json::Fields<Extended> fields{"Extended", json::field("expiresAt", &Extended::expires_at)};
    return fields;
}

const json::Fields<Pin>& json_record(json::Tag<Pin>) {
    static const json::Fields<Pin> fields{"Pin", json::field("pin", &Pin::pin)};
    return fields;
}

const json::Fields<ClientInfo>& json_record(json::Tag<ClientInfo>) {
    static const json::Fields<ClientInfo> fields{
        "ClientInfo",
        json::optional_field("name", &ClientInfo::name),
        json::optional_field("message", &ClientInfo::message),
        json::optional_field("submittedAt", &ClientInfo::submitted_at),
    };
    return fields;
}

const json::Fields<Selected>& json_record(json::Tag<Selected>) {
    static const json::Fields<Selected> fields{
        "Selected",
        json::field("id", &Selected::id),
        json::field("name", &Selected::name),
        json::optional_field("note", &Selected::note),
    };
    return fields;
}

// These two names are the texts used in the JSON, so they must stay as they are even if the
// enumerators are renamed.
const json::EnumNames<ApprovalStatus>& json_enum(json::Tag<ApprovalStatus>) {
    static const json::EnumNames<ApprovalStatus> names{
        "ApprovalStatus",
        {{ApprovalStatus::approved, "approved"}, {ApprovalStatus::changes, "changes"}},
        json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<Approval>& json_record(json::Tag<Approval>) {
    static const json::Fields<Approval> fields{
        "Approval",
        json::field("id", &Approval::id),
        json::field("name", &Approval::name),
        json::field("status", &Approval::status),
        json::optional_field("note", &Approval::note),
        json::field_with_default("held", &Approval::held, false),
    };
    return fields;
}

const json::Fields<PhotoNote>& json_record(json::Tag<PhotoNote>) {
    static const json::Fields<PhotoNote> fields{
        "PhotoNote",
        json::field("spread", &PhotoNote::spread),
        json::field("spreadName", &PhotoNote::spread_name),
        json::field("photoId", &PhotoNote::photo_id),
        json::field("kind", &PhotoNote::kind),
        json::field("note", &PhotoNote::note),
    };
    return fields;
}

const json::Fields<AlbumApproval>& json_record(json::Tag<AlbumApproval>) {
    static const json::Fields<AlbumApproval> fields{
        "AlbumApproval",
        json::optional_field("approvedAt", &AlbumApproval::approved_at),
        json::optional_field("name", &AlbumApproval::name),
    };
    return fields;
}

const json::Fields<GalleryResult>& json_record(json::Tag<GalleryResult>) {
    static const json::Fields<GalleryResult> fields{
        "GalleryResult",
        json::field("client", &GalleryResult::client),
        json::field("selection", &GalleryResult::selection),
        json::field("approvals", &GalleryResult::approvals),
        json::field_with_default("notes", &GalleryResult::notes),
        json::field("album", &GalleryResult::album),
    };
    return fields;
}

// Only the note may keep its line breaks; title, studio and contact are reduced to one line.
void clean_texts(GalleryStatus& status) {
    status.title = shown::clean(status.title, false);
    clean_one_line(status.studio);
    clean_one_line(status.contact);
    clean_lines(status.note);
}

// The id, url and pin stay exactly as received, since changing a character would make them
// useless.
void clean_texts(CreatedGallery& created) { clean_lines(created.note); }

// Names become one line, while messages and notes keep their line breaks. Ids are left alone so
// that they still match the items and boxes they refer to. The loops take references because the
// texts are replaced in place.
void clean_texts(GalleryResult& result) {
    clean_one_line(result.client.name);
    clean_lines(result.client.message);
    for (auto& s : result.selection) {
        s.name = shown::clean(s.name, false);
        clean_lines(s.note);
    }
    for (auto& a : result.approvals) {
        a.name = shown::clean(a.name, false);
        clean_lines(a.note);
    }
    for (auto& n : result.notes) {
        n.spread_name = shown::clean(n.spread_name, false);
        n.note = shown::clean(n.note, true);
    }
    clean_one_line(result.album.name);
}

// Hashes the compact JSON text, so a changed key, field order or omission rule in GalleryResult or
// a record inside it gives a new hash for the same answer. Hashes are comparable only when both
// results were cleaned or neither was: a tab in a note becomes a space and alters the value.
std::string answer_hash(const GalleryResult& result) { return platform::blake3_hex(json::write_compact(result)); }

}  // namespace folio_harbor::gallery::wire
