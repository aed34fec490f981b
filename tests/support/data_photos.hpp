#pragma once

// Photos the command tests place in the application's own data folder, which corvane-invoke
// reads without a grant.

#include <cstdint>
#include <filesystem>
#include <string>

#include "image_io/fixtures.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::test_support {

// Writes `name` into the data folder's photos folder: a PNG of `width` × `height`, red on
// the left half and blue on the right. Returns its path.
inline std::filesystem::path write_data_photo(const InvokeHome& home, const std::string& name, std::uint32_t width,
                                              std::uint32_t height) {
    const std::filesystem::path photos = home.data_dir() / "photos";
    std::filesystem::create_directories(photos);
    const std::filesystem::path photo = photos / name;
    image_io::fixtures::write_png(photo, image_io::fixtures::split(width, height, {250, 10, 10}, {10, 10, 250}));
    return photo;
}

}  // namespace folio_harbor::test_support
