/*
 * Keeps the replies to photo selections in a SQLite store and reads them back as picks and notes.
 * A reply comes in parts for one package code; store_reply filters its names against the package,
 * writes only the parts that changed and reports what the reply did to the stored one. shoot_picks
 * later gathers the replies of all selections under one shoot key. Sections tie several codes into
 * a set, which is moved between shoots together and counts a name once. The functions that change
 * several rows open their own transaction, so they must not be called inside another.
 */
#include "storage/selection_replies.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <set>
#include <utility>

#include <fmt/format.h>

#include "json/write.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/rows.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage::selection_replies {

namespace dp = delivery_packages;

const json::Fields<SelectionSection>& json_record(json::Tag<SelectionSection>) {
    using S = SelectionSection;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the same holds for the tables below.
    static const json::Fields<S> fields{
        "SelectionSection",
        json::field("code", &S::code),
        json::field("setId", &S::set_id),
        json::field("section", &S::section),
        json::field("sections", &S::sections),
        json::field("firstNumber", &S::first_number),
        json::field("lastNumber", &S::last_number),
        json::field("limit", &S::limit),
    };
    return fields;
}

const json::Fields<ReplyPart>& json_record(json::Tag<ReplyPart>) {
    using R = ReplyPart;
    static const json::Fields<R> fields{
        "ReplyPart",
        json::field("part", &R::part),
        json::field("names", &R::names),
        json::optional_field("note", &R::note),
    };
    return fields;
}

const json::Fields<OfflinePick>& json_record(json::Tag<OfflinePick>) {
    using P = OfflinePick;
    static const json::Fields<P> fields{
        "OfflinePick",
        json::field("name", &P::name),
        json::field("sentAt", &P::sent_at),
        json::field("setId", &P::set_id),
    };
    return fields;
}

const json::Fields<OfflineNote>& json_record(json::Tag<OfflineNote>) {
    using N = OfflineNote;
    static const json::Fields<N> fields{
        "OfflineNote",
        json::field("code", &N::code),
        json::field("note", &N::note),
        json::field("sentAt", &N::sent_at),
    };
    return fields;
}

const json::Fields<OfflinePicks>& json_record(json::Tag<OfflinePicks>) {
    using P = OfflinePicks;
    static const json::Fields<P> fields{
        "OfflinePicks",
        json::field("picks", &P::picks),
        json::field("notes", &P::notes),
    };
    return fields;
}

std::string_view to_word(ReplyOutcome outcome) {
    switch (outcome) {
        case ReplyOutcome::New: return "new";
        case ReplyOutcome::Same: return "same";
        case ReplyOutcome::Replaced: return "replaced";
        case ReplyOutcome::Added: return "added";
    }
    // Reached only for a value outside the enumerators.
    return "same";
}

std::expected<Connection, StorageError> open_store_connection(const std::filesystem::path& path) {
    // Created owner-only before SQLite sees it; an existing file keeps its mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(StorageError::io(std::error_code(errno, std::generic_category())));
    ::close(fd);
    // The busy timeout is set before the table scripts, so that they already wait for a lock held
    // by another connection. Both scripts run at every open, on an existing store too.
    CORVANE_STORAGE_TRY_ASSIGN(Connection connection, Connection::open(path, OpenMode::ReadWriteCreate));
    CORVANE_STORAGE_TRY(connection.set_busy_timeout(kBusyTimeoutMilliseconds));
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::delivery_packages()));
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::selection_replies()));
    return connection;
}

namespace {

// Runs body between BEGIN and COMMIT and passes on its result; an error result rolls everything
// back. Body must return a std::expected with StorageError. SQLite does not nest BEGIN, so a call
// with a transaction already open fails. Being deferred, the transaction takes no lock until its
// first read or write.
template <class Body>
auto in_deferred_transaction(Connection& connection, Body&& body) -> decltype(body()) {
    if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun)
        return std::unexpected(std::move(begun.error()));
    auto result = body();
    if (!result) {
        connection.rollback_if_open();
        return result;
    }
    if (auto committed = commit_or_rollback(connection); !committed)
        return std::unexpected(std::move(committed.error()));
    return result;
}

