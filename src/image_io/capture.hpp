#pragma once

// What culling needs from a file's header to order frames in time and to tell cameras and
// bodies apart. Texts are trimmed of Unicode white space; empty texts are absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace folio_harbor::image_io::capture {

struct CaptureProperties {
    std::optional<std::string> date_time_original;
    std::optional<std::string> subsec_time_original;
    std::optional<std::string> body_serial_number;
    std::optional<std::string> camera_model;
    std::optional<std::string> owner_name;
    std::optional<std::uint32_t> iso;                // > 0
    std::optional<std::uint32_t> focal_length_35mm;  // > 0
    std::uint8_t orientation = 1;                    // 1..8

    friend bool operator==(const CaptureProperties&, const CaptureProperties&) = default;
};

// None when the file's metadata cannot be read at all.
[[nodiscard]] std::optional<CaptureProperties> read_capture_properties(const std::filesystem::path& path);

}  // namespace folio_harbor::image_io::capture
