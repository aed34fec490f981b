#pragma once

// How a frame was shot, read straight from the EXIF data of a JPEG or a TIFF-structured
// RAW: focal length, aperture, exposure time, ISO, camera and lens. Every fact is
// optional; nothing fails.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace folio_harbor::culling_engine::embedded::shot {

struct ShotInfo {
    std::optional<double> focal_mm;
    std::optional<double> f_number;
    std::optional<double> exposure_seconds;
    std::optional<std::uint32_t> iso;   // never 0
    std::optional<std::string> camera;  // the maker's first word and the model, or the model alone
    std::optional<std::string> lens;

    friend bool operator==(const ShotInfo&, const ShotInfo&) = default;
};

// Reads by positioned reads from a descriptor the caller opened and closes.
[[nodiscard]] ShotInfo read_shot(int fd);

// Keys focalMm, fNumber, exposureSeconds, iso, camera, lens, always all six (null when absent).
const json::Fields<ShotInfo>& json_record(json::Tag<ShotInfo>);

}  // namespace folio_harbor::culling_engine::embedded::shot