// Removes all rows of one code, the package itself last. A code without rows is no error. A
// failure midway leaves the earlier deletes done, so callers wrap this in a transaction.
StorageResult delete_code(Connection& connection, std::string_view code) {
    for (const char* sql :
         {"DELETE FROM selection_replies WHERE code = ?1", "DELETE FROM selection_sections WHERE code = ?1",
          "DELETE FROM delivery_package_items WHERE code = ?1", "DELETE FROM delivery_packages WHERE code = ?1"}) {
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare(sql));
        CORVANE_STORAGE_TRY(statement.bind_text(1, code));
        CORVANE_STORAGE_TRY(statement.execute());
    }
    return {};
}

std::expected<std::uint32_t, StorageError> column_u32(const Statement& statement, int column) {
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t value, statement.column_int64(column));
    // SQLite integers are 64-bit and signed; 4294967295 is the largest value that passes, and
    // 4294967296 is an error rather than being cut to 0.
    if (value < 0 || value > 0xFFFFFFFFll)
        return std::unexpected(StorageError::sqlite(fmt::format("Integer {} out of range at index {}", value, column)));
    return static_cast<std::uint32_t>(value);
}

StorageError refusal(std::string_view code, std::string_view reason) {
    return StorageError::invalid_database(fmt::format("selection reply {}: {}", code, reason));
}

// A fingerprint by which store_reply sees whether a part changed. The zero byte after each name
// keeps "ab", "c" apart from "a", "bc", and the one byte marks where the note begins. The order of
// the names counts. The first 16 bytes of the SHA-256 are kept, as 32 hex digits.
std::string digest_of(std::span<const std::string> names, std::string_view note) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    const unsigned char zero = 0, one = 1;
    for (const std::string& name : names) {
        EVP_DigestUpdate(context, name.data(), name.size());
        EVP_DigestUpdate(context, &zero, 1);
    }
    EVP_DigestUpdate(context, &one, 1);
    EVP_DigestUpdate(context, note.data(), note.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string hex;
    for (unsigned int i = 0; i < 16 && i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
// as 1.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

StorageResult insert_section(Connection& connection, const SelectionSection& section) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO selection_sections (code, set_id, section, sections, first_number, "
                           "last_number, selection_limit) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, section.code));
    CORVANE_STORAGE_TRY(statement.bind_text(2, section.set_id));
    CORVANE_STORAGE_TRY(statement.bind_int64(3, section.section));
    CORVANE_STORAGE_TRY(statement.bind_int64(4, section.sections));
    CORVANE_STORAGE_TRY(statement.bind_int64(5, section.first_number));
    CORVANE_STORAGE_TRY(statement.bind_int64(6, section.last_number));
    // No limit is stored as NULL, which find_section turns back into an empty optional.
    if (section.limit) {
        CORVANE_STORAGE_TRY(statement.bind_int64(7, *section.limit));
    } else {
        CORVANE_STORAGE_TRY(statement.bind_null(7));
    }
    return statement.execute();
}

std::expected<std::optional<SelectionSection>, StorageError> find_section(Connection& connection,
                                                                          std::string_view code) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("SELECT code, set_id, section, sections, first_number, last_number, "
                                                  "selection_limit FROM selection_sections WHERE code = ?1"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, code));
    CORVANE_STORAGE_TRY_ASSIGN(bool found, statement.step());
    // An unknown code is a success with no value; errors are left for the database itself and for
    // numbers out of range.
    if (!found) return std::optional<SelectionSection>();
    SelectionSection section;
    CORVANE_STORAGE_TRY_ASSIGN(section.code, statement.column_text(0));
    CORVANE_STORAGE_TRY_ASSIGN(section.set_id, statement.column_text(1));
    CORVANE_STORAGE_TRY_ASSIGN(section.section, column_u32(statement, 2));
    CORVANE_STORAGE_TRY_ASSIGN(section.sections, column_u32(statement, 3));
    CORVANE_STORAGE_TRY_ASSIGN(section.first_number, column_u32(statement, 4));
    CORVANE_STORAGE_TRY_ASSIGN(section.last_number, column_u32(statement, 5));
    if (!statement.column_is_null(6)) {
        CORVANE_STORAGE_TRY_ASSIGN(std::uint32_t limit, column_u32(statement, 6));
        section.limit = limit;
    }
    return std::optional<SelectionSection>(std::move(section));
}

