// Culling-data sharing on generated data under /tmp (removed at the end). Prints, each the best
// of a few runs:
//   - the strict JSON toolkit's parse of a FRAMES-frame shoot's signals, marks and decision log
//     (the anchor of the next two rows; target: the package within 3 times it),
//   - Shoot::read and build of that shoot's package (target: under 1 s for 4,000 frames),
//   - build alone, on the shoot already read,
//   - a bare readdir + lstat loop over SESSIONS decision logs (the anchor of the next row),
//   - t1::run::pending over the same folder (target: within 1.5 times the loop).
// Run: build/bin/bench_t1 [FRAMES [SESSIONS]]

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "culling_session/decisions.hpp"
#include "culling_session/files.hpp"
#include "culling_session/t1_package.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "support/embeddings.hpp"
#include "support/process.hpp"
#include "t1/run.hpp"

namespace cw = folio_harbor::culling_session;
namespace ce = folio_harbor::culling_engine;
namespace json = folio_harbor::json;
using folio_harbor::bench::best;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::near;
using folio_harbor::bench::unit_vector;

namespace {

// A wedding-like shoot: bursts of 8 frames at 6 frames/s, up to three faces each.
std::vector<cw::FrameSignals> shoot(std::size_t count) {
    // The seed is fixed, so every run measures the same shoot. All values, the vectors included,
    // come from this one generator in order, so adding or moving a draw changes everything
    // generated after it.
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<cw::FrameSignals> frames;
    double t = 1'700'000'000.0;
    std::vector<float> print;
    for (std::size_t i = 0; i < count; ++i) {
        // Frames 0 to 7 share one feature print, 8 to 15 the next, and so on. The print is what
        // marks a burst here: the capture times run on evenly, with no pause between bursts.
        if (i % 8 == 0) print = unit_vector(rng, 512);
        cw::FrameSignals f;
        f.name = fmt::format("IMG_{:05}.CR3", i);
        f.size = 25'000'000;
        f.modified_ms = static_cast<std::int64_t>(t * 1000);
        f.has_raw = f.has_jpeg = true;
        f.capture_time = t;
        // The cast drops the fraction, so the range is 400 to 3399.
        f.iso = 400 + static_cast<std::uint32_t>(u(rng) * 3000);
        f.focal_35mm = 35 + static_cast<std::uint32_t>(u(rng) * 100);
        f.width = 1616;
        f.height = 1080;
        f.source_long_edge = 6000;
        f.luma_mean = 90 + 60 * u(rng);
        // The product of two draws leans towards small values: it stays below 0.3 and averages
        // about 0.075.
        f.blown = 0.3 * u(rng) * u(rng);
        f.luma_range = 120 + 100 * u(rng);
        f.sharpest_tile = 20 + 300 * u(rng);
        f.feature_print = print;
        // Truncating a draw below 4 gives 0 to 3 faces with equal chance.
        const auto people = static_cast<std::size_t>(u(rng) * 4);
        for (std::size_t p = 0; p < people; ++p) {
            ce::signals::FaceSignals face;
            // Faces are set side by side: the first value is 0.05, 0.27 or 0.49, so the step of
            // 0.22 leaves a gap beyond the width of 0.1.
            face.rect = {0.05 + 0.22 * static_cast<double>(p), 0.3, 0.1, 0.15};
            face.confidence = 0.9f;
            face.quality = 0.3 + 0.6 * u(rng);
            face.width_px = 600;
            face.yaw = 0.1;
            face.pitch = 0.05;
            face.roll = 0.02;
            face.luma = 60 + 120 * u(rng);
            face.eye_sharp = 0.02 + 0.5 * u(rng);
            face.eye_contrast = 0.8 + 2 * u(rng);
            // Both eyes get the same single draw, between 0.2 and 0.35.
            face.eye_left = face.eye_right = 0.2 + 0.15 * u(rng);
            face.mouth = 0.4 * u(rng);
            face.mouth_width = 1.0;
            face.embedding = unit_vector(rng, 128);
            f.faces.push_back(std::move(face));
        }
        frames.push_back(std::move(f));
        // At six frames a second, 4,000 frames span about 667 seconds.
        t += 1.0 / 6.0;
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    // strtoull gives 0 for text that is not a number, so such an argument means an empty shoot
    // rather than the default.
    const std::size_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4000;
    const std::size_t sessions = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
    const std::filesystem::path dir = std::filesystem::path("/tmp") / fmt::format("t1-bench-{}", ::getpid());
    const std::filesystem::path culling = dir / "culling";
    std::filesystem::create_directories(culling);
    // The session files share this key of 24 characters as their name prefix, and Shoot::read is
    // given the same key to find them.
    const std::string key(24, 'a');
    const auto file = [&](std::string_view name) { return culling / fmt::format("{}.{}", key, name); };

    const auto signals = shoot(frames);
    cw::MarksFile marks;
    marks.opened_ms = 1'700'000'000'000;
    std::string log;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const auto& f = signals[i];
        // The key is made from the name, size and modification time, and is used for both the mark
        // and the log line, so the two files refer to the same frame.
        const std::string frame_key = cw::decisions::key_of(f.name, f.size, f.modified_ms);
        marks.reviewed.push_back(f.name);
        // Every frame is reviewed but one in three is marked: of 4,000 frames, indices 0, 3, up to
        // 3999, which is 1,334 marks.
        if (i % 3 == 0) marks.marks[frame_key] = cw::CullMark{cw::Level::keep, 3, std::nullopt, std::nullopt, false};
        // One decision per frame, 2.5 seconds apart, so frame 2 is logged 5,000 ms after the
        // first. Doubled braces print as single ones. The line end is a separate ordinary literal,
        // because the raw string would write a backslash and an n.
        log += fmt::format(
            R"({{"v":3,"atMs":{},"action":"keep","value":null,"view":"loupe","frame":"{}","candidate":false}})"
            "\n",
            1'700'000'000'000 + static_cast<std::int64_t>(i) * 2500, frame_key);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything reads it. The same holds for the two writes below.
    std::ofstream(file("signals.json")) << json::write_compact(
        json::to_value(cw::SignalsFile{cw::kSignalsVersion, signals}));
    std::ofstream(file("marks.json")) << json::write_compact(json::to_value(marks));
    std::ofstream(file("decisions.jsonl")) << log;

    const double parse_ms = best(3, [&] {
        auto s = cw::read_json<cw::SignalsFile>(file("signals.json"), cw::kLargeFileCap);
        auto m = cw::read_json<cw::MarksFile>(file("marks.json"));
        auto text = cw::read_capped(file("decisions.jsonl"), cw::kLargeFileCap);
        std::size_t lines = 0;
        // The log is parsed line by line, as each line is a JSON document of its own. A last line
        // without a line end runs to the end of the text, and text that could not be read skips
        // the loop.
        for (std::size_t start = 0; text && start < text->size();) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            if (json::parse(std::string_view(*text).substr(start, end - start))) ++lines;
            start = end + 1;
        }
        // Using all three results keeps the parsing from being dropped as unused work, and the
        // message shows when the anchor measured nothing.
        if (s.signals.size() + m.reviewed.size() + lines == 0) std::puts("nothing read");
    });
    std::size_t parts = 0;
    const double read_build_ms = best(3, [&] {
        // Reading is inside the timing here, so this figure can be set against the parse of the
        // same files.
        const auto shoot = cw::t1_package::Shoot::read(culling, key);
        parts = cw::t1_package::build(shoot, std::string(64, '5'), false).size();
    });
    // Read once outside the clock, so the next figure holds the build alone. That build passes
    // true as its last argument, the variant printed as full; the one above passes false, printed
    // as lean.
    const auto read = cw::t1_package::Shoot::read(culling, key);
    const double build_ms = best(3, [&] { (void)cw::t1_package::build(read, std::string(64, '5'), true); });

    const std::filesystem::path many = dir / "many";
    std::filesystem::create_directories(many);
    // The files are empty and their names count up in 24 hex digits, the length of the key above:
    // session 255 is 22 zeros and ff.
    for (std::size_t i = 0; i < sessions; ++i) std::ofstream(many / fmt::format("{:024x}.decisions.jsonl", i)).close();
    // Taken once, so all five runs of pending are given the same time.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const double loop_ms = best(5, [&] {
        std::size_t n = 0;
        DIR* d = ::opendir(many.c_str());
        while (const dirent* entry = ::readdir(d)) {
            struct stat st {};
            // The entries . and .. are counted too, so 10,000 sessions give 10,002.
            if (::lstat((many / entry->d_name).c_str(), &st) == 0) ++n;
        }
        ::closedir(d);
        if (n == 0) std::puts("nothing listed");
    });
    std::size_t pending = 0;
    // The size is kept from the last run and printed below as the number of sessions kept.
    const double pending_ms = best(5, [&] { pending = folio_harbor::t1::run::pending(many, 0, now).size(); });

    std::printf("culling-data package of %zu frames (%zu parts):\n", frames, parts);
    std::printf("  strict JSON parse of the session files  %9.1f ms  (anchor)\n", parse_ms);
    // Both package rows are divided by the parse time, and the pending row by the loop time, so a
    // ratio is meaningful only within its own block.
    std::printf("  Shoot::read + build (lean)              %9.1f ms  %5.2fx\n", read_build_ms,
                read_build_ms / parse_ms);
    std::printf("  build alone (full)                      %9.1f ms  %5.2fx\n", build_ms, build_ms / parse_ms);
    std::printf("pending shoots over %zu sessions (%zu kept):\n", sessions, pending);
    std::printf("  readdir + lstat loop                    %9.2f ms  (anchor)\n", loop_ms);
    std::printf("  t1::run::pending                        %9.2f ms  %5.2fx\n", pending_ms, pending_ms / loop_ms);
    std::filesystem::remove_all(dir);
    return 0;
}
