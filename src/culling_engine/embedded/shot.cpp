/*
 * Gathers the shooting facts of one photo from an open descriptor. The reader first settles where
 * the TIFF structure begins, at byte 0 or at the EXIF block of a JPEG, then takes the camera name
 * from the first directory and the remaining facts from the EXIF directory it points to. Text and
 * fraction helpers turn a missing or malformed entry into an absent value, so one bad entry does
 * not affect the others. A structural failure ends the walk early and returns whatever was
 * collected up to then.
 */
#include "culling_engine/embedded/shot.hpp"

#include <algorithm>
#include <array>

#include "culling_engine/embedded.hpp"
#include "text/unicode_case.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::culling_engine::embedded::shot {

namespace {

// Make, model and the EXIF pointer are looked up in the first directory, the other tags in the
// EXIF directory.
constexpr std::uint16_t kTagMake = 0x010F;
constexpr std::uint16_t kTagModel = 0x0110;
constexpr std::uint16_t kTagExif = 0x8769;
constexpr std::uint16_t kTagExposureTime = 0x829A;
constexpr std::uint16_t kTagFNumber = 0x829D;
constexpr std::uint16_t kTagFocalLength = 0x920A;
constexpr std::uint16_t kTagIso = 0x8827;
constexpr std::uint16_t kTagLensModel = 0xA434;
// A longer entry is rejected, not cut, which also bounds the read.
constexpr std::uint32_t kMaxTextBytes = 128;

// The next code point of well-formed UTF-8 (as utf8_lossy leaves it).
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The defaults still step one byte forward if decoding sets nothing, so the callers' loops
    // end.
    char32_t c = 0xFFFD;
    std::size_t length = 1;
    text::decode_utf8(s.substr(i), c, length);
    i += length;
    return c;
}

// A text entry of 1 to 128 bytes, cleaned of replacement and control characters and
// trimmed; none when empty or only hyphens.
std::optional<std::string> text_of(const Tiff& tiff, const Ifd& ifd, std::uint16_t tag) {
    const IfdEntry* entry = ifd.find(tag);
    if (!entry || entry->type != 2 || entry->count == 0 || entry->count > kMaxTextBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // Up to four bytes sit in the entry itself; a longer text is stored elsewhere and the field
    // holds its offset from base.
    if (entry->count <= 4)
        bytes.assign(entry->value.begin(), entry->value.begin() + entry->count);
    else if (tiff.value(*entry) <= UINT64_MAX - tiff.base)
        bytes = read_up_to(tiff.fd, tiff.base + tiff.value(*entry), entry->count);
    // Without a NUL the whole text counts, and a short read leaves what was read.
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::string decoded = text::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(nul - bytes.begin())));
    std::string kept;
    for (std::size_t i = 0; i < decoded.size();) {
        const char32_t c = next_code_point(decoded, i);
        if (c == 0xFFFD || c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        text::append_utf8(kept, c);
    }
    const std::string_view trimmed = text::trim_white_space(kept);
    if (trimmed.empty() || std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '-'; }))
        return std::nullopt;
    return std::string(trimmed);
}

// Type 5 is two unsigned 32-bit numbers, numerator first, so its 8 bytes cannot fit in the entry.
// An exposure stored as 1 and 250 gives 0.004. A zero on either side counts as unknown.
std::optional<double> rational_of(const Tiff& tiff, const Ifd& ifd, std::uint16_t tag) {
    const IfdEntry* entry = ifd.find(tag);
    if (!entry || entry->type != 5 || entry->count == 0) return std::nullopt;
    // Keeps the sum with base from wrapping round to a wrong place in the file.
    if (tiff.value(*entry) > UINT64_MAX - tiff.base) return std::nullopt;
    const auto bytes = read_up_to(tiff.fd, tiff.base + tiff.value(*entry), 8);
    if (bytes.size() < 8) return std::nullopt;
    const std::uint32_t numerator = tiff.u32(bytes.data());
    const std::uint32_t denominator = tiff.u32(bytes.data() + 4);
    if (numerator == 0 || denominator == 0) return std::nullopt;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Avoids repeating the maker: "Acme Optical" with "ACME X1" gives "ACME X1", with "X1" it gives
// "Acme X1".
std::optional<std::string> camera_of(std::optional<std::string> make, std::optional<std::string> model) {
    if (!make) return model;
    if (!model) return make;
    std::string_view rest = *make;
    std::size_t end = 0;
    while (end < rest.size()) {
        // A separate index probes the next code point, so end stays before the white space.
        std::size_t i = end;
        if (text::is_white_space(next_code_point(rest, i))) break;
        end = i;
    }
    const std::string word(rest.substr(0, end));
    if (text::to_lower_full(*model).starts_with(text::to_lower_full(word))) return model;
    return word + " " + *model;
}

}  // namespace

ShotInfo read_shot(int fd) {
    ShotInfo info;
    std::uint64_t base = 0;
    const auto magic = read_up_to(fd, 0, 2);
    if (magic.size() == 2 && magic[0] == 0xFF && magic[1] == 0xD8) {
        const auto exif = exif_offset(read_up_to(fd, 0, kHeadBytes));
        if (!exif) return info;
        base = *exif;
    }
    const auto tiff = Tiff::open(fd, base);
    if (!tiff) return info;
    const auto ifd0 = tiff->ifd(tiff->first_ifd);
    if (!ifd0) return info;
    // Set before the EXIF pointer is followed, so a file without that directory still reports its
    // camera.
    info.camera = camera_of(text_of(*tiff, *ifd0, kTagMake), text_of(*tiff, *ifd0, kTagModel));
    const IfdEntry* pointer = ifd0->find(kTagExif);
    if (!pointer || tiff->value(*pointer) == 0) return info;
    const auto exif = tiff->ifd(tiff->value(*pointer));
    if (!exif) return info;
    info.exposure_seconds = rational_of(*tiff, *exif, kTagExposureTime);
    info.f_number = rational_of(*tiff, *exif, kTagFNumber);
    info.focal_mm = rational_of(*tiff, *exif, kTagFocalLength);
    if (const IfdEntry* iso = exif->find(kTagIso); iso && tiff->value(*iso) != 0) info.iso = tiff->value(*iso);
    info.lens = text_of(*tiff, *exif, kTagLensModel);
    return info;
}

const json::Fields<ShotInfo>& json_record(json::Tag<ShotInfo>) {
    static const json::Fields<ShotInfo> fields{
        "ShotInfo",
        json::field("focalMm", &ShotInfo::focal_mm),
        json::field("fNumber", &ShotInfo::f_number),
        json::field("exposureSeconds", &ShotInfo::exposure_seconds),
        json::field("iso", &ShotInfo::iso),
        json::field("camera", &ShotInfo::camera),
        json::field("lens", &ShotInfo::lens),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::embedded::shot
