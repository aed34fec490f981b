/*
 * Parses a JSON script and replays its faces, print and saliency through the VisionBackend
 * interface. make_fake_backend refuses a script that does not parse or that declares itself
 * unavailable; otherwise the script moves into a FakeBackend and is not changed again, so equal
 * requests get equal answers. analyse filters the scripted faces by the limits of the request, and
 * closeup answers from its own entry. Pixel values are not read: the picture supplies its size,
 * which scales the landmarks.
 */
#include "image_engine/vision/fake_backend.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "json/record.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

using Box = std::array<double, 4>;
using Point = std::array<double, 2>;

// One scripted face as the JSON gives it, with box and points still fractions. The fields at the
// end let a script state which searches miss the face.
struct ScriptFace {
    Box box{};
    float confidence = 0.9f;
    std::optional<double> roll, yaw, pitch, quality;
    std::vector<Point> left_eye, right_eye, outer_lips, inner_lips;
    // Found by the cascades only, as a face too small or too turned for HOG: left out when the
    // request runs the cascades only beside a HOG face and no other face is there.
    bool cascade_only = false;
    // Found only when the picture is searched at a long edge of at least this (a face too
    // small for the detectors at a smaller size); 0 for any size.
    double needs_long_edge = 0;
    // Found only when a part of the picture is searched (a face a crop about it shows and the
    // whole picture's search misses).
    bool region_only = false;
};

struct Script {
    // Holding a text here turns loading into a failure with that text.
    std::optional<std::string> unavailable;
    std::vector<ScriptFace> faces;
    std::optional<std::vector<float>> print;
    std::optional<Box> saliency;
    std::optional<ScriptFace> closeup;
};

// The defaults for absent keys are repeated in this table, so a changed member initialiser such as
// 0.9f has to change in both places.
const json::Fields<ScriptFace>& json_record(json::Tag<ScriptFace>) {
    using F = ScriptFace;
    static const json::Fields<ScriptFace> fields{
        "ScriptFace",
        json::field_with_default("box", &F::box),
        json::field_with_default("confidence", &F::confidence, 0.9f),
        json::optional_field("roll", &F::roll),
        json::optional_field("yaw", &F::yaw),
        json::optional_field("pitch", &F::pitch),
        json::optional_field("quality", &F::quality),
        json::field_with_default("leftEye", &F::left_eye),
        json::field_with_default("rightEye", &F::right_eye),
        json::field_with_default("outerLips", &F::outer_lips),
        json::field_with_default("innerLips", &F::inner_lips),
        json::field_with_default("cascadeOnly", &F::cascade_only, false),
        json::field_with_default("needsLongEdge", &F::needs_long_edge, 0.0),
        json::field_with_default("regionOnly", &F::region_only, false),
    };
    return fields;
}

const json::Fields<Script>& json_record(json::Tag<Script>) {
    static const json::Fields<Script> fields{
        "FakeVisionScript",
        json::optional_field("unavailable", &Script::unavailable),
        json::field_with_default("faces", &Script::faces),
        json::optional_field("print", &Script::print),
        json::optional_field("saliency", &Script::saliency),
        json::optional_field("closeup", &Script::closeup),
    };
    return fields;
}

// The box stays in fractions while the points become pixels, as openings_of expects them: [0.25,
// 0.5] in a 400 × 200 picture becomes (100, 100).
BackendFace to_face(const ScriptFace& s, const RgbView& picture) {
    const auto pixels = [&](const std::vector<Point>& list) {
        std::vector<BackendPoint> out;
        for (const Point& p : list) out.push_back({p[0] * double(picture.width), p[1] * double(picture.height)});
        return out;
    };
    BackendFace face;
    face.box = {s.box[0], s.box[1], s.box[2], s.box[3]};
    face.confidence = s.confidence;
    face.roll = s.roll;
    face.yaw = s.yaw;
    face.pitch = s.pitch;
    face.quality = s.quality;
    face.left_eye = pixels(s.left_eye);
    face.right_eye = pixels(s.right_eye);
    face.outer_lips = pixels(s.outer_lips);
    face.inner_lips = pixels(s.inner_lips);
    return face;
}

