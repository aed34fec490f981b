#pragma once

// What the render tests share: small albums built in code, the photos they show written by
// the tests into a scratch folder, and pixel probes of straight RGBA results.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "json/value.hpp"
#include "rasterizer/photo_source.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::rasterizer_render_test {

// 10 pixels per millimetre.
inline constexpr std::uint32_t kDpi = 254;

// One spread with the sheet (-1, -1, 42, 22) mm, pages 20 mm wide, white album colour.
domain::album::Album small_album();

// An element from a short JSON form: the required keys the test leaves out get their
// neutral values (no rotation, opacity 1, the whole photo, fill, z = position).
domain::album::SpreadElement element_of(const json::Value& short_form, std::size_t position);

// The photos of the render tests in a scratch folder: quad (40 x 40: red, green / blue,
// white), split (40 x 20: red | blue), clear (40 x 20, red at alpha 128) and text (a file
// that is no image).
class TestPhotos {
public:
    TestPhotos();
    [[nodiscard]] const rasterizer::MemoryPhotoSource& source() const { return source_; }
    [[nodiscard]] std::filesystem::path path(std::string_view name) const { return dir_ / name; }

private:
    test_support::ScratchDir dir_;
    rasterizer::MemoryPhotoSource source_;
};

// The pixel (x, y) of a straight RGBA picture of `width` pixels a row.
std::vector<int> pixel_at(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x,
                          std::uint32_t y);

}  // namespace folio_harbor::rasterizer_render_test
