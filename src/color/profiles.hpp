#pragma once

// The ICC profiles that output settings name by the SHA-256 of their bytes: the
// photographer's imported ones and those that come with installed lab catalogs. The store
// only reads; import, listing and removal work on the imported folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/color_error.hpp"
#include "color/output_settings.hpp"

namespace folio_harbor::color::profiles {

inline constexpr std::uintmax_t kMaxProfileBytes = 8'388'608;
// A stored profile that an output setting names may come from a lab catalog, whose assets
// reach 10 MiB; imports stay at kMaxProfileBytes.
inline constexpr std::uintmax_t kMaxStoredProfileBytes = 10'485'760;
inline constexpr std::string_view kImportedFolder = "icc-profiles";
inline constexpr std::string_view kCatalogFolder = "lab-catalogs";

struct IccProfileInfo {
    std::string sha256;
    std::string name;
    bool operator==(const IccProfileInfo&) const = default;
};

class ProfileStore {
public:
    explicit ProfileStore(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}
    // The data folder's "lab-catalogs", then its "icc-profiles".
    [[nodiscard]] static ProfileStore in_data_dir(const std::filesystem::path& data_dir);

    // The verified bytes of the settings' profile: built-in bytes, or a stored file whose
    // content hashes to its reference.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, ColorError> load(const OutputColorSpec& spec) const;

    [[nodiscard]] const std::vector<std::filesystem::path>& roots() const { return roots_; }

private:
    std::vector<std::filesystem::path> roots_;
};

// The description Little CMS reports, or the first 8 characters of the hash.
[[nodiscard]] IccProfileInfo describe(std::span<const std::uint8_t> bytes, std::string_view sha256);

// Errors are the command reply texts ("color.profile_invalid: ...").
[[nodiscard]] std::expected<IccProfileInfo, std::string> import_into(const std::filesystem::path& folder,
                                                                     const std::filesystem::path& source);
[[nodiscard]] std::vector<IccProfileInfo> list_in(const std::filesystem::path& folder);
[[nodiscard]] std::expected<void, std::string> remove_from(const std::filesystem::path& folder,
                                                           std::string_view sha256);

}  // namespace folio_harbor::color::profiles
