// corvane-cull measure: the signals of frames, measured on worker threads.
//
//   measure [--threads N] [--fake-vision FILE] FRAME-JSON...
//
// Each FRAME-JSON is a frame record ({"name", "raw", "jpeg"}); the answer is the list of
// their signals in the order given. --fake-vision answers the vision requests from a
// script (see image_engine/vision/fake_backend.hpp) instead of the installed models.

#include <atomic>
#include <charconv>
#include <string>
#include <vector>

#include "corvane_cull.hpp"
#include "culling_engine/measure.hpp"
#include "image_engine/vision/fake_backend.hpp"
#include "image_engine/vision/provider.hpp"
#include "json/record.hpp"

namespace {

namespace json = folio_harbor::json;
namespace culling = folio_harbor::culling_engine;
namespace vision = folio_harbor::image_engine::vision;

int run_measure(corvane_cull::Args args) {
    std::size_t threads = 0;
    std::vector<culling::signals::CullFrame> frames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--threads" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), threads);
            if (ec != std::errc() || end != value.data() + value.size() || threads == 0 || threads > 64)
                return corvane_cull::fail("--threads takes a number from 1 to 64");
        } else if (args[i] == "--fake-vision" && i + 1 < args.size()) {
            auto fake = vision::load_fake_backend(args[++i]);
            if (!fake) return corvane_cull::fail(fake.error());
            vision::replace_backend(*fake);
        } else {
            auto frame = json::read_from_text<culling::signals::CullFrame>(args[i]);
            if (!frame) return corvane_cull::fail(frame.error().message());
            if (!frame->raw && !frame->jpeg) return corvane_cull::fail("a frame needs a raw or a jpeg path");
            frames.push_back(std::move(*frame));
        }
    }
    if (frames.empty()) return corvane_cull::usage("measure");
    const auto t = culling::thresholds::Thresholds::make(culling::thresholds::Strictness::balanced, 0.2);
    if (threads == 0) threads = culling::measure_threads(t);
    const std::atomic<bool> cancel{false};
    auto measured = culling::measure_frames(frames, t, threads, cancel, {}, {});
    if (!measured) return corvane_cull::fail(measured.error());
    return corvane_cull::print(json::write_compact(*measured));
}

[[maybe_unused]] const bool registered = corvane_cull::add({
    {"measure", "measure [--threads N] [--fake-vision FILE] FRAME-JSON...", run_measure},
});

}  // namespace
