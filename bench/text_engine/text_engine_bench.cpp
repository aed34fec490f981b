// Prints the text engine's figures; see CMakeLists.txt. Targets: layout at most 2x the bare
// shaping floor, shape_text_cmd p50 at most 0.25 ms at 200 characters and p99 at most 5 ms at
// 2,000 characters, the scan at most 1.0x fc-scan over the same folders.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <hb.h>

#include "commands/command_table.hpp"
#include "commands/shared_state.hpp"
#include "commands/state_registry.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/platform_paths.hpp"
#include "shell/headless_host.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/shaping.hpp"
#include "text_engine/system_fonts.hpp"
#include "text_engine/warm_up.hpp"

namespace fh = folio_harbor;
namespace te = fh::text_engine;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy, so the samples can be asked for several percentiles. With 1,000 samples p50 is
// index 500 and p99 index 990; with 200 they are 100 and 198. The bound keeps p = 1 on the last
// element. The list must not be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Counts code points, not bytes, so texts of different scripts have equal length in characters.
// The unit must be valid UTF-8 and not empty, as an empty one would never advance the count.
std::string repeat_to(const std::string& unit, std::size_t chars) {
    std::string out;
    std::size_t n = 0;
    while (n < chars) {
        for (std::size_t i = 0; i < unit.size() && n < chars;) {
            // The first byte tells how long the character is: for the Turkish sample, A takes one
            // byte and ğ two, so two characters add three bytes. Copying whole characters means
            // the text is never cut inside one.
            const auto len = (unsigned char)unit[i] < 0x80   ? 1
                             : (unsigned char)unit[i] < 0xE0 ? 2
                             : (unsigned char)unit[i] < 0xF0 ? 3
                                                             : 4;
            out.append(unit, i, std::size_t(len));
            i += std::size_t(len);
            ++n;
        }
    }
    return out;
}

// The floor that layout is compared with: the same text shaped paragraph by paragraph. Font
// matching and buffer creation stay outside the clock, so the figure is the shaping loop alone.
double bare_shape_ms(const std::string& text, const char* language) {
    const te::FontFace* face = te::font_system()->match("Inter", 400, false);
    hb_buffer_t* buf = hb_buffer_create();
    const auto start = Clock::now();
    std::size_t from = 0;
    // For "ab\ncd" the passes cover bytes 0 to 2 and 3 to 5, then from becomes 6 and the loop
    // ends. A text ending in a line break gets one more, empty pass.
    while (from <= text.size()) {  // the layout shapes each paragraph
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        // Clearing also resets the language, script and direction, which is why they are set again
        // for each paragraph.
        hb_buffer_clear_contents(buf);
        // The whole text is passed with an offset and a length, so HarfBuzz shapes the paragraph
        // but can see the characters around it as context.
        hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(from), int(nl - from));
        hb_buffer_set_language(buf, hb_language_from_string(language, -1));
        // This fills in what is still unset, script and direction, so the language has to be set
        // before it; otherwise it would come from the process locale.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(face->hb, buf, nullptr, 0);
        from = nl + 1;
    }
    const double ms = ms_since(start);
    hb_buffer_destroy(buf);
    return ms;
}

}  // namespace

