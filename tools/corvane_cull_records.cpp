// corvane-cull subcommands over records and pixels:
//
//   thresholds STRICTNESS-JSON DIST [LEARNED-JSON]   the thresholds, fields under their own names
//   signals                       FrameSignals JSON (an object or a list) from standard input, written back
//   pixels exposure FILE.pgm      {mean, blown, range} of a binary PGM
//   pixels lap FILE.pgm           {variance, contrast, mean} or null
//   pixels sharpest COLS ROWS FILE.pgm | pixels weakest FILE.pgm   a number or null

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvane_cull.hpp"
#include "culling_engine/pixels.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"
#include "platform/fs/read.hpp"

namespace {

using namespace folio_harbor;
using namespace folio_harbor::culling_engine;

// The whole text must be one number: "0.2" gives 0.2, while "0.2x" parses but leaves the x unread
// and gives nothing. Empty text, leading spaces and a leading plus sign are refused too, and the
// locale plays no part.
std::optional<double> number_argument(const std::string& text) {
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Parsing into an unsigned type refuses a minus sign instead of wrapping round, and a value beyond
// 64 bits gives nothing. 0 passes, so a caller that can't use it must check.
std::optional<std::uint64_t> count_argument(const std::string& text) {
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

int run_thresholds(corvane_cull::Args args) {
    if (args.size() != 2 && args.size() != 3) return corvane_cull::usage("thresholds");
    const auto strictness = json::read_from_text<thresholds::Strictness>(args[0]);
    if (!strictness) return corvane_cull::fail(strictness.error().message());
    const auto dist = number_argument(args[1]);
    if (!dist) return corvane_cull::fail("DIST must be a number");
    auto t = thresholds::Thresholds::make(*strictness, *dist);
    if (args.size() == 3) {
        const auto learned = json::read_from_text<thresholds::Learned>(args[2]);
        if (!learned) return corvane_cull::fail(learned.error().message());
        // with_learned gives its result back as a value, so it has to be assigned for the learned
        // values to reach the output.
        t = t.with_learned(*learned);
    }
    return corvane_cull::print(json::write_compact(t));
}

// Reading the records and writing them back shows what the record types keep of the input. Blank
// or empty input finds no first character and goes straight to the single-record read.
int run_signals(corvane_cull::Args args) {
    if (!args.empty()) return corvane_cull::usage("signals");
    const std::string text = corvane_cull::read_stdin();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '[') {
        // A list of records, unless it is one record in its positional form.
        if (auto list = json::read_from_text<std::vector<signals::FrameSignals>>(text))
            return corvane_cull::print(json::write_compact(*list));
    }
    // Also reached when text starting with a bracket didn't read as a list; the error printed is
    // then the one from this single-record attempt.
    const auto one = json::read_from_text<signals::FrameSignals>(text);
    if (!one) return corvane_cull::fail(one.error().message());
    return corvane_cull::print(json::write_compact(*one));
}

// A binary PGM (P5, maxval up to 255) as grey bytes.
struct Pgm {
    std::string bytes;
    // Offset of the first pixel in bytes. An offset stays right when the struct is moved, where a
    // pointer into the string might not.
    std::size_t data = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Gives nothing on failure, with the reason in error. On success error may still hold text, so
// callers must look at the result first.
std::optional<Pgm> read_pgm(const std::string& path, std::string& error) {
    // The cap is 1 GiB (2 to the power 30 bytes), as the file is held in memory whole.
    auto bytes = platform::fs::read_file(path, {.cap = std::size_t{1} << 30});
    if (!bytes) {
        error = bytes.error().message();
        return std::nullopt;
    }
    Pgm pgm;
    pgm.bytes = std::move(*bytes);
    const std::string& b = pgm.bytes;
    std::size_t pos = 0;
    const auto skip_space = [&] {
        // A comment is skipped up to its newline, which the next round takes as ordinary space, so
        // comments and blanks can follow each other in any mix.
        while (pos < b.size()) {
            if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n') ++pos;
            } else if (b[pos] == ' ' || b[pos] == '\t' || b[pos] == '\r' || b[pos] == '\n') {
                ++pos;
            } else {
                break;
            }
        }
    };
    // Reads the next header number and moves pos just past its last digit. On failure pos stays at
    // the text that was no number.
    const auto number = [&]() -> std::optional<std::uint64_t> {
        skip_space();
        std::uint64_t value = 0;
        const auto parsed = std::from_chars(b.data() + pos, b.data() + b.size(), value);
        if (parsed.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(parsed.ptr - b.data());
        return value;
    };
    // Set ahead of the checks so that each refusal below can return without its own text.
    error = "not a binary PGM with at most 255 grey levels";
    if (b.size() < 2 || b[0] != 'P' || b[1] != '5') return std::nullopt;
    pos = 2;
    const auto width = number();
    const auto height = number();
    const auto maxval = number();
    // The last test demands at least one byte after maxval, which keeps the data offset below
    // within the file's size.
    if (!width || !height || !maxval || *maxval == 0 || *maxval > 255 || pos >= b.size()) return std::nullopt;
    // Exactly one separator byte follows maxval; skipping more would eat pixels whose values look
    // like spaces. For "P5\n4 2\n255\n" and 8 pixels, pos is 10 after maxval, data is 11, and 19 -
    // 11 leaves 8 bytes.
    pgm.data = pos + 1;
    pgm.width = *width;
    pgm.height = *height;
    return pgm;
}

int run_pixels(corvane_cull::Args args) {
    if (args.empty()) return corvane_cull::usage("pixels");
    const std::string& measure = args[0];
    const bool sharpest = measure == "sharpest";
    // The file comes last in both forms, so args.back() finds it whether or not COLS and ROWS
    // precede it.
    if (args.size() != (sharpest ? 4u : 2u)) return corvane_cull::usage("pixels");
    std::string error;
    // The plane made below points into these bytes without copying them, so pgm has to live until
    // the measures are done.
    const auto pgm = read_pgm(args.back(), error);
    if (!pgm) return corvane_cull::fail(error);
    // The plane covers what the file holds: a short file gives a plane shorter than its rows.
    const pixels::GrayPlane plane{reinterpret_cast<const std::uint8_t*>(pgm->bytes.data()) + pgm->data,
                                  pgm->bytes.size() - pgm->data, pgm->width, pgm->height, pgm->width};
    const auto number_or_null = [](std::optional<double> v) { return v ? json::write_compact(*v) : "null"; };
    if (measure == "exposure") {
        const auto stats = pixels::exposure(plane);
        return corvane_cull::print(fmt::format("{{\"mean\":{},\"blown\":{},\"range\":{}}}",
                                               json::write_compact(stats.mean), json::write_compact(stats.blown),
                                               json::write_compact(stats.range)));
    }
    if (measure == "lap") {
        const auto stats = pixels::lap_stats(plane);
        if (!stats) return corvane_cull::print("null");
        return corvane_cull::print(fmt::format("{{\"variance\":{},\"contrast\":{},\"mean\":{}}}",
                                               json::write_compact(stats->variance),
                                               json::write_compact(stats->contrast), json::write_compact(stats->mean)));
    }
    if (sharpest) {
        const auto columns = count_argument(args[1]);
        const auto rows = count_argument(args[2]);
        // count_argument lets 0 through, and a grid needs at least one column and one row.
        if (!columns || !rows || *columns == 0 || *rows == 0)
            return corvane_cull::fail("COLS and ROWS must be above 0");
        return corvane_cull::print(number_or_null(pixels::sharpest_tile(plane, *columns, *rows)));
    }
    if (measure == "weakest") return corvane_cull::print(number_or_null(pixels::weakest_detail(plane)));
    // An unknown measure name with one file argument ends here, after the file has been read.
    return corvane_cull::usage("pixels");
}

// The call runs while this constant is initialised, which is how the subcommands get registered
// without main naming them. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool registered = corvane_cull::add({
    {"thresholds", "thresholds STRICTNESS-JSON DIST [LEARNED-JSON]", run_thresholds},
    {"signals", "signals < FRAME-SIGNALS-JSON", run_signals},
    {"pixels", "pixels exposure|lap|sharpest COLS ROWS|weakest FILE.pgm", run_pixels},
});

}  // namespace
