// corvane-render: one render of an album from a shell, for checks and benchmarks.
//
//   corvane-render ALBUM.json ASSETS.json (--spread N | --page N left|right | --cover |
//                  --region x,y,w,h --spread N) --dpi D OUT.png [--watermark JSON]
//
// ASSETS.json maps photo ids to {"path": text, "exifOrientation": 1..8}; --watermark takes
// the export option's JSON ({"text", "opacity", "tiled"}). Prints {"widthPx","heightPx",
// "frame"} on success, else {"err": text} with exit status 1.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "export_engine/progress.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "proof_engine/png_writer.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"

namespace {

using namespace folio_harbor;

// Every failure in main returns through here, so a caller finds the error on stdout, where the
// success line would be, and can tell the two apart by the exit status as well.
int fail(std::string_view text) {
    // json::quoted supplies the surrounding quotes as well as the escaping, which is why %s stands
    // bare in the format.
    std::printf("{\"err\":%s}\n", json::quoted(text).c_str());
    return 1;
}

// Succeeds only if the whole text is one number. from_chars stops at the first character it can't
// use, so "12x" parses as 12 but leaves end short of the text's end and is refused. Empty text,
// leading spaces and a leading plus are refused too, as is a minus sign when T is unsigned.
template <typename T>
std::optional<T> number(std::string_view text) {
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Peels one number off the front per turn: "0,5,100,50" gives 0, then 5, then 100, and the last
// turn takes all that is left. A fifth number therefore fails, because "50,7" is not one whole
// number.
std::optional<rasterizer::CanvasFrame> region_of(std::string_view text) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const auto comma = text.find(',');
        const auto part = i < 3 ? text.substr(0, comma) : text;
        auto parsed = number<double>(part);
        // The comma test must come before text is advanced below: with no comma found, comma + 1
        // wraps to 0 and the same text would be read again. "1,2,3" is refused here on the third
        // turn.
        if (!parsed || (i < 3 && comma == std::string_view::npos)) return std::nullopt;
        v[i] = *parsed;
        text = i < 3 ? text.substr(comma + 1) : std::string_view{};
    }
    return rasterizer::CanvasFrame{v[0], v[1], v[2], v[3]};
}

// Gives nullopt when the file can't be opened. An empty file yields an empty string, which is left
// for the JSON reader to judge.
std::optional<std::string> read_text(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return std::nullopt;
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Builds the photo source from the assets object, whose member names become the photo ids. The
// first bad entry ends the whole read with a message naming it, so a caller never gets a partly
// filled source.
std::expected<rasterizer::MemoryPhotoSource, std::string> read_assets(const std::string& text) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(value.error().message());
    const json::Object* object = value->as_object();
    if (object == nullptr) return std::unexpected(std::string("assets must be an object"));
    rasterizer::MemoryPhotoSource source;
    for (const auto& member : *object) {
        const json::Value* path = member.value.find("path");
        if (path == nullptr || !path->is_string()) {
            return std::unexpected(fmt::format("asset {} has no path", member.key));
        }
        // A missing or null exifOrientation keeps this 1.
        std::uint16_t orientation = 1;
        if (const json::Value* o = member.value.find("exifOrientation"); o != nullptr && !o->is_null()) {
            const auto n = o->as_u64();
            // The bound protects the narrowing below: 65537 would otherwise wrap to 1 and pass as
            // an ordinary orientation.
            if (!n || *n > 65535) return std::unexpected(fmt::format("asset {} has a bad exifOrientation", member.key));
            orientation = std::uint16_t(*n);
        }
        source.add(member.key, *path->as_string(), orientation);
    }
    return source;
}

