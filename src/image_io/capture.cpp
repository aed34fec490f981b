/*
 * Reads a file's metadata facts once and reduces them to CaptureProperties, with trimmed and
 * positive turning blank texts and unusable numbers into absent values.
 */
#include "image_io/capture.hpp"

#include "image_io/metadata.hpp"
#include "image_io/rgba_image.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::image_io::capture {
namespace {

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto cut = text::trim_white_space(*text);
    if (cut.empty()) return std::nullopt;
    // The trimmed view points into the caller's text, so the result takes its own copy.
    return std::string(cut);
}

std::optional<std::uint32_t> positive(const std::optional<std::int64_t>& value) {
    // The range is tested before the narrowing cast: 0, negatives and anything above 2147483647
    // become absent instead of wrapping.
    if (!value || *value <= 0 || *value > INT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<CaptureProperties> read_capture_properties(const std::filesystem::path& path) {
    const auto facts = metadata::read_facts(path);
    if (!facts) return std::nullopt;
    CaptureProperties properties;
    // A missing orientation counts as 1, so this field, unlike the others, always has a value.
    properties.orientation = static_cast<std::uint8_t>(valid_orientation(facts->orientation.value_or(1)));
    properties.iso = positive(facts->iso);
    properties.date_time_original = trimmed(facts->date_time_original);
    properties.subsec_time_original = trimmed(facts->subsec_time_original);
    properties.focal_length_35mm = positive(facts->focal_length_35mm);
    properties.body_serial_number = trimmed(facts->body_serial_number);
    properties.camera_model = trimmed(facts->model);
    properties.owner_name = trimmed(facts->owner_name);
    return properties;
}

}  // namespace folio_harbor::image_io::capture
