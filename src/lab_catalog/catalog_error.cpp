/*
 * Builds the catalog errors that carry more than a kind and one text, and turns an error into a
 * readable sentence, a code for programs, or both joined. The factories fill just the fields their
 * kind needs, and message() picks fields by the same kind, so a change to one side needs the
 * matching change in the other.
 */
#include "lab_catalog/catalog_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::lab_catalog {

// Both arguments have the same type, so a swap compiles silently: downgrade(3, 5) reads "catalog
// version 3 is not newer than the installed 5".
CatalogError CatalogError::downgrade(std::uint32_t offered, std::uint32_t installed) {
    CatalogError error(Kind::Downgrade);
    error.offered_ = offered;
    error.installed_ = installed;
    return error;
}

CatalogError CatalogError::incompatible_app(std::string required, std::string current) {
    // The required version travels in text_, which message() prints first; only the current one
    // needs its own field.
    CatalogError error(Kind::IncompatibleApp, std::move(required));
    error.current_ = std::move(current);
    return error;
}

CatalogError CatalogError::spine_out_of_range(std::uint64_t page_count) {
    CatalogError error(Kind::SpineOutOfRange);
    error.page_count_ = page_count;
    return error;
}

CatalogError CatalogError::io(platform::fs::FsError fs_error) {
    CatalogError error(Kind::Io);
    // Only the message text is kept, not the file system error itself.
    error.io_message_ = fs_error.message();
    return error;
}

std::string CatalogError::message() const {
    switch (kind_) {
        case Kind::SignatureInvalid: return "catalog signature is invalid";
        case Kind::UnknownKey: return "catalog signing key is unknown: " + text_;
        case Kind::AssetHashMismatch: return "catalog asset hash mismatch: " + text_;
        case Kind::Downgrade:
            return fmt::format("catalog version {} is not newer than the installed {}", offered_, installed_);
        case Kind::TooLarge: return "catalog file is too large";
        case Kind::Schema: return "invalid catalog: " + text_;
        case Kind::IncompatibleApp:
            return fmt::format("catalog needs Corvane {} or newer (this is {})", text_, current_);
        case Kind::NotFound: return "not found: " + text_;
        case Kind::Protected: return "catalog cannot be removed: " + text_;
        case Kind::NoPrevious: return "catalog has no previous version: " + text_;
        case Kind::SpineOutOfRange: return fmt::format("{} pages is outside the spine rule", page_count_);
        case Kind::Io: return "I/O error: " + io_message_;
    }
    // Reached only when kind_ matches no case above; the result is then an empty string.
    return {};
}

// The views point at string literals, so they stay valid after the error is gone.
std::string_view CatalogError::code() const {
    switch (kind_) {
        case Kind::SignatureInvalid: return "lab_catalog.signature_invalid";
        case Kind::UnknownKey: return "lab_catalog.unknown_key";
        case Kind::AssetHashMismatch: return "lab_catalog.asset_hash_mismatch";
        case Kind::Downgrade: return "lab_catalog.downgrade";
        case Kind::TooLarge: return "lab_catalog.too_large";
        case Kind::Schema: return "lab_catalog.schema";
        case Kind::IncompatibleApp: return "lab_catalog.incompatible_app";
        case Kind::NotFound: return "lab_catalog.not_found";
        case Kind::Protected: return "lab_catalog.protected";
        case Kind::NoPrevious: return "lab_catalog.no_previous";
        // This code and "io_error" lack the "lab_catalog." prefix, so matching on that prefix
        // misses both.
        case Kind::SpineOutOfRange: return "cover.spine_out_of_range";
        case Kind::Io: return "io_error";
    }
    return {};
}

std::string CatalogError::reply_text() const { return fmt::format("{}: {}", code(), message()); }

}  // namespace folio_harbor::lab_catalog
