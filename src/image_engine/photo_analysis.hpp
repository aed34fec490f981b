#pragma once

// What the system knows about one photo after analysis: its faces (rectangles in fractions
// of the upright photo, the space of an image element's crop), its salient region, its
// feature print, its colours, and the faces a detailed scan added; the JSON form that the
// analysis cache stores and the interface reads; and the face rules that the analysis and
// the preflight share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::image_engine::analysis {

// The version of the analysis procedure; every new analysis carries it and every cache
// lookup asks for it.
inline constexpr std::uint32_t ANALYSIS_VERSION = 2;

// x, y, width, height as fractions of the photo's width and height; origin top left.
struct NormRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const NormRect&, const NormRect&) = default;
};

struct DetectedFace {
    std::string id;
    NormRect rect;
    float confidence = 0;
    friend bool operator==(const DetectedFace&, const DetectedFace&) = default;
};

// One dominant colour: OKLab and the share of the pixels it stands for.
struct PaletteSwatch {
    float l = 0, a = 0, b = 0, weight = 0;
    friend bool operator==(const PaletteSwatch&, const PaletteSwatch&) = default;
};

// The raw bytes of an image feature print; written as standard Base64 text.
struct FeaturePrint {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const FeaturePrint&, const FeaturePrint&) = default;
};

struct PhotoAnalysis {
    // The first two stay first: the preflight builds analyses from faces alone.
    std::vector<DetectedFace> faces;
    std::vector<DetectedFace> detailed_faces;
    std::string photo_id;
    std::uint32_t analysis_version = ANALYSIS_VERSION;
    std::optional<NormRect> saliency_rect;
    std::optional<FeaturePrint> feature_print;
    std::optional<double> aesthetics_score;
    std::optional<bool> is_utility;
    std::vector<PaletteSwatch> palette;
    std::optional<bool> is_monochrome;
    std::vector<std::vector<float>> face_embeddings;
    std::optional<std::uint32_t> detail_scan_version;

    // The faces that matter for layout, from `faces` then `detailed_faces`: confident (at
    // least 0.5) with a rectangle inside the photo; of those the ones at least 0.6 times
    // as tall as the tallest; of those the ones at least a quarter of their width from the
    // nearer side edge, when that leaves two or more, else the height-filtered list.
    [[nodiscard]] std::vector<const DetectedFace*> main_faces() const;

    friend bool operator==(const PhotoAnalysis&, const PhotoAnalysis&) = default;
};

// Photo id to its analysis, for one album's checks.
using AnalysisIndex = std::map<std::string, PhotoAnalysis, std::less<>>;

// A face is valid when confident (at least 0.5, finite) with a positive box inside the
// photo (a millionth of slack on each edge).
[[nodiscard]] bool is_valid_face(const DetectedFace& face);

// Drops invalid faces, orders the rest by area (largest first; then smaller x, then smaller
// y; stable) and names them "face_0", "face_1", ... Applying it twice changes nothing.
[[nodiscard]] std::vector<DetectedFace> sort_and_identify_faces(std::vector<DetectedFace> faces);

const json::Fields<NormRect>& json_record(json::Tag<NormRect>);
const json::Fields<DetectedFace>& json_record(json::Tag<DetectedFace>);
const json::Fields<PaletteSwatch>& json_record(json::Tag<PaletteSwatch>);
// All twelve keys in a fixed order; photoId and analysisVersion required when read.
const json::Fields<PhotoAnalysis>& json_record(json::Tag<PhotoAnalysis>);
bool json_read(json::Reader& reader, FeaturePrint& print);
void json_write(json::Writer& writer, const FeaturePrint& print);

}  // namespace folio_harbor::image_engine::analysis
