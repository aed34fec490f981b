#pragma once

// The delivery register seen from the commands: typed codes, the register entry of an album
// proof, registering it in its saved project under a free code, and looking a code up.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::commands::delivery_packages {

using storage::delivery_packages::DeliveryItem;
using storage::delivery_packages::DeliveryPackage;

// The letters and digits of package codes (no 0, 1, I, L or O).
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
// Codes tried per registration: the package's own and 15 minted afresh.
inline constexpr std::uint32_t kCodeAttempts = 16;

// Trimmed, ASCII letters upper-cased, exactly six letters of the alphabet; else none.
[[nodiscard]] std::optional<std::string> normalised_code(std::string_view typed);

// The saved project at a checked ".albumproj" path. A path that names no regular file
// gives `not_saved_text`.
[[nodiscard]] std::expected<storage::SqliteStorage, std::string> open_saved_project(std::string_view path,
                                                                                    std::string_view not_saved_text);
inline constexpr std::string_view kNotSavedForOffline =
    "project_not_saved: save the project before sending an offline file";

// What the register keeps of an album proof: its reply code, manifest fields and spreads.
struct AlbumProofSpread {
    std::int64_t number = 0;  // what the client sees; 0 for the cover
    std::string id;
    struct Photo {
        std::string id;
        std::int64_t index = 0;  // its number in reading order
    };
    std::vector<Photo> photos;
};
struct AlbumProof {
    std::string code;
    std::string package_id;
    std::optional<std::string> album_id;
    std::string title;
    std::string generated_at_iso;
    std::vector<AlbumProofSpread> spreads;
};

// The register entry: one item per spread (photo ids by their index, ties as given),
// fingerprints by spread id ("cover" for the cover).
[[nodiscard]] DeliveryPackage album_entry(const AlbumProof& proof,
                                          const std::map<std::string, std::string>& fingerprints);

// A package being registered: its current code, and a rebuild of the whole package under
// the code minted with an attempt number (the error text of the rebuild on failure).
struct Registrable {
    std::function<std::string()> code;
    std::function<std::expected<void, std::string>(std::uint32_t attempt)> recode;
    // The entry to store, asked for once the code is free.
    std::function<DeliveryPackage()> entry;
};

// Registers the package in the saved project under its code, rebuilding it with attempts
// 1..15 while the code is taken. Errors: the open's text, "storage_error: <text>", and
// "storage_error: invalid project database: no free package code".
[[nodiscard]] std::expected<void, std::string> register_album_package(std::string_view project_path,
                                                                      Registrable& package);

// Finds a free code in an open register (the culling store or a project): the same rules
// as register_album_package, without storing.
[[nodiscard]] std::expected<void, std::string> choose_free_code(storage::Connection& connection, Registrable& package,
                                                                const std::function<bool(std::string_view)>& taken);

// The entry of a typed code in the saved project, none for a code that cannot be one
// (without opening the project) or that is not registered.
[[nodiscard]] std::expected<std::optional<DeliveryPackage>, std::string> lookup(std::string_view project_path,
                                                                                std::string_view typed_code);

[[nodiscard]] std::span<const CommandRow> delivery_package_command_rows();

}  // namespace folio_harbor::commands::delivery_packages
