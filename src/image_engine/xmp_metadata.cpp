/*
 * Turns the rating and label texts of XMP into an XmpCulling, taken from the image itself or from
 * a sidecar beside it. Each reader gets the two texts its own way and ends in culling_from_texts,
 * so one set of rules decides what counts as a value. sidecar_path finds or names the neighbouring
 * file, which read_sidecar_xmp reads and passes on through culling_from_packet. read_xmp puts the
 * two sources in order.
 */
#include "image_engine/xmp_metadata.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "image_engine/xmp_culling.hpp"
#include "image_io/metadata.hpp"
#include "platform/fs/read.hpp"
#include "text/ascii_case.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::image_engine::xmp_metadata {
namespace {

// A decimal floating-point number with an optional sign (the words for infinity and
// not-a-number included), the whole text.
std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // from_chars takes a minus but no plus, so the sign is stripped by hand; without this
        // check "+-3" would still read as -3.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "4 stars" parses as 4 but stops early, and "1e999" is out of range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint8_t> rating_of(const std::string& text) {
    const auto value = parse_decimal(text::trim_white_space(text));
    if (!value) return std::nullopt;
    if (*value == -1.0) return 0;
    // The value counts, not its spelling: "3" and "3.0" give 3, while "3.5", "6" and "-2" give
    // none. Infinity and not-a-number fail the range test, so the cast sees only 0 to 5.
    if (*value >= 0 && *value <= 5 && std::floor(*value) == *value) return static_cast<std::uint8_t>(*value);
    return std::nullopt;
}

}  // namespace

const json::Fields<XmpCulling>& json_record(json::Tag<XmpCulling>) {
    static const json::Fields<XmpCulling> fields{
        "XmpCulling",
        json::optional_field("rating", &XmpCulling::rating),
        json::optional_field("label", &XmpCulling::label),
    };
    return fields;
}

std::optional<std::filesystem::path> sidecar_path(const std::filesystem::path& image) {
    const std::string name = image.filename().native();
    if (name.empty()) return std::nullopt;
    const auto dot = name.rfind('.');
    // A leading dot starts a name, not an extension: ".photo" is all stem.
    const bool has_extension = dot != std::string::npos && dot != 0;
    // A sidecar has no sidecar of its own.
    if (has_extension && text::to_ascii_lower(std::string_view(name).substr(dot + 1)) == "xmp") return std::nullopt;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    // <stem>.xmp first (the name a new one gets), then <name>.xmp; the extension in any case.
    std::vector<std::string> bases{stem};
    if (has_extension) bases.push_back(name);
    for (const std::string& base : bases) {
        // Bits 0, 1 and 2 raise x, m and p: 0 tries ".xmp", 5 tries ".XmP" and 7 tries ".XMP". All
        // eight are tried on the stem before the full name.
        for (unsigned upper = 0; upper < 8; ++upper) {
            std::string extension = ".xmp";
            for (unsigned letter = 0; letter < 3; ++letter)
                if (upper & (1U << letter))
                    extension[letter + 1] = static_cast<char>(extension[letter + 1] - 'a' + 'A');
            auto candidate = image;
            candidate.replace_filename(base + extension);
            // With an error code the lookup does not throw; a failed one counts as no match.
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        }
    }
    // No regular file was found under this name, so a caller that reads it must expect failure.
    auto named = image;
    named.replace_filename(stem + ".xmp");
    return named;
}

std::optional<XmpCulling> culling_from_texts(const std::optional<std::string>& rating,
                                             const std::optional<std::string>& label) {
    XmpCulling culling;
    if (rating) culling.rating = rating_of(*rating);
    if (label) culling.label = xmp_culling::map_label(*label);
    // Unusable texts count as absent: "7" with "red" keeps just the label, "7" alone gives none.
    if (!culling.rating && !culling.label) return std::nullopt;
    return culling;
}

std::optional<XmpCulling> culling_from_packet(std::string_view packet) {
    const auto values = image_io::metadata::xmp_values_of_packet(packet);
    if (!values) return std::nullopt;
    return culling_from_texts(values->rating, values->label);
}

std::optional<XmpCulling> read_sidecar_xmp(const std::filesystem::path& image) {
    const auto sidecar = sidecar_path(image);
    if (!sidecar) return std::nullopt;
    platform::fs::ReadOptions options;
    options.cap = kSidecarCap;
    const auto packet = platform::fs::read_file(*sidecar, options);
    if (!packet) return std::nullopt;
    return culling_from_packet(*packet);
}

std::optional<XmpCulling> read_embedded_xmp(const std::filesystem::path& image) {
    const auto values = image_io::metadata::embedded_xmp_values(image);
    if (!values) return std::nullopt;
    return culling_from_texts(values->rating, values->label);
}

std::optional<XmpCulling> read_embedded_xmp(std::span<const std::uint8_t> file) {
    const auto values = image_io::metadata::embedded_xmp_values(file);
    if (!values) return std::nullopt;
    return culling_from_texts(values->rating, values->label);
}

std::optional<XmpCulling> read_embedded_xmp(const platform::fs::OpenedFile& file, const std::filesystem::path& image) {
    const auto values = image_io::metadata::embedded_xmp_values(file, image);
    if (!values) return std::nullopt;
    return culling_from_texts(values->rating, values->label);
}

std::optional<XmpCulling> read_xmp(const std::filesystem::path& image) {
    // The embedded result wins whole and is not merged: an embedded rating without a label hides a
    // sidecar's label.
    if (auto embedded = read_embedded_xmp(image)) return embedded;
    return read_sidecar_xmp(image);
}

}  // namespace folio_harbor::image_engine::xmp_metadata
