// Eyes drawn in ways the labelled set does not draw them, through the real vision backend:
// closed lids inpainted from the skin around them (with separate lashes or none), a band of
// the person's own skin with a lash line, shaded and made-up lids, upright and tilted, under
// side and warm light, after noise reduction and 4:2:0 chroma; and open eyes behind glasses.
// Each frame's face, judged alone with the balanced preset, must read as its eyes are: a
// closed one flagged, an open one never read closed. The frames (tests/culling_engine/data/
// eyes) are renderings of bench/cull_quality/eye_state_render.py on a seed the eye-state model
// was never trained on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/measure.hpp"
#include "image_engine/vision/provider.hpp"

namespace {

namespace ce = folio_harbor::culling_engine;
using ce::decide::Level;
using ce::decide::Reason;
using ce::thresholds::Strictness;
using ce::thresholds::Thresholds;

struct Rendered {
    std::filesystem::path path;
    std::string state, drawing, rendering;
};

std::vector<Rendered> renderings() {
    const std::filesystem::path dir = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/culling_engine/data/eyes";
    std::vector<Rendered> out;
    std::ifstream in(dir / "list.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        if (f.size() >= 4) out.push_back({dir / f[0], f[1], f[2], f[3]});
    }
    return out;
}

TEST(EyeRenderings, ShutLidsHoweverDrawnAreFlaggedAndOpenEyesBehindGlassesAreNotReadClosed) {
    if (!folio_harbor::image_engine::vision::ensure_vision_loaded()) GTEST_SKIP() << "no vision backend";
    const auto list = renderings();
    ASSERT_GE(list.size(), 6u);
    const Thresholds t = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    std::size_t closed = 0, open = 0;
    for (const Rendered& r : list) {
        auto s = ce::measure_frame({.name = r.path.filename().string(), .jpeg = r.path}, t);
        ASSERT_FALSE(s.error) << r.path << ": " << *s.error;
        ASSERT_FALSE(s.faces.empty()) << r.path;
        // The frame's face (the largest), judged with no scene around it.
        s.faces.resize(1);
        const auto v = ce::decide::decide(std::vector{s}, t);
        const auto& reasons = v[0].reasons;
        const bool read_closed =
            std::find(reasons.begin(), reasons.end(), Reason::eyes_closed) != reasons.end() ||
            std::find(reasons.begin(), reasons.end(), Reason::eyes_closed_context) != reasons.end();
        const std::string what =
            r.state + ", " + r.drawing + ", " + r.rendering + " (" + r.path.filename().string() + ")";
        if (r.state == "closed") {
            ++closed;
            EXPECT_NE(v[0].level, Level::keep) << what;
        } else {
            ++open;
            EXPECT_FALSE(read_closed) << what;
            EXPECT_EQ(std::find(reasons.begin(), reasons.end(), Reason::eyes_half_closed), reasons.end()) << what;
        }
    }
    EXPECT_GE(closed, 4u);
    EXPECT_GE(open, 2u);
}

}  // namespace