int main() {
    const auto warm_start = Clock::now();
    te::warm_up();
    const double warm_ms = ms_since(warm_start);

    // The scan, timed on its own (the warm-up's thread may be scanning too; the result is shared,
    // so this measures a fresh scan of the same folders).
    const auto dirs = te::font_dirs();
    const auto scan_start = Clock::now();
    const auto families = te::scan(dirs);
    const double scan_ms = ms_since(scan_start);
    std::string fc_args;
    // Each folder is quoted, so that a path with spaces reaches fc-scan through the shell as one
    // argument.
    for (const auto& d : dirs)
        if (!d.empty()) fc_args += " '" + d.string() + "'";
    // The time includes starting the shell and fc-scan, whereas the scan above runs inside this
    // process.
    const auto fc_start = Clock::now();
    const int fc_status =
        fc_args.empty() ? 0 : std::system(("fc-scan --format '' " + fc_args + " >/dev/null 2>&1").c_str());
    const double fc_ms = ms_since(fc_start);

    // Declared before the host that is built on it, so it is destroyed after the host.
    fh::commands::StateRegistry states;
    (void)fh::commands::register_shared_state(states, fh::platform::PlatformPaths::from_environment());
    fh::shell::HeadlessHost host(states);

    struct Sample {
        const char* name;
        std::string unit;
        const char* language;
    };
    // The samples cover characters of one, two and four bytes. Each unit ends in a space, so
    // repeated units stay separate words and the emoji text has single bytes where a line break
    // can go.
    const std::vector<Sample> samples{
        {"latin", "Anna and Ben, married on a bright June morning by the lake. ", "en"},
        {"turkish", "Ağustos'ta İstanbul'da düğün: ışıklı, çiçekli bir gün. ", "tr"},
        {"cyrillic", "Анна и Борис поженились солнечным июньским утром у озера. ", "ru"},
        {"emoji", "😀🎉💍👰🤵 ", "en"},
    };
    fmt::print("text engine: warm-up {:.2f} ms\n", warm_ms);
    fmt::print(
        "system font scan: {} families in {} folders, {:.1f} ms; fc-scan {:.1f} ms (status {}) -> {:.2f}x (target <= "
        "1.0x)\n",
        families.size(), dirs.size(), scan_ms, fc_ms, fc_status, fc_ms > 0 ? scan_ms / fc_ms : 0.0);
    for (const std::size_t chars : {std::size_t(200), std::size_t(2000)}) {
        for (const Sample& s : samples) {
            std::string text = repeat_to(s.unit, chars);
            // Paragraphs of about 200 characters, as album captions come.
            for (std::size_t at = 200; at < text.size(); at += 200) {
                while (at < text.size() && (unsigned char)text[at] >= 0x80) ++at;
                // The position is a byte offset. It moves on to the next ASCII byte, which the
                // line break replaces, so no longer character is damaged: in the emoji text, 200
                // falls inside a character and the break lands on the space at 209. The
                // 200-character Latin text is exactly 200 bytes and gets no break.
                if (at < text.size()) text[at] = '\n';
            }
            // The size, spacing, alignment, colour and width repeat those in the command's JSON
            // below, so the direct layout and the command work on the same request. Change them
            // together.
            const te::TextStyleMm style{"inter", 11,  1.3f,  0.02f, fh::domain::album::TextAlign::Left,
                                        "#000",  400, false, false};
            // Fewer rounds for the long text bound the running time; 200 still leave p99 just
            // below the largest sample.
            const int runs = chars > 500 ? 200 : 1000;
            std::vector<double> layout, floor, command;
            const std::string args = "{\"content\":" + fh::json::quoted(text) +
                                     ",\"style\":[\"inter\",11,1.3,0.02,\"left\",\"#000\"],\"boxWidthMm\":120,"
                                     "\"boxHeightMm\":300,\"language\":\"" +
                                     s.language + "\"}";
            // Parsed once, so building and parsing the arguments is not part of the command's
            // time.
            const auto parsed = fh::json::parse(args);
            // The three measurements alternate within a round, so a change in the machine's speed
            // during the run touches them all alike.
            for (int i = 0; i < runs; ++i) {
                auto t = Clock::now();
                (void)te::layout_text(text, style, 120.0f, std::string(s.language));
                layout.push_back(ms_since(t));
                floor.push_back(bare_shape_ms(text, s.language));
                t = Clock::now();
                const auto call = host.invoke("shape_text_cmd", *parsed);
                // The command's time runs until the reply is there, so it includes the host's
                // dispatch as well as the shaping.
                host.wait_for_reply(*call, std::chrono::seconds(10));
                command.push_back(ms_since(t));
                // The arguments do not change between rounds, so checking the first reply is
                // enough to stop before figures of a failing command are printed.
                if (i == 0 && call->reply->kind != fh::commands::ReplyKind::Ok) {
                    fmt::print("shape_text_cmd failed: {}\n", fh::json::write_compact(call->reply->value));
                    return 1;
                }
            }
            const double l50 = percentile(layout, 0.5), f50 = percentile(floor, 0.5);
            fmt::print(
                "{:>5} chars {:<9} shape_text_cmd p50 {:.3f} ms p99 {:.3f} ms{} | layout p50 {:.3f} ms, bare "
                "hb_shape p50 {:.3f} ms -> {:.2f}x\n",
                chars, s.name, percentile(command, 0.5), percentile(command, 0.99),
                chars == 200 ? " (target p50 <= 0.25)" : " (target p99 <= 5)", l50, f50, l50 / f50);
        }
    }
    // The targets are printed for the reader and do not affect the exit code; the failed command
    // above is what returns 1.
    return 0;
}
