/*
 * Maps the analysis types to their JSON form and holds the rules for faces. The json_record
 * functions supply field tables, while a feature print has its own reader and writer because it is
 * stored as text. is_valid_face is the common gate: sorting drops what it refuses, and main_faces
 * applies it again to both lists of an analysis before filtering by height and distance from the
 * edge.
 */
#include "image_engine/photo_analysis.hpp"

#include <algorithm>
#include <cmath>

#include "image_engine/vision/feature_print_base64.hpp"

namespace folio_harbor::image_engine::analysis {

using json::field;

// The table is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid. The other tables below work the same way.
const json::Fields<NormRect>& json_record(json::Tag<NormRect>) {
    static const json::Fields<NormRect> fields{
        "NormRect",
        field("x", &NormRect::x),
        field("y", &NormRect::y),
        field("width", &NormRect::width),
        field("height", &NormRect::height),
    };
    return fields;
}

const json::Fields<DetectedFace>& json_record(json::Tag<DetectedFace>) {
    static const json::Fields<DetectedFace> fields{
        "DetectedFace",
        field("id", &DetectedFace::id),
        field("rect", &DetectedFace::rect),
        field("confidence", &DetectedFace::confidence),
    };
    return fields;
}

const json::Fields<PaletteSwatch>& json_record(json::Tag<PaletteSwatch>) {
    static const json::Fields<PaletteSwatch> fields{
        "PaletteSwatch",
        field("l", &PaletteSwatch::l),
        field("a", &PaletteSwatch::a),
        field("b", &PaletteSwatch::b),
        field("weight", &PaletteSwatch::weight),
    };
    return fields;
}

// The key strings are the stored form: a member can be renamed freely, a key cannot without losing
// touch with stored records.
const json::Fields<PhotoAnalysis>& json_record(json::Tag<PhotoAnalysis>) {
    using P = PhotoAnalysis;
    static const json::Fields<PhotoAnalysis> fields{
        "PhotoAnalysis",
        field("photoId", &P::photo_id),
        field("analysisVersion", &P::analysis_version),
        json::field_with_default("faces", &P::faces),
        json::optional_field("saliencyRect", &P::saliency_rect),
        json::optional_field("featurePrint", &P::feature_print),
        json::optional_field("aestheticsScore", &P::aesthetics_score),
        json::optional_field("isUtility", &P::is_utility),
        json::field_with_default("palette", &P::palette),
        json::optional_field("isMonochrome", &P::is_monochrome),
        json::field_with_default("faceEmbeddings", &P::face_embeddings),
        json::field_with_default("detailedFaces", &P::detailed_faces),
        json::optional_field("detailScanVersion", &P::detail_scan_version),
    };
    return fields;
}

// The print is assigned only after decoding succeeds, so a failed read leaves it as it was; the
// decoder's message becomes the reader's error.
bool json_read(json::Reader& reader, FeaturePrint& print) {
    std::string text;
    if (!reader.read_string(text, "a Base64 string")) return false;
    auto bytes = vision::feature_print_base64::decode(text);
    if (!bytes) {
        reader.fail(std::move(bytes.error()));
        return false;
    }
    print.bytes = std::move(*bytes);
    return true;
}

void json_write(json::Writer& writer, const FeaturePrint& print) {
    writer.write_string(vision::feature_print_base64::encode(print.bytes));
}

// The slack absorbs rounding in the sums: a right edge at 1.0000005 passes, one at 1.00001 does
// not. The finite test on confidence matters because infinity would pass the 0.5 limit.
bool is_valid_face(const DetectedFace& face) {
    const NormRect& r = face.rect;
    constexpr double kSlack = 0.000001;
    return std::isfinite(face.confidence) && face.confidence >= 0.5f && std::isfinite(r.x) && std::isfinite(r.y) &&
           std::isfinite(r.width) && std::isfinite(r.height) && r.x >= -kSlack && r.y >= -kSlack &&
           r.x + r.width <= 1 + kSlack && r.y + r.height <= 1 + kSlack && r.width > 0 && r.height > 0;
}

std::vector<DetectedFace> sort_and_identify_faces(std::vector<DetectedFace> faces) {
    // Must precede the sort: a NaN coordinate would break the ordering that stable_sort requires.
    std::erase_if(faces, [](const DetectedFace& face) { return !is_valid_face(face); });
    const auto area = [](const NormRect& r) { return std::max(r.width, 0.0) * std::max(r.height, 0.0); };
    std::stable_sort(faces.begin(), faces.end(), [&](const DetectedFace& a, const DetectedFace& b) {
        const double area_a = area(a.rect);
        const double area_b = area(b.rect);
        if (area_a != area_b) return area_a > area_b;
        if (a.rect.x != b.rect.x) return a.rect.x < b.rect.x;
        return a.rect.y < b.rect.y;
    });
    // Numbers are given after sorting and replace earlier ids, so "face_0" is the largest face.
    for (std::size_t i = 0; i < faces.size(); ++i) faces[i].id = "face_" + std::to_string(i);
    return faces;
}

// The pointers lead into this object's own lists, so they last only while the analysis lives and
// those lists are not changed. Without a valid face the result is empty.
std::vector<const DetectedFace*> PhotoAnalysis::main_faces() const {
    std::vector<const DetectedFace*> candidates;
    for (const auto* list : {&faces, &detailed_faces})
        for (const auto& face : *list)
            if (is_valid_face(face)) candidates.push_back(&face);
    if (candidates.empty()) return candidates;
    double tallest = 0;
    for (const auto* face : candidates) tallest = std::max(tallest, face->rect.height);
    std::vector<const DetectedFace*> tall;
    // With a tallest face of 0.5 the cut is at 0.3. The tallest passes its own cut, so this list
    // is never empty here.
    for (const auto* face : candidates)
        if (face->rect.height >= 0.6 * tallest) tall.push_back(face);
    std::vector<const DetectedFace*> inner;
    for (const auto* face : tall) {
        const NormRect& r = face->rect;
        // Takes the smaller of the left and right gaps. A face 0.2 wide needs 0.05: at x 0.02 it
        // is left out, at x 0.1 it stays.
        if (std::min(r.x, 1 - (r.x + r.width)) >= 0.25 * r.width) inner.push_back(face);
    }
    // With fewer than two inner faces the edge filter is dropped, so a lone face at the border
    // still counts.
    return inner.size() >= 2 ? inner : tall;
}

}  // namespace folio_harbor::image_engine::analysis
