#pragma once

// The labelled culling set: a shoot of 6000 x 4000 frames made from the face photographs
// Debian ships (opencv-doc, python3-skimage), each frame carrying the verdicts a careful
// photographer accepts for it. Faults are made the way a camera makes them: eyes closed or
// lowered by lids drawn four ways over the eyes the landmarks locate (plain skin with lashes,
// the person's own cheek skin, a crease and a heavy lash line, a made-up lid), motion and defocus
// blur on the whole frame, exposure changed in linear light, near-black and near-white
// frames, tilted horizons, bursts of near-duplicates with a blink, every person also in
// sharp portraits of scenes of their own, RAW stand-ins beside the JPEGs. The whole set has
// eleven scenes, faces enlarged 1.2-4x from their photographs: 44 closed-eye frames, 33
// bursts, 42 mild and 31 strong blur frames, about 470 frames in all. Written once into a
// folder and reused while its files are there; another seed makes another shoot of the same
// kind (other face sizes in the same range), for figures on frames no mapping was fitted on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/signals.hpp"

namespace folio_harbor::culling_engine::test {

// The fault classes the figures are given for.
enum class FaultKind : std::uint8_t {
    clean,
    eyes_closed,
    eyes_lowered,
    blur_mild,
    blur_strong,
    exposure,
    dark,
    bright,
    misfire,
    horizon,
    burst,
};
inline constexpr std::size_t kFaultKinds = 11;
[[nodiscard]] const char* fault_name(FaultKind kind);

struct LabelledFrame {
    signals::CullFrame frame;
    FaultKind kind = FaultKind::clean;
    std::string variant;  // "motion 14 px", "defocus 3.5 px", "-3 EV", ...
    // The levels a careful photographer accepts; keep also when the verdict names one of
    // `keep_with` (a note that tells what to mend).
    bool keep = false, review = false, reject = false;
    std::vector<decide::Reason> keep_with;
    // A ladder (blur or eyes) and the frame's step on it, for the preset comparison.
    std::optional<std::string> ladder;
    // Bursts: the burst's number, and whether this frame is an acceptable best of it.
    std::optional<std::uint32_t> burst;
    bool best_ok = false;
    // The faces at least 300 px wide at full size, as fractions of the upright frame.
    std::vector<image_engine::analysis::NormRect> faces;
    std::optional<double> tilt_degrees;
    // The person in the frame (an index of the set's people); none for frames without a face.
    std::optional<std::size_t> person;
    // How the lid of a closed or lowered eye is drawn ("plain", "cheek skin", "crease",
    // "made-up"); none for open eyes.
    std::optional<std::string> lid_style;
    // The robustness rendering of an open or closed eye (other scale, softness, JPEG
    // quality, noise, exposure, colour cast, mirrored, glasses, roll); none elsewhere.
    std::optional<std::string> rendering;
    // A check of the measures kept out of the fit and out of the set's figures ("grain": a
    // strong blur at a high ISO; "dark": a strong blur 3 EV under; "low-key": a strong blur
    // among frames all 2 EV under at ISO 800; "grain burst": mild and moderate blur beside an
    // untouched frame in a burst at ISO 3200; on every person); none elsewhere.
    std::optional<std::string> check;
};

struct SetOptions {
    // A few frames of one person only (for the unit test), instead of the whole set.
    bool subset = false;
    std::size_t threads = 4;
    // Another shoot of the same people and faults (0: the one the mappings were fitted on):
    // other scenes, face positions and sizes, and another order of the burst's blink and shake.
    std::uint32_t seed = 0;
};

// The people of the set, for figures given per person.
[[nodiscard]] std::size_t people_count();
[[nodiscard]] std::string person_name(std::size_t person);
// Each person's face width in their photograph and the enlargements of their scenes in the
// whole set of a seed, one line each.
[[nodiscard]] std::expected<std::string, std::string> describe_people(std::uint32_t seed);

// Writes (or reuses) the set in `folder`: fails when the face photographs are missing.
[[nodiscard]] std::expected<std::vector<LabelledFrame>, std::string> make_labelled_set(
    const std::filesystem::path& folder, const SetOptions& options);

// Whether the verdict is one the photographer accepts for the frame.
[[nodiscard]] bool acceptable(const LabelledFrame& frame, const decide::Verdict& verdict);

// The face photographs the set is made of; the missing ones are named in the error.
[[nodiscard]] std::expected<void, std::string> face_photos_present();

}  // namespace folio_harbor::culling_engine::test