class FakeBackend final : public VisionBackend {
public:
    explicit FakeBackend(Script script) : script_(std::move(script)) {}

    [[nodiscard]] std::string id() const override { return "fake"; }
    [[nodiscard]] std::string version_text() const override { return "1"; }

    [[nodiscard]] BackendOutcome analyse(const RgbView& picture, const BackendRequest& request) const override {
        if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0)
            return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
        BackendResult result;
        if (request.faces) {
            // The face's centre decides, and the far edges are exclusive: of two regions with x
            // from 0 to 0.5 and from 0.5 to 1, a face centred at 0.5 belongs to the second alone.
            // Without a region all faces pass.
            const auto in_region = [&](const ScriptFace& s) {
                if (!request.region) return true;
                const BackendBox& r = *request.region;
                const double cx = s.box[0] + s.box[2] / 2, cy = s.box[1] + s.box[3] / 2;
                return cx >= r.x && cx < r.x + r.width && cy >= r.y && cy < r.y + r.height;
            };
            // Settled over the whole script before the loop, so a cascade-only face listed before
            // the HOG face is treated the same as one listed after it.
            const bool hog_face = std::any_of(script_.faces.begin(), script_.faces.end(), [&](const ScriptFace& s) {
                return !s.cascade_only && in_region(s) && (!s.region_only || request.region);
            });
            const bool cascades = hog_face || !request.cascades_with_hog_face;
            for (const ScriptFace& s : script_.faces) {
                // Faces are taken in script order, not by size, so with max_faces 1 a small face
                // listed first keeps out a larger later one. The limit counts accepted faces, and
                // 0 yields none.
                if (result.faces.size() >= request.max_faces) break;
                if (!in_region(s) || (s.cascade_only && !cascades)) continue;
                // A face that needs 2000 is missed by a search at 1000 and found at 2000.
                if (request.detect_long_edge < s.needs_long_edge) continue;
                if (s.region_only && !request.region) continue;
                BackendFace face = to_face(s, picture);
                if (!request.landmarks) face.left_eye = face.right_eye = face.outer_lips = face.inner_lips = {};
                result.faces.push_back(std::move(face));
            }
        }
        if (request.print) result.print = script_.print;
        if (request.saliency && script_.saliency) {
            const Box& b = *script_.saliency;
            result.saliency = BackendBox{b[0], b[1], b[2], b[3]};
        }
        return result;
    }

    [[nodiscard]] BackendOutcome closeup(const RgbView& picture, const BackendBox& box, bool print) const override {
        if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0)
            return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
        BackendResult result;
        // Without a closeup entry the call still succeeds, with no face. With one, the caller's
        // box replaces the scripted box.
        if (script_.closeup) {
            BackendFace face = to_face(*script_.closeup, picture);
            face.box = box;
            result.faces.push_back(std::move(face));
        }
        // The same scripted print serves whole frames and close-ups.
        if (print) result.print = script_.print;
        return result;
    }

private:
    Script script_;
};

}  // namespace

std::expected<std::shared_ptr<const VisionBackend>, std::string> make_fake_backend(std::string_view script) {
    auto parsed = json::read_from_text<Script>(script);
    if (!parsed) return std::unexpected(parsed.error().message());
    // A scripted refusal leaves by the same path as a parse error, so the caller sees a backend
    // that failed to load.
    if (parsed->unavailable) return std::unexpected(*parsed->unavailable);
    return std::make_shared<FakeBackend>(std::move(*parsed));
}

std::expected<std::shared_ptr<const VisionBackend>, std::string> load_fake_backend(const std::filesystem::path& path) {
    auto text = platform::fs::read_file(path, {.cap = 16u << 20});
    // The reason for a failed read is dropped; the message names the path alone.
    if (!text) return std::unexpected("could not read " + path.string());
    return make_fake_backend(*text);
}

}  // namespace folio_harbor::image_engine::vision
