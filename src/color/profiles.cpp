#include "color/profiles.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "color/builtin.hpp"
#include "color/digest.hpp"
#include "color/icc_header.hpp"
#include "color/lcms_support.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::color::profiles {
namespace fs = std::filesystem;
namespace pfs = platform::fs;

namespace {

constexpr std::string_view kInvalid = "color.profile_invalid: ";

bool is_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// root/name, else root/A/B/icc/name for the folders A of the root and the entries B of A.
std::optional<fs::path> find_in_root(const fs::path& root, const std::string& name) {
    if (is_regular(root / name)) return root / name;
    std::error_code ec;
    for (fs::directory_iterator outer(root, ec), end; !ec && outer != end; outer.increment(ec)) {
        std::error_code inner_ec;
        for (fs::directory_iterator inner(outer->path(), inner_ec); !inner_ec && inner != end;
             inner.increment(inner_ec)) {
            const fs::path candidate = inner->path() / "icc" / name;
            if (is_regular(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

ProfileStore ProfileStore::in_data_dir(const fs::path& data_dir) {
    return ProfileStore({data_dir / kCatalogFolder, data_dir / kImportedFolder});
}

std::expected<std::vector<std::uint8_t>, ColorError> ProfileStore::load(const OutputColorSpec& spec) const {
    if (spec.profile.kind == ProfileRef::Kind::built_in) {
        const auto bytes = builtin_icc_bytes(spec.profile.id);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    const std::string& hash = spec.profile.sha256;
    const auto missing = [&] { return std::unexpected(ColorError::icc("color.profile_missing: " + hash)); };
    // Stored files are named by a hash, so a reference of any other form names none (and
    // cannot lead out of the roots).
    if (hash.size() != 64 || !is_hex(hash)) return missing();
    const std::string name = hash + ".icc";
    std::optional<fs::path> found;
    for (const auto& root : roots_)
        if ((found = find_in_root(root, name))) break;
    if (!found) return missing();
    auto content = pfs::read_file(*found, {.cap = kMaxStoredProfileBytes});
    if (!content) return std::unexpected(ColorError::io(content.error().message()));
    if (sha256_hex(as_bytes(*content)) != hash)
        return std::unexpected(ColorError::icc("color.profile_invalid: hash mismatch for " + hash));
    return std::vector<std::uint8_t>(content->begin(), content->end());
}

IccProfileInfo describe(std::span<const std::uint8_t> bytes, std::string_view sha256) {
    if (auto name = lcms::description(bytes)) return {std::string(sha256), std::move(*name)};
    // A stem shorter than 8 characters (only a foreign file can have one) shows whole;
    // a cut never splits a UTF-8 sequence since stems here are taken as they are.
    return {std::string(sha256), std::string(sha256.substr(0, 8))};
}

std::expected<IccProfileInfo, std::string> import_into(const fs::path& folder, const fs::path& source) {
    const auto fail = [](std::string detail) { return std::unexpected(std::string(kInvalid) + detail); };
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    if (ec) return fail(pfs::FsError::system(ec).message());
    if (size > kMaxProfileBytes) return fail("file is larger than 8 MB");
    // Capped at the limit, so a file that grew since its size was read is still refused.
    auto content = pfs::read_file(source, {.cap = kMaxProfileBytes});
    if (!content) {
        if (content.error().kind() == pfs::FsError::Kind::TooLarge) return fail("file is larger than 8 MB");
        return fail(content.error().message());
    }
    const auto bytes = as_bytes(*content);
    // What is wrong with the file as a profile, in one line: the header check's own words
    // (a plain profile file is no catalog), and for bytes the colour engine cannot open the
    // damaged part rather than the engine's two-line text.
    if (auto header = validate_icc_header(bytes); !header) return fail(header.error().message);
    if (auto profile = lcms::open(bytes); !profile) return fail("the profile's header or tag table is damaged");
    const std::string hash = sha256_hex(bytes);
    fs::create_directories(folder, ec);
    if (ec) return fail(pfs::FsError::system(ec).message());
    if (auto written = pfs::atomic_write_bytes(folder / (hash + ".icc"), bytes); !written)
        return fail(written.error().message());
    return describe(bytes, hash);
}

std::vector<IccProfileInfo> list_in(const fs::path& folder) {
    std::vector<IccProfileInfo> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".icc") continue;
        const std::string stem = path.stem().string();
        auto content = pfs::read_file(path, {.cap = kMaxProfileBytes});
        if (!content) continue;
        found.push_back(describe(as_bytes(*content), stem));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const IccProfileInfo& a, const IccProfileInfo& b) { return a.name < b.name; });
    return found;
}

std::expected<void, std::string> remove_from(const fs::path& folder, std::string_view sha256) {
    if (sha256.size() != 64 || !is_hex(sha256)) return std::unexpected(std::string(kInvalid) + "not a profile hash");
    std::error_code ec;
    fs::remove(folder / (std::string(sha256) + ".icc"), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return std::unexpected(std::string(kInvalid) + pfs::FsError::system(ec).message());
    return {};
}

}  // namespace folio_harbor::color::profiles