std::string frame_json(const rasterizer::CanvasFrame& f) {
    // Doubled braces are fmt's escape for literal ones; only the four single pairs take values.
    return fmt::format("{{\"xMm\":{},\"yMm\":{},\"widthMm\":{},\"heightMm\":{}}}", f.x_mm, f.y_mm, f.width_mm,
                       f.height_mm);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::vector<std::string_view> positional;
    // Optionals keep "not given" apart from a real zero, so --spread 0 selects the first index and
    // still counts as given in the usage check.
    std::optional<std::size_t> spread;
    std::optional<domain::album::PageSide> page;
    std::optional<rasterizer::CanvasFrame> region;
    std::optional<std::uint32_t> dpi;
    std::optional<std::string_view> watermark;
    bool cover = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // An option that lacks its value fails this test and falls through to the "--" branch, so
        // a trailing --dpi is reported as an unknown option.
        const bool has_next = i + 1 < args.size();
        if (a == "--spread" && has_next) {
            spread = number<std::size_t>(args[++i]);
            if (!spread) return fail("--spread takes a spread index");
        } else if (a == "--page" && i + 2 < args.size()) {
            // Shares the spread variable with --spread, so --page alone satisfies the check for a
            // spread index. When options repeat, the later value wins.
            spread = number<std::size_t>(args[++i]);
            const std::string_view side = args[++i];
            if (!spread || (side != "left" && side != "right")) return fail("--page takes an index and left or right");
            page = side == "left" ? domain::album::PageSide::Left : domain::album::PageSide::Right;
        } else if (a == "--cover") {
            cover = true;
        } else if (a == "--region" && has_next) {
            region = region_of(args[++i]);
            if (!region) return fail("--region takes x,y,w,h in millimetres");
        } else if (a == "--dpi" && has_next) {
            dpi = number<std::uint32_t>(args[++i]);
            if (!dpi || *dpi == 0) return fail("--dpi takes a positive whole number");
        } else if (a == "--watermark" && has_next) {
            // Only a view into argv, which lives as long as the program; the JSON is parsed after
            // the argument checks.
            watermark = args[++i];
        } else if (a.starts_with("--")) {
            return fail(fmt::format("unknown option {}", a));
        } else {
            // Positional arguments may be mixed in among the options; only their own order
            // matters: album, assets, output.
            positional.push_back(a);
        }
    }
    // cover == has_value() is true when both or neither were given, so exactly one of --cover and
    // a spread index must be present. The branches below depend on this when they dereference
    // spread without a test, and it also turns away --region on its own.
    if (positional.size() != 3 || !dpi || (cover == spread.has_value())) {
        return fail(
            "usage: corvane-render ALBUM.json ASSETS.json (--spread N | --page N left|right | --cover | "
            "--region x,y,w,h --spread N) --dpi D OUT.png [--watermark JSON]");
    }
    std::optional<rasterizer::WatermarkMark> mark;
    // Parsed before any file is read, so bad watermark JSON fails without the cost of a render.
    if (watermark) {
        auto read = json::read_from_text<export_engine::Watermark>(*watermark);
        if (!read) return fail(read.error().message());
        mark = rasterizer::WatermarkMark{read->text, read->opacity, read->tiled};
    }
    const std::string album_path(positional[0]), assets_path(positional[1]), out_path(positional[2]);
    const auto album_text = read_text(album_path.c_str());
    if (!album_text) return fail(fmt::format("cannot read {}", album_path));
    auto album = domain::album::read_album_from_text(*album_text);
    if (!album) return fail(album.error().message());
    const auto assets_text = read_text(assets_path.c_str());
    if (!assets_text) return fail(fmt::format("cannot read {}", assets_path));
    auto assets = read_assets(*assets_text);
    if (!assets) return fail(assets.error());

    rasterizer::RenderOptions options;
    // Without a value in the album's print settings, the default in RenderOptions stands.
    if (album->settings.print.output_sharpening) options.sharpening = *album->settings.print.output_sharpening;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
    rasterizer::CanvasFrame frame;
    // Shared ending of the four render calls. The returned optional holds an error text, so an
    // empty one means success and the outer variables are filled. The parameter is generic and
    // taken by value, so the lambda owns the result it marks and then moves from.
    const auto take = [&](auto result) -> std::optional<std::string> {
        if (!result) return result.error().message();
        if (mark) {
            // Has to run before the pixels are moved out below, since it works on the result
            // itself.
            if (auto marked = rasterizer::apply_watermark(*result, *mark); !marked) return marked.error().message();
        }
        pixels = std::move(result->pixels);
        width = result->width;
        height = result->height;
        frame = result->frame;
        return std::nullopt;
    };
    std::optional<std::string> error;
    // The order sets precedence: cover comes before region, and region before page. With both
    // --page 2 left and --region, the region of spread 2 is rendered and the side is not used.
    if (cover) {
        error = take(rasterizer::rasterize_cover(*album, *dpi, *assets, options));
    } else if (region) {
        error = take(rasterizer::rasterize_spread_region(*album, *spread, *dpi, *assets, options, *region));
    } else if (page) {
        error = take(rasterizer::rasterize_page(*album, *spread, *page, *dpi, *assets, options));
    } else {
        error = take(rasterizer::rasterize_spread(*album, *spread, *dpi, *assets, options));
    }
    if (error) return fail(*error);
    if (auto written = color::proof_engine::write_png(out_path, pixels, width, height,
                                                      color::proof_engine::PixelKind::rgba8, std::nullopt);
        !written) {
        return fail(written.error().message);
    }
    // Printed only once write_png has reported success, so a script can take this line as the sign
    // that the PNG was written.
    std::printf("{\"widthPx\":%u,\"heightPx\":%u,\"frame\":%s}\n", width, height, frame_json(frame).c_str());
    return 0;
}