// All codes go or none: the first failure undoes the deletes before it.
StorageResult forget_codes(Connection& connection, std::span<const std::string> codes) {
    return in_deferred_transaction(connection, [&]() -> StorageResult {
        for (const std::string& code : codes) CORVANE_STORAGE_TRY(delete_code(connection, code));
        return {};
    });
}

StorageResult forget_shoot(Connection& connection, std::string_view shoot_key) {
    return in_deferred_transaction(connection, [&]() -> StorageResult {
        CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                                   connection.prepare("SELECT code FROM delivery_packages WHERE shoot_key = ?1"));
        CORVANE_STORAGE_TRY(statement.bind_text(1, shoot_key));
        // The codes are collected before anything is deleted, because delete_code removes rows
        // from the table this query walks.
        std::vector<std::string> codes;
        CORVANE_STORAGE_TRY(for_each_row(
            statement, [&](const Statement& current) { return read_columns(current, codes.emplace_back()); }));
        for (const std::string& code : codes) CORVANE_STORAGE_TRY(delete_code(connection, code));
        return {};
    });
}

// Moves a selection, with the other sections of its set, to another shoot key and returns the
// codes moved, in ascending order. Only members still under the same old key go along: if A and B
// are under k1 and C of the same set under k2, adopting A moves A and B. An unknown code, a
// package of another kind or one without a key moves nothing and gives an empty list.
std::expected<std::vector<std::string>, StorageError> adopt_selection_set(Connection& connection, std::string_view code,
                                                                          std::string_view new_key) {
    return in_deferred_transaction(connection, [&]() -> std::expected<std::vector<std::string>, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto key_row,
            connection.prepare("SELECT shoot_key FROM delivery_packages WHERE code = ?1 AND kind = 'selection'"));
        CORVANE_STORAGE_TRY(key_row.bind_text(1, code));
        CORVANE_STORAGE_TRY_ASSIGN(bool found, key_row.step());
        if (!found) return std::vector<std::string>{};
        CORVANE_STORAGE_TRY_ASSIGN(std::optional<std::string> old_key, key_row.column_optional_text(0));
        if (!old_key) return std::vector<std::string>{};
        // For a code without a section the inner set_id is NULL, which equals nothing, so only the
        // code itself is found.
        CORVANE_STORAGE_TRY_ASSIGN(
            auto members,
            connection.prepare("SELECT p.code FROM delivery_packages p WHERE p.kind = 'selection' AND "
                               "p.shoot_key = ?2 AND (p.code = ?1 OR p.code IN (SELECT s.code FROM "
                               "selection_sections s WHERE s.set_id = (SELECT set_id FROM selection_sections "
                               "WHERE code = ?1))) ORDER BY p.code ASC"));
        CORVANE_STORAGE_TRY(members.bind_text(1, code));
        CORVANE_STORAGE_TRY(members.bind_text(2, *old_key));
        std::vector<std::string> moved;
        for (;;) {
            CORVANE_STORAGE_TRY_ASSIGN(bool has_row, members.step());
            if (!has_row) break;
            CORVANE_STORAGE_TRY_ASSIGN(std::string member, members.column_text(0));
            moved.push_back(std::move(member));
        }
        CORVANE_STORAGE_TRY_ASSIGN(auto update,
                                   connection.prepare("UPDATE delivery_packages SET shoot_key = ?2 WHERE code = ?1"));
        for (const std::string& member : moved) {
            CORVANE_STORAGE_TRY(update.bind_text(1, member));
            CORVANE_STORAGE_TRY(update.bind_text(2, new_key));
            CORVANE_STORAGE_TRY(update.execute());
        }
        return moved;
    });
}

