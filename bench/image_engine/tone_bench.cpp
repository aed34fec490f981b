// Tone and straightening benchmark.
//
//   bench_image_engine_tone [WORK_DIR [PHOTOS]]
//
// Writes PHOTOS (200) generated 1600 x 1067 previews (a tilted horizon, and the example face
// photo of opencv-doc composited into each when it is installed) into a fresh folder under
// WORK_DIR (the system's temporary folder) and prints the mean milliseconds per photo of the
// tone sample, the automatic adjustment on a cached sample, look matching, the edge check,
// the horizon detector and a cold Auto (decode, faces, sample, proposal), and a sample taken
// from the tone cache, beside the anchor timed in the same run: the decode of the same
// preview through image_io, and the face detection alone.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "auto_adjust/horizon_check.hpp"
#include "auto_adjust/tone.hpp"
#include "commands/auto_adjust_commands.hpp"
#include "image_engine/vision/horizon.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/face_photo.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace vision = folio_harbor::image_engine::vision;
namespace io = folio_harbor::image_io;
namespace tone = folio_harbor::auto_adjust;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::size_t photos = argc > 2 ? std::stoul(argv[2]) : 200;
    const fs::path dir = root / fmt::format("corvane-tone-bench-{}", ::getpid());
    fs::create_directories(dir);

    const std::optional<io::CgImage> face = folio_harbor::bench::sample_face();
    constexpr std::uint32_t w = 1600, h = 1067;
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < photos; ++i) {
        // Thirteen tilts in turn, from -6 to 6 degrees, turned into a slope. The line evidence
        // step further down computes the same angle from the photo number, so the two formulas
        // must stay the same.
        const double tilt = std::tan((double(i % 13) - 6) * 3.14159265358979 / 180);
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t k = (std::size_t(y) * w + x) * 3;
                // The horizon passes through the centre of the picture. The 2.0 makes the
                // arithmetic floating point; in unsigned numbers, x left of the centre would wrap.
                // At 6 degrees the slope is 0.105, so the edge lies at row 533.5 in the middle and
                // near 617.6 at the right border.
                const bool sky = y < h / 2.0 + (x - w / 2.0) * tilt;
                // Grain of 0 to 8 keeps the areas from being perfectly flat. The largest sums, 197
                // in red and 228 in blue, still fit a byte.
                const auto grain = std::uint8_t((x * 7 + y * 13 + i) % 9);
                rgb[k] = std::uint8_t((sky ? 170 : 50) + grain + i % 20);
                rgb[k + 1] = std::uint8_t((sky ? 190 : 70) + grain);
                rgb[k + 2] = std::uint8_t((sky ? 220 : 40) + grain);
            }
        if (face) {
            const io::RgbaView v = face->view();
            // The range leaves the whole face inside the frame and needs a face smaller than the
            // preview on both axes. It is drawn over the background, so it can hide a part of the
            // horizon.
            const std::uint32_t ox = std::uint32_t(i * 37 % (w - v.width)), oy = std::uint32_t(i * 23 % (h - v.height));
            for (std::uint32_t y = 0; y < v.height; ++y)
                for (std::uint32_t x = 0; x < v.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        rgb[(std::size_t(oy + y) * w + ox + x) * 3 + std::size_t(c)] =
                            v.pixels[std::size_t(y) * v.stride + std::size_t(x) * 4 + std::size_t(c)];
        }
        const auto jpeg = io::encode_jpeg_rgb(rgb, w, h, {.quality = 85});
        files.push_back(dir / fmt::format("photo{:04}_1600.jpg", i));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    }
    fmt::print("{} previews of {} x {} ({})\n", photos, w, h, face ? "face photo composited" : "no face photo");
    // Comes before the first clock, so loading the backend is not charged to a step.
    if (auto loaded = vision::ensure_vision_loaded(); !loaded) {
        fmt::print("vision backend unavailable: {}\n", loaded.error());
        return 1;
    }
    const vision::VisionProvider provider;
    const double n = double(photos);

    // The anchors: the decode of each preview, then face detection alone.
    std::vector<vision::UprightPicture> pictures;
    // The decoded pictures are all kept, because the sample step reads them from memory and so
    // measures no decoding. Memory use therefore grows with the number of photos.
    auto start = Clock::now();
    for (const fs::path& f : files) pictures.push_back(*vision::load_upright_picture(f));
    const double decode_ms = ms_since(start) / n;
    // One list for each photo, matched by index. A photo whose detection fails keeps an empty
    // list, and its sample is then built without faces.
    std::vector<std::vector<vision::NormRect>> faces(photos);
    start = Clock::now();
    std::size_t found = 0;
    for (std::size_t i = 0; i < photos; ++i) {
        if (auto run = provider.run(files[i], {.faces = true})) {
            for (const auto& f : run->faces) faces[i].push_back(f.rect);
            found += run->faces.size();
        }
    }
    // With 40 ms for a run and 12 ms for a decode, 28 ms are left for the faces. It is a
    // difference of two means, so it carries the noise of both.
    const double faces_ms = ms_since(start) / n - decode_ms;  // the run decodes too

    std::vector<std::shared_ptr<const tone::ToneSample>> samples;
    start = Clock::now();
    for (std::size_t i = 0; i < photos; ++i) {
        const auto& p = pictures[i];
        // The row stride is width * 3, as the decoded rows are packed without padding.
        samples.push_back(std::make_shared<const tone::ToneSample>(tone::ToneSample::from_image(
            {p.rgb.data(), std::uint32_t(p.width), std::uint32_t(p.height), p.width * 3}, faces[i])));
    }
    const double sample_ms = ms_since(start) / n;

    start = Clock::now();
    int lifted = 0;
    // Counts each exposure other than zero, lowered as well as raised.
    for (const auto& s : samples) lifted += tone::auto_adjust(*s).adjust.exposure != 0 ? 1 : 0;
    const double auto_ms = ms_since(start) / n;

    start = Clock::now();
    // Every sample is matched to the first one, the first itself included, so the mean is over all
    // photos.
    for (const auto& s : samples) (void)tone::match_to({*samples.front(), {}}, {*s, {}});
    const double match_ms = ms_since(start) / n;

    start = Clock::now();
    double coverage = 0;
    // Asks for evidence at the very angle the picture was drawn with: photo 20 gives 20 % 13 - 6 =
    // 1 degree. The printed mean shows how well the drawn edges are found.
    for (std::size_t i = 0; i < photos; ++i) coverage += tone::line_evidence(*samples[i], double(i % 13) - 6);
    const double evidence_ms = ms_since(start) / n;

    start = Clock::now();
    std::size_t horizons = 0;
    for (const fs::path& f : files) {
        // Two layers: the outer one is empty when the detection failed, the inner one when no
        // horizon was found. Both count as not seen.
        const auto seen = vision::detect_horizon(f);
        horizons += seen && seen->has_value() ? 1 : 0;
    }
    const double horizon_ms = ms_since(start) / n;

    // "Cold" means that no sample is reused; the files themselves were read by the steps above.
    // This loop also fills the cache that the next step reads, so the order of the two matters.
    folio_harbor::commands::ToneCache cache;
    start = Clock::now();
    for (const fs::path& f : files) {
        auto sample = folio_harbor::commands::load_tone_sample(f);
        // Moved into a shared pointer, so that the cache and this loop can hold the same sample
        // without a copy.
        auto shared = std::make_shared<const tone::ToneSample>(std::move(*sample));
        (void)tone::auto_adjust(*shared);
        cache.put(f, shared);
    }
    const double cold_ms = ms_since(start) / n;
    start = Clock::now();
    // The cache may hold fewer entries than were put in. A miss adds to the time but not to the
    // hits, so the mean is that of a hit only when both printed counts agree.
    std::size_t hits = 0;
    for (const fs::path& f : files) hits += cache.get(f) ? 1 : 0;
    const double cached_ms = ms_since(start) / n;

    fmt::print("ToneSample::from_image  {:8.3f} ms\n", sample_ms);
    fmt::print("auto_adjust (cached)    {:8.3f} ms   ({} of {} lifted; target <= 5 ms)\n", auto_ms, lifted, photos);
    fmt::print("match_to                {:8.3f} ms\n", match_ms);
    fmt::print("line_evidence           {:8.3f} ms   (mean coverage {:.2f})\n", evidence_ms, coverage / n);
    fmt::print("detect_horizon          {:8.3f} ms   ({} of {} seen; decode included)\n", horizon_ms, horizons, photos);
    fmt::print("cold Auto               {:8.3f} ms   (decode, faces, sample, proposal)\n", cold_ms);
    fmt::print("ToneCache hit           {:8.4f} ms   ({} of {} entries kept)\n", cached_ms, hits, photos);
    fmt::print("anchor: decode          {:8.3f} ms   (image_io, libjpeg-turbo)\n", decode_ms);
    fmt::print("anchor: faces           {:8.3f} ms   ({} faces found)\n", faces_ms, found);
    // The decode was subtracted from the face time above, so adding it back gives one full
    // provider run: 12 + 28 = 40 ms, and a cold Auto of 60 ms would print 1.50.
    fmt::print("cold Auto / (decode + faces) = {:.2f} (target <= 2)\n", cold_ms / (decode_ms + faces_ms));
    fs::remove_all(dir);
    return 0;
}
