/*
 * Registers album packages under a code that is free in their project and finds them again by that
 * code. Registering opens the saved project, borrows one connection, rebuilds the package until
 * its code is free, and only then asks for the entry and inserts it. A lookup first brings the
 * typed text into the form of a code and then opens the project in the same way. Failures travel
 * as text, those of the database with the prefix "storage_error: ", and the command turns them
 * into its error reply.
 */
#include "commands/delivery_packages.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "path_guard/path_guard.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::commands::delivery_packages {

namespace store = storage::delivery_packages;
using storage::StorageError;

// The length is counted in bytes after trimming, before the letters are looked at: " ab2c3d\n"
// becomes "AB2C3D", while "ab2c3o" gives none, since O is not in the alphabet.
std::optional<std::string> normalised_code(std::string_view typed) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
    if (typed.size() != 6) return std::nullopt;
    std::string code(typed);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    }
    return code;
}

std::expected<storage::SqliteStorage, std::string> open_saved_project(std::string_view path,
                                                                      std::string_view not_saved_text) {
    auto checked = path_guard::ensure_allowed_path(path, path_guard::extensions::kProject);
    if (!checked) return std::unexpected(std::string(CommandError(checked.error()).text()));
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as not saved.
    // Asking before the open gives the caller its own text instead of a storage error.
    if (!std::filesystem::is_regular_file(checked->text(), error)) return std::unexpected(std::string(not_saved_text));
    auto database = storage::SqliteStorage::open(checked->text());
    if (!database) return std::unexpected("storage_error: " + database.error().message());
    return std::move(*database);
}

DeliveryPackage album_entry(const AlbumProof& proof, const std::map<std::string, std::string>& fingerprints) {
    DeliveryPackage entry;
    entry.code = proof.code;
    entry.kind = "album";
    entry.format_version = 1;
    entry.package_id = proof.package_id;
    entry.album_id = proof.album_id;
    entry.title = proof.title;
    entry.created_at_iso = proof.generated_at_iso;
    for (const AlbumProofSpread& spread : proof.spreads) {
        DeliveryItem item;
        item.position = spread.number;
        item.item_id = spread.id;
        if (auto found = fingerprints.find(spread.id); found != fingerprints.end()) item.fingerprint = found->second;
        // Sorted in a copy, as the proof is const. Photos a, b, c with the indexes 3, 1, 1 give
        // the ids b, c, a.
        std::vector<AlbumProofSpread::Photo> photos = spread.photos;
        std::stable_sort(photos.begin(), photos.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        for (const auto& photo : photos) item.photo_ids.push_back(photo.id);
        entry.items.push_back(std::move(item));
    }
    return entry;
}

std::expected<void, std::string> choose_free_code(storage::Connection& connection, Registrable& package,
                                                  const std::function<bool(std::string_view)>& taken) {
    // The first pass tests the package's own code; each later pass tests the one left by recode.
    // With 16 tries the rebuilds get the numbers 1 to 15, and the sixteenth taken code ends the
    // loop before another rebuild.
    for (std::uint32_t attempt = 1;; ++attempt) {
        const std::string code = package.code();
        auto exists = store::code_exists(connection, code);
        if (!exists) return std::unexpected("storage_error: " + exists.error().message());
        // An empty `taken` is skipped, since calling an empty std::function would throw. The
        // register is asked first, so `taken` sees only codes that are free there.
        if (!*exists && !(taken && taken(code))) return {};
        if (attempt == kCodeAttempts)
            return std::unexpected("storage_error: " +
                                   StorageError::invalid_database("no free package code").message());
        if (auto rebuilt = package.recode(attempt); !rebuilt)
            return std::unexpected("storage_error: " + StorageError::invalid_database(rebuilt.error()).message());
    }
}

std::expected<void, std::string> register_album_package(std::string_view project_path, Registrable& package) {
    auto database = open_saved_project(project_path, kNotSavedForOffline);
    if (!database) return std::unexpected(std::move(database.error()));
    auto lease = database->borrow_connection();
    if (!lease) return std::unexpected("storage_error: " + lease.error().message());
    if (auto chosen = choose_free_code(lease->connection(), package, {}); !chosen) return chosen;
    // The entry is asked for after the code is settled, because a rebuild may change what it
    // holds.
    if (auto inserted = store::insert_delivery_package(lease->connection(), package.entry()); !inserted)
        return std::unexpected("storage_error: " + inserted.error().message());
    // Reached only when the insert has succeeded; the returns above leave without this call.
    lease->release_after_success();
    return {};
}

std::expected<std::optional<DeliveryPackage>, std::string> lookup(std::string_view project_path,
                                                                  std::string_view typed_code) {
    const auto code = normalised_code(typed_code);
    if (!code) return std::optional<DeliveryPackage>();
    auto database = open_saved_project(project_path, kNotSavedForOffline);
    if (!database) return std::unexpected(std::move(database.error()));
    auto found = database->with_connection(
        [&](storage::Connection& connection) { return store::find_delivery_package(connection, *code); });
    if (!found) return std::unexpected("storage_error: " + found.error().message());
    return std::move(*found);
}

namespace {

// lookup_delivery_package: `path`, `code`.
void wrap_lookup_delivery_package(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, code, args.required<std::string>("code"));
    auto found = lookup(path, code);
    if (!found) {
        reply_error(invoke, CommandError(std::move(found.error())));
        return;
    }
    // Null covers both a text that cannot be a code and a code that is not registered.
    if (!*found) {
        invoke.reply.ok(nullptr);
        return;
    }
    invoke.reply.ok(json::to_value(**found));
}

// The project database runs its migrations on open and may wait on a busy lock: off the
// dispatcher thread.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"lookup_delivery_package", CommandMode::Task, wrap_lookup_delivery_package},
});

}  // namespace

std::span<const CommandRow> delivery_package_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::delivery_packages