std::expected<ReplyOutcome, StorageError> store_reply(Connection& connection, std::string_view code,
                                                      std::uint32_t parts, std::span<const ReplyPart> received,
                                                      std::int64_t received_at_ms) {
    CORVANE_STORAGE_TRY_ASSIGN(std::optional<dp::DeliveryPackage> package, dp::find_delivery_package(connection, code));
    if (!package) return std::unexpected(refusal(code, "unknown code"));
    if (package->kind != "selection") return std::unexpected(refusal(code, "not a selection"));
    // The parts need not all be present: part 2 of 3 alone is accepted. One part number outside 1
    // to parts refuses the whole reply before anything is written.
    bool in_range = parts >= 1 && parts <= kMaxParts && !received.empty();
    for (const ReplyPart& part : received) in_range = in_range && part.part >= 1 && part.part <= parts;
    if (!in_range) return std::unexpected(refusal(code, "part out of range"));
    std::set<std::string> known;
    for (const auto& item : package->items) known.insert(item.item_id);

    return in_deferred_transaction(connection, [&]() -> std::expected<ReplyOutcome, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(auto count,
                                   connection.prepare("SELECT COUNT(*) FROM selection_replies WHERE code = ?1"));
        CORVANE_STORAGE_TRY(count.bind_text(1, code));
        CORVANE_STORAGE_TRY(count.step_single_row());
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t stored, count.column_int64(0));
        // The outcome starts from what was stored before this reply. New stays New whatever
        // follows; Same is the assumption that a changed part or a trimmed one overturns.
        ReplyOutcome state = stored > 0 ? ReplyOutcome::Same : ReplyOutcome::New;

        CORVANE_STORAGE_TRY_ASSIGN(
            auto digest_row, connection.prepare("SELECT digest FROM selection_replies WHERE code = ?1 AND part = ?2"));
        CORVANE_STORAGE_TRY_ASSIGN(
            auto write,
            connection.prepare("INSERT INTO selection_replies (code, part, parts, names_json, note, digest, "
                               "received_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(code, part) DO UPDATE "
                               "SET parts = excluded.parts, names_json = excluded.names_json, note = excluded.note, "
                               "digest = excluded.digest, received_at_ms = excluded.received_at_ms"));
        for (const ReplyPart& part : received) {
            // Refuses the whole reply, and the rollback also takes back the parts already written
            // in this loop. Single names that are too long, unknown to the package or repeated are
            // only dropped, with the first occurrence keeping its place.
            if (part.names.size() > kMaxNamesPerPart) return std::unexpected(refusal(code, "too many names"));
            std::vector<std::string> kept;
            std::set<std::string> seen;
            for (const std::string& name : part.names)
                if (char_count(name) <= kMaxNameChars && known.contains(name) && seen.insert(name).second)
                    kept.push_back(name);
            const std::string note = dp::cut_chars(part.note.value_or(""), kMaxNoteChars);
            // Taken over the filtered names and the shortened note, so a reply that differs only
            // in what was dropped counts as unchanged.
            const std::string digest = digest_of(kept, note);
            CORVANE_STORAGE_TRY(digest_row.bind_text(1, code));
            CORVANE_STORAGE_TRY(digest_row.bind_int64(2, part.part));
            CORVANE_STORAGE_TRY_ASSIGN(bool existed, digest_row.step());
            bool same = false;
            if (existed) {
                CORVANE_STORAGE_TRY_ASSIGN(std::string old_digest, digest_row.column_text(0));
                same = old_digest == digest;
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, and
            // the next part binds this one again.
            digest_row.reset();
            // An unchanged part keeps its first time of receipt, and with it its place in the
            // order of shoot_picks.
            if (same) continue;
            // Replaced outranks Added. With part 1 stored, a reply with the same part 1 and a new
            // part 2 is Added; if part 1 differs as well, it is Replaced, whichever part comes
            // first.
            if (state == ReplyOutcome::Same)
                state = existed ? ReplyOutcome::Replaced : ReplyOutcome::Added;
            else if (state == ReplyOutcome::Added && existed)
                state = ReplyOutcome::Replaced;
            CORVANE_STORAGE_TRY(write.bind_text(1, code));
            CORVANE_STORAGE_TRY(write.bind_int64(2, part.part));
            CORVANE_STORAGE_TRY(write.bind_int64(3, parts));
            CORVANE_STORAGE_TRY(write.bind_text(4, json::write_compact(kept)));
            CORVANE_STORAGE_TRY(write.bind_text(5, note));
            CORVANE_STORAGE_TRY(write.bind_text(6, digest));
            CORVANE_STORAGE_TRY(write.bind_int64(7, received_at_ms));
            CORVANE_STORAGE_TRY(write.execute());
        }
        // Drops parts beyond the new total: after a reply in 3 parts, one in 2 parts removes part
        // 3. If nothing else changed, that removal alone turns Same into Replaced. The change
        // count must be read before another statement writes.
        CORVANE_STORAGE_TRY_ASSIGN(auto trim,
                                   connection.prepare("DELETE FROM selection_replies WHERE code = ?1 AND part > ?2"));
        CORVANE_STORAGE_TRY(trim.bind_text(1, code));
        CORVANE_STORAGE_TRY(trim.bind_int64(2, parts));
        CORVANE_STORAGE_TRY(trim.execute());
        if (state == ReplyOutcome::Same && connection.changes() > 0) state = ReplyOutcome::Replaced;
        return state;
    });
}

