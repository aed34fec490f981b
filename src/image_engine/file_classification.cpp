/*
 * Cuts a path down to its last name, takes the text after that name's last dot, lower-cases it and
 * looks it up, first among the supported formats and then among the RAW extensions. Whatever fails
 * a step or matches neither table is NotImage.
 */
#include "image_engine/file_classification.hpp"

#include <array>
#include <utility>

#include "text/ascii_case.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::image_engine {
namespace {

constexpr std::array<std::pair<std::string_view, SupportedImageFormat>, 7> kSupported{{
    {"jpg", SupportedImageFormat::Jpeg},
    {"jpe", SupportedImageFormat::Jpeg},
    {"jpeg", SupportedImageFormat::Jpeg},
    {"png", SupportedImageFormat::Png},
    {"tif", SupportedImageFormat::Tiff},
    {"tiff", SupportedImageFormat::Tiff},
    {"heic", SupportedImageFormat::Heic},
}};

// Entries must be lower case, since they are compared with the lowered extension.
constexpr std::array<std::string_view, 24> kRaw{
    "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "dng", "orf", "rw2",
    "pef", "3fr", "fff", "rwl", "iiq", "erf", "kdc", "dcr", "mos", "x3f", "mrw", "gpr",
};

// The last component that is a name; empty for "", "/", "." or "..".
std::string_view last_name(std::string_view path) {
    // Each pass strips trailing slashes and at most one "." component: "a/b/./" becomes "a/b/.",
    // then "a/b/", and yields "b".
    while (!path.empty()) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        const auto slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (name == ".") {
            // "a/." names "a", as the usual component rules read it.
            path.remove_suffix(name.size());
            continue;
        }
        return name;
    }
    return {};
}

}  // namespace

FileClassification classify_file_path(std::string_view path) {
    const std::string_view name = last_name(path);
    // A final ".." comes out of last_name as a name, so it is refused here.
    if (name.empty() || name == "..") return NotImage{};
    if (name.front() == '.') return NotImage{};
    // Only the last dot counts: "trip.nef.jpg" is a JPEG.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return NotImage{};
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || !text::is_valid_utf8(extension)) return NotImage{};
    const std::string lower = text::to_ascii_lower(extension);
    // An alias kept outside the table; it gives the same format as "heic".
    if (lower == "heif") return SupportedImageFormat::Heic;
    for (const auto& [text, format] : kSupported) {
        if (lower == text) return format;
    }
    for (const std::string_view raw : kRaw) {
        // The lowered text is handed out, so "A.NEF" yields "nef".
        if (lower == raw) return RawFormat{lower};
    }
    return NotImage{};
}

bool is_image_name(std::string_view path) { return !std::holds_alternative<NotImage>(classify_file_path(path)); }

}  // namespace folio_harbor::image_engine
