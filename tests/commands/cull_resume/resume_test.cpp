// The measuring run killed part-way: corvane-invoke opens a generated shoot and measures
// it with the real engine, is killed with SIGKILL at a random moment of the run, and is
// run again; the second run measures only what the journal did not hold and ends with
// the signals file of a run never killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "culling_session/files.hpp"
#include "culling_session/journal.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace journal = folio_harbor::culling_session::journal;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::culling_session::kSignalsVersion;
using folio_harbor::test_support::InvokeHome;
using folio_harbor::test_support::ScratchDir;

// Optional: where this file is not installed the shoot holds generated pictures only and the
// checks on faces are skipped.
constexpr const char* kFacePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// The sample photo softened by a Gaussian of 2 px: its face too weak for the detectors
// alone, found by the second look beside the sharp copies of its burst.
void write_softened(const fs::path& from, const fs::path& to) {
    const std::string bytes = [&] {
        std::ifstream in(from, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const auto decoded = folio_harbor::image_io::CgImage::decode_jpeg(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        folio_harbor::image_io::DecodeTiming::Now);
    // A failed ASSERT leaves only this function: no file is written, and make_shoot goes on with
    // the next frame.
    ASSERT_TRUE(decoded);
    const auto view = decoded->view();
    // The radius of 6 is three times the Gaussian's 2 px; the weights beyond it are too small to
    // matter.
    const int w = int(view.width), h = int(view.height), r = 6;
    std::vector<double> kernel(2 * r + 1);
    double sum = 0;
    // The divisor 8 is 2 * 2 * 2, twice the square of the 2 px width. The weight is 1 at k = 0,
    // about 0.61 at k = 2 and 0.01 at k = 6. Dividing by their sum, about 5.01, keeps the
    // picture's brightness; the middle weight becomes about 0.2.
    for (int k = -r; k <= r; ++k) sum += kernel[std::size_t(k + r)] = std::exp(-k * k / 8.0);
    for (double& k : kernel) k /= sum;
    // The blur runs along the rows first and then down the columns, 13 + 13 reads for a value
    // instead of 169. The half-done picture stays in doubles so that rounding happens once, at the
    // end.
    std::vector<double> across(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                // The clamp repeats the edge pixel outside the picture: at x = 0 the seven weights
                // from k = -6 to 0 all read column 0. The source has four bytes a pixel and its
                // own stride, while `across` has three values a pixel and no padding.
                for (int k = -r; k <= r; ++k)
                    v += kernel[std::size_t(k + r)] *
                         view.pixels[std::size_t(y) * view.stride + std::size_t(std::clamp(x + k, 0, w - 1)) * 4 + c];
                across[(std::size_t(y) * w + x) * 3 + c] = v;
            }
    folio_harbor::image_io::RgbaImage image;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.pixels.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -r; k <= r; ++k)
                    v +=
                        kernel[std::size_t(k + r)] * across[(std::size_t(std::clamp(y + k, 0, h - 1)) * w + x) * 3 + c];
                // Rounds to the nearest value before narrowing, as a bare cast would cut the
                // fraction off and darken the picture slightly. The bounds are longs because
                // std::clamp wants one type and lround returns long.
                image.pixels[(std::size_t(y) * w + x) * 4 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
            image.pixels[(std::size_t(y) * w + x) * 4 + 3] = 255;
        }
    fixtures::write_jpeg(to, image, {}, 95);
}

// Frames of different content: seeded noise over a gradient, and where the sample photo is
// installed, bursts of three copies of it (faces, so the close-up path runs too), the middle
// one softened (so the second look runs).
void make_shoot(const fs::path& folder, int frames) {
    fs::create_directories(folder);
    // The seed is fixed and the sequence of mt19937 is set by the standard, so the generated
    // pixels do not change from one test run to the next.
    std::mt19937 random(7);
    for (int i = 0; i < frames; ++i) {
        const fs::path file = folder / ("IMG_" + std::to_string(1000 + i) + ".JPG");
        // In each eight frames, numbers 3, 4 and 5 form the burst. With 24 frames these are 3-5,
        // 11-13 and 19-21, and the softened ones are 4, 12 and 20, that is IMG_1004, IMG_1012 and
        // IMG_1020.
        if (i % 8 >= 3 && i % 8 <= 5 && fs::exists(kFacePhoto)) {
            if (i % 8 == 4)
                write_softened(kFacePhoto, file);
            else
                fs::copy_file(kFacePhoto, file);
            // A photo frame draws no random numbers, so the noise of the frames after it depends
            // on whether the sample photo is installed.
            continue;
        }
        folio_harbor::image_io::RgbaImage image;
        image.width = 1200;
        image.height = 800;
        image.pixels.resize(std::size_t(image.width) * image.height * 4);
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
                // Every third frame (i % 3 == 0) is a smooth gradient; the others get noise of 0
                // to 63 or 0 to 126. A number is drawn even when it is multiplied by zero.
                const int noise = int(random() % 64) * (i % 3);
                // The gradient ends at 199 and the noise at 126, so a sum can reach 325; the
                // remainder wraps it into a byte (325 becomes 69).
                p[0] = std::uint8_t((x * 200 / image.width + noise) % 256);
                p[1] = std::uint8_t((y * 200 / image.height + i * 9) % 256);
                p[2] = std::uint8_t((noise * 2 + i * 17) % 256);
                p[3] = 255;
            }
        fixtures::write_jpeg(file, image, {}, 90);
    }
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shoot on disk with the script that measures it. It lives outside the homes, so the
// uninterrupted, the killed and the resumed process all open the very same folder.
struct Shoot {
    ScratchDir scratch;
    fs::path folder = scratch.path() / "shoot";
    fs::path script = scratch.path() / "measure.txt";
    explicit Shoot(int frames) {
        make_shoot(folder, frames);
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete before a process reads it. The analysis is given a progress channel because
        // first_total reads the "total" from its output.
        std::ofstream(script) << "cull_open_folder {\"folder\":\"" << folder.string() << "\"}\n"
                              << "--background cull_analyze "
                                 "{\"settings\":{\"strictness\":\"balanced\",\"seriesDist\":0.2},"
                                 "\"onProgress\":\"__CHANNEL__:1\"}\n"
                              << "wait\n";
    }
};

fs::path culling_dir(const InvokeHome& home) { return home.data_dir() / "culling"; }

// Finds a file by its ending, as the part of the name before it is not known here. Gives an empty
// path when there is no such file, or no culling folder yet because the process was killed early.
// A directory is listed in no set order, so a home should hold a single shoot.
fs::path session_file(const InvokeHome& home, const std::string& ending) {
    std::error_code error;
    if (fs::is_directory(culling_dir(home), error))
        for (const auto& entry : fs::directory_iterator(culling_dir(home)))
            if (entry.path().filename().string().ends_with(ending)) return entry.path();
    return {};
}

// The "total" of the run's first progress record; -1 without one.
long first_total(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"re("total":(\d+))re"))) return -1;
    return std::stol(m[1].str());
}

