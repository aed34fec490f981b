#pragma once

// What the interface asks a soft proof for, and what it gets back. The request is read from
// an object or from an array of 4 to 13 values in field order; the result is also the
// record kept beside each cached proof.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "color/output_settings.hpp"
#include "domain/album/album.hpp"
#include "domain/album/lab_selection.hpp"
#include "domain/spread/geometry.hpp"
#include "json/record.hpp"

namespace folio_harbor::color::proof_engine {

enum class ProofSurface { Spread, Cover };

// A photo record from the interface, as the export asset index takes it. Kept as a JSON
// value here: the command layer reads it with the export records.
struct ProofRequest {
    domain::album::Album album;
    std::uint64_t spread_index = 0;
    std::uint32_t long_edge_px = 0;
    OutputColorSpec color;
    bool paper_white = false;
    bool ink_black = false;
    bool gamut_warning = false;
    std::optional<std::string> project_path;
    std::optional<json::Value> assets;
    std::optional<domain::album::PhysicalRectMm> region_mm;
    std::optional<std::uint32_t> dpi;
    domain::album::OutputSharpening sharpening;
    ProofSurface surface = ProofSurface::Spread;
};

struct ProofResult {
    std::string key;  // 32 lower-case hexadecimal digits
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::optional<double> out_of_gamut_ratio;  // present exactly for gamut-warning renders
    bool cached = false;

    friend bool operator==(const ProofResult&, const ProofResult&) = default;
};

const json::EnumNames<ProofSurface>& json_enum(json::Tag<ProofSurface>);
const json::Fields<ProofRequest>& json_record(json::Tag<ProofRequest>);
const json::Fields<ProofResult>& json_record(json::Tag<ProofResult>);

}  // namespace folio_harbor::color::proof_engine
