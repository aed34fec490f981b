/*
 * For each judged face with half or closed eyes, looks up the face at about the same place in the
 * other frames of its series and counts how many of those have open eyes. More open than not open
 * gives a blink, anything else eyes down. Frames and verdicts are matched by index, as are the
 * faces within them, so both lists must keep the same order.
 */
#include "culling_engine/hints.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace folio_harbor::culling_engine::hints {

namespace {

using scene::EyeState;

struct Centre {
    double x, y;
};

Centre centre_of(const signals::FaceSignals& f) {
    return {f.rect.x + f.rect.width / 2.0, f.rect.y + f.rect.height / 2.0};
}

}  // namespace

std::vector<std::vector<Hint>> eye_hints(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                                         const Thresholds& t) {
    std::vector<std::vector<Hint>> out(frames.size());
    const std::size_t n = std::min(frames.size(), verdicts.size());
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> series;
    for (std::size_t i = 0; i < n; ++i) series[verdicts[i].series].push_back(i);

    for (std::size_t i = 0; i < n; ++i) {
        const auto& frame = frames[i];
        const auto& reads = verdicts[i].faces;
        // Height over width, used to bring vertical distances to the same unit as horizontal ones.
        // In a 6000 x 4000 frame a vertical offset of 0.06 counts as 0.04.
        const double aspect =
            frame.width == 0 ? 1.0 : static_cast<double>(frame.height) / static_cast<double>(frame.width);
        const auto& mates = series[verdicts[i].series];
        for (std::size_t j = 0; j < reads.size(); ++j) {
            const auto& r = reads[j];
            // Eyes without a reading match neither state, so such a face gets no hint.
            if (!r.judged || !(r.eyes == EyeState::half || r.eyes == EyeState::closed)) continue;
            if (j >= frame.faces.size()) continue;
            const auto& f = frame.faces[j];
            const Centre c = centre_of(f);
            // The reach grows with the face's width, so a large face may move further between
            // frames and still be matched.
            const double reach = t.face_position_tolerance * t.tolerance_scale * f.rect.width;
            int open = 0, not_open = 0;
            for (std::size_t other : mates) {
                if (other == i) continue;
                const auto& faces = frames[other].faces;
                std::optional<std::size_t> nearest;
                double nearest_distance = 0;
                for (std::size_t k = 0; k < faces.size(); ++k) {
                    const Centre g = centre_of(faces[k]);
                    const double d = std::hypot(g.x - c.x, (g.y - c.y) * aspect);
                    // Negated so that a NaN distance is passed over too.
                    if (!(d <= reach)) continue;
                    if (!nearest || d < nearest_distance) {
                        nearest = k;
                        nearest_distance = d;
                    }
                }
                if (!nearest) continue;
                const auto& there = verdicts[other].faces;
                if (*nearest >= there.size()) continue;
                const auto& g = there[*nearest];
                // The nearest face is chosen before its reading is looked at. If it has none, this
                // frame adds no vote; a face further away is not used instead.
                if (!g.judged || !g.eyes) continue;
                if (*g.eyes == EyeState::open)
                    ++open;
                else
                    ++not_open;
            }
            // A tie gives eyes down, which includes a face with no match in the series (0 against
            // 0). Two open against one not open gives a blink.
            out[i].push_back({j, open <= not_open ? HintKind::eyes_down : HintKind::blink});
        }
    }
    return out;
}

const json::EnumNames<HintKind>& json_enum(json::Tag<HintKind>) {
    // These strings are the JSON form of the kinds, so changing one changes the data format.
    static const json::EnumNames<HintKind> names{
        "HintKind", {{HintKind::eyes_down, "eyesDown"}, {HintKind::blink, "blink"}}, json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<Hint>& json_record(json::Tag<Hint>) {
    static const json::Fields<Hint> fields{
        "Hint",
        json::field("face", &Hint::face),
        json::field("kind", &Hint::kind),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::hints
