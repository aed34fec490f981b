/*
 * Builds the inputs of the render tests and probes their results. An album starts as one blank
 * white spread, elements are completed from short JSON and passed through the domain reader, and
 * photos are written as PNG files and registered by name. Tests hand the album and the photo
 * source to a render, then look up single pixels in the returned buffer. The source is a member
 * handed out by reference, so the object that owns the photos must outlive every render using it.
 */
#include "rasterizer/render_support.hpp"

#include "domain/spread/element.hpp"

namespace folio_harbor::rasterizer_render_test {

using namespace domain::album;
using image_io::RgbaImage;
using image_io::fixtures::Rgba;

Album small_album() {
    Album album;
    album.settings.background_color = "#FFFFFF";
    Spread spread;
    spread.geometry_mm.single_page_width_mm = 20;
    spread.geometry_mm.single_page_height_mm = 20;
    // At 10 pixels per mm this is a 420 × 220 canvas, with the trim corner (0, 0) at pixel (10,
    // 10).
    spread.geometry_mm.spread_bleed_rect_mm = {-1, -1, 42, 22};
    spread.geometry_mm.spread_trim_rect_mm = {0, 0, 40, 20};
    spread.background = SolidBackground{"#FFFFFF"};
    album.spreads.push_back(spread);
    return album;
}

SpreadElement element_of(const json::Value& short_form, std::size_t position) {
    json::Value v = short_form;
    json::Object& o = *v.as_object();
    // Adds a key only if it is absent, so whatever the test wrote wins, even an explicit null.
    const auto fill = [&](std::string key, json::Value value) {
        if (!o.contains(key)) o.insert_or_assign(std::move(key), std::move(value));
    };
    fill("id", json::Value("e" + std::to_string(position)));
    fill("rotationDeg", json::Value(0.0));
    fill("zIndex", json::Value(std::int64_t(position)));
    fill("locked", json::Value(false));
    fill("opacity", json::Value(1.0));
    // The kind has no neutral value and is read without a check, so every short form must give it
    // as a string.
    if (*o.find("kind")->as_string() == "image") {
        fill("photoId", json::Value(nullptr));
        fill("crop", json::Value(json::Object{{"x", json::Value(0.0)},
                                              {"y", json::Value(0.0)},
                                              {"width", json::Value(1.0)},
                                              {"height", json::Value(1.0)}}));
        fill("fitMode", json::Value("fill"));
        fill("sourceWidthPx", json::Value(std::int64_t(0)));
        fill("sourceHeightPx", json::Value(std::int64_t(0)));
    }
    auto element = read_element_from_value(v);
    // An ASSERT needs a function returning void, so a failed read is recorded here and a default
    // element goes back to the caller.
    EXPECT_TRUE(element.has_value()) << (element ? "" : element.error().message());
    return element ? *element : SpreadElement{};
}

TestPhotos::TestPhotos() {
    RgbaImage quad{40, 40, std::vector<std::uint8_t>(40 * 40 * 4)};
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            const Rgba c = y < 20 ? (x < 20 ? Rgba{255, 0, 0} : Rgba{0, 255, 0})
                                  : (x < 20 ? Rgba{0, 0, 255} : Rgba{255, 255, 255});
            std::uint8_t* p = &quad.pixels[(std::size_t(y) * 40 + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    }
    image_io::fixtures::write_png(dir_ / "quad.png", quad);
    image_io::fixtures::write_png(dir_ / "split.png", image_io::fixtures::split(40, 20, {255, 0, 0}, {0, 0, 255}));
    image_io::fixtures::write_png(dir_ / "clear.png",
                                  image_io::fixtures::split(40, 20, {255, 0, 0, 128}, {255, 0, 0, 128}));
    // The file exists and is registered like the others, so using it fails in decoding and not as
    // a missing photo.
    dir_.file("text.png", "this is not a picture");
    for (const char* name : {"quad", "split", "clear", "text"}) {
        source_.add(name, dir_ / (std::string(name) + ".png"));
    }
}

std::vector<int> pixel_at(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x,
                          std::uint32_t y) {
    // Rows are packed without padding. The x must stay below the width, or the probe lands in a
    // later row.
    const std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace folio_harbor::rasterizer_render_test