// corvane-invoke with the home's folders, killed with SIGKILL after `delay`.
void run_and_kill(const InvokeHome& home, const fs::path& script, std::chrono::milliseconds delay) {
    // This is the whole environment of the child; nothing is inherited from the test. The folders
    // must be the ones the later run in the same home uses, or that run would not find the
    // journal. The bus address points into the home, away from the desktop's own session bus.
    std::vector<std::string> env = {"HOME=" + home.root().string(),
                                    "XDG_DATA_HOME=" + (home.root() / "data").string(),
                                    "XDG_CONFIG_HOME=" + (home.root() / "config").string(),
                                    "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
                                    "PATH=/usr/bin:/bin",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.root() / "no-bus").string()};
    // The pointers go into the strings of `env`, which must neither change nor go away before the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = InvokeHome::program(), flag = "--script", file = script.string();
    char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nobody reads the output of this process; with pipes it could block on a full one and never
    // reach the moment of the kill.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself rather than setting errno, so 0 is the only
    // success.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    // Once the child is reaped it can write nothing more, so its files can be examined. A child
    // that ended before the kill still keeps its pid until this call, so the signal cannot reach a
    // stranger. The status is not checked, because both endings are allowed.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(CullResume, AKilledRunResumesWhereItsJournalEndsAndEndsLikeARunNeverKilled) {
    constexpr int kFrames = 24;
    const Shoot shoot(kFrames);

    InvokeHome whole;
    const auto start = std::chrono::steady_clock::now();
    const auto uninterrupted = whole.run({"--script", shoot.script.string()});
    // Covers the whole process, its start and the opening included, so the kill may fall before
    // the measuring, within it or near its end.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(uninterrupted.exit_status, 0) << uninterrupted.err;
    // A fresh home has nothing stored, so the run must announce all 24 frames.
    EXPECT_EQ(first_total(uninterrupted.out), kFrames);
    const fs::path expected_file = session_file(whole, ".signals.json");
    ASSERT_FALSE(expected_file.empty());
    EXPECT_TRUE(session_file(whole, ".signals.journal").empty()) << "the journal is removed after the final write";
    const std::string expected = read_text(expected_file);
    if (fs::exists(kFacePhoto)) {
        // The softened frames' faces come from the second look.
        const auto file = folio_harbor::culling_session::read_json<folio_harbor::culling_session::SignalsFile>(
            expected_file, folio_harbor::culling_session::kLargeFileCap);
        for (const auto& s : file.signals) {
            if (s.name == "IMG_1004.JPG" || s.name == "IMG_1012.JPG") {
                EXPECT_EQ(s.faces.size(), 1u) << s.name;
            }
        }
    }

    // A moment from the start of the process to the end of the measuring.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, took.count())(random));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay.count()) + " of " +
                 std::to_string(took.count()) + " ms");
    InvokeHome killed;
    run_and_kill(killed, shoot.script, delay);

    // Stays empty when the kill came before the first record or after the journal had been
    // removed.
    std::set<std::string> journalled;
    if (const fs::path file = session_file(killed, ".signals.journal"); !file.empty()) {
        EXPECT_TRUE(session_file(killed, ".signals.json").empty()) << "a journal stays only until the final write";
        // The journal may have been cut so early that its header does not read; that counts as no
        // frames, not as a failure.
        if (const auto contents = journal::read(file, kSignalsVersion))
            for (const auto& s : contents->signals) journalled.insert(s.name);
    }
    // Printed in passing runs as well, where the trace above would stay silent.
    std::printf("killed after %ld of %ld ms (seed %u), %zu frames journalled\n", long(delay.count()),
                long(took.count()), seed, journalled.size());
    const auto resumed = killed.run({"--script", shoot.script.string()});
    ASSERT_EQ(resumed.exit_status, 0) << resumed.err;
    if (session_file(killed, ".signals.json").empty() || !journalled.empty()) {
        // Only the frames the journal lacked are measured again (none when it held them all).
        const long total = first_total(resumed.out);
        // With 9 frames journalled the total must be 24 - 9 = 15. With all 24 journalled no
        // progress record appears, and the -1 of first_total counts as 0.
        EXPECT_EQ(total < 0 ? 0 : total, kFrames - long(journalled.size()));
    }
    const fs::path resumed_file = session_file(killed, ".signals.json");
    ASSERT_FALSE(resumed_file.empty());
    // Compared byte for byte: frames taken from the journal must have the same values, digits and
    // order in the final file as frames measured in one go.
    EXPECT_EQ(read_text(resumed_file), expected);
    EXPECT_TRUE(session_file(killed, ".signals.journal").empty());
}

}  // namespace