std::expected<OfflinePicks, StorageError> shoot_picks(Connection& connection, std::string_view shoot_key) {
    // A code without a section stands as a set of its own through COALESCE. The order by time of
    // receipt decides which pick survives below.
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("SELECT r.code, r.names_json, r.note, r.received_at_ms, COALESCE(s.set_id, r.code) FROM "
                           "selection_replies r JOIN delivery_packages p ON p.code = r.code LEFT JOIN "
                           "selection_sections s ON s.code = r.code WHERE p.kind = 'selection' AND p.shoot_key = ?1 "
                           "ORDER BY r.received_at_ms ASC, r.code ASC, r.part ASC"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, shoot_key));
    OfflinePicks picks;
    std::set<std::pair<std::string, std::string>> seen;
    CORVANE_STORAGE_TRY(for_each_row(statement, [&](const Statement& current) -> StorageResult {
        std::string code, names_json, note, set_id;
        std::int64_t at = 0;
        CORVANE_STORAGE_TRY(read_columns(current, code, names_json, note, at, set_id));
        // A names list that does not parse is passed over without an error, and the note of that
        // part is still read.
        auto names = json::read_from_text<std::vector<std::string>>(names_json);
        // A name counts once per set, with the earliest time: if sections A and B of one set both
        // pick p1, only the earlier is kept, while the same name in another set is a pick of its
        // own. The name is copied into seen before it is moved out.
        if (names)
            for (std::string& name : *names)
                if (seen.emplace(set_id, name).second) picks.picks.push_back({std::move(name), at, set_id});
        if (!note.empty()) picks.notes.push_back({code, std::move(note), at});
        return {};
    }));
    return picks;
}

}  // namespace folio_harbor::storage::selection_replies
