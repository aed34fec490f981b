#pragma once

// The one error of the lab catalogs: twelve variants, each with its message and a stable
// code. A command replies "<code>: <message>".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::lab_catalog {

class CatalogError {
public:
    enum class Kind {
        SignatureInvalid,
        UnknownKey,
        AssetHashMismatch,
        Downgrade,
        TooLarge,
        Schema,
        IncompatibleApp,
        NotFound,
        Protected,
        NoPrevious,
        SpineOutOfRange,
        Io,
    };

    [[nodiscard]] static CatalogError signature_invalid() { return CatalogError(Kind::SignatureInvalid); }
    [[nodiscard]] static CatalogError unknown_key(std::string key_id) {
        return CatalogError(Kind::UnknownKey, std::move(key_id));
    }
    [[nodiscard]] static CatalogError asset_hash_mismatch(std::string name) {
        return CatalogError(Kind::AssetHashMismatch, std::move(name));
    }
    [[nodiscard]] static CatalogError downgrade(std::uint32_t offered, std::uint32_t installed);
    [[nodiscard]] static CatalogError too_large() { return CatalogError(Kind::TooLarge); }
    [[nodiscard]] static CatalogError schema(std::string text) { return CatalogError(Kind::Schema, std::move(text)); }
    [[nodiscard]] static CatalogError incompatible_app(std::string required, std::string current);
    [[nodiscard]] static CatalogError not_found(std::string what) {
        return CatalogError(Kind::NotFound, std::move(what));
    }
    [[nodiscard]] static CatalogError protected_catalog(std::string id) {
        return CatalogError(Kind::Protected, std::move(id));
    }
    [[nodiscard]] static CatalogError no_previous(std::string id) {
        return CatalogError(Kind::NoPrevious, std::move(id));
    }
    [[nodiscard]] static CatalogError spine_out_of_range(std::uint64_t page_count);
    [[nodiscard]] static CatalogError io(platform::fs::FsError error);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The carried text: key id, asset name, what is wrong or not found, catalog id;
    // `required` of IncompatibleApp.
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::uint32_t offered() const { return offered_; }
    [[nodiscard]] std::uint32_t installed() const { return installed_; }
    [[nodiscard]] const std::string& required() const { return text_; }
    [[nodiscard]] const std::string& current() const { return current_; }
    [[nodiscard]] std::uint64_t page_count() const { return page_count_; }

    // "catalog version 3 is not newer than the installed 4", "invalid catalog: ...", ...
    [[nodiscard]] std::string message() const;
    // "lab_catalog.downgrade", "cover.spine_out_of_range", "io_error", ...
    [[nodiscard]] std::string_view code() const;
    // "<code>: <message>", the form of every command reply.
    [[nodiscard]] std::string reply_text() const;

    friend bool operator==(const CatalogError&, const CatalogError&) = default;

private:
    explicit CatalogError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
    std::string current_;
    std::uint32_t offered_ = 0;
    std::uint32_t installed_ = 0;
    std::uint64_t page_count_ = 0;
    std::string io_message_;
};

}  // namespace folio_harbor::lab_catalog
