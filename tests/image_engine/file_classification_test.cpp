/*
 * Checks that a path is sorted into a supported image format, a RAW format or no image from its
 * text alone: the test creates none of the files it names.
 */
#include <gtest/gtest.h>

#include "image_engine/file_classification.hpp"

namespace folio_harbor::image_engine {
namespace {

TEST(FileClassificationTest, ByNameAlone) {
    // Letter case is ignored and a RAW format carries its extension in lower case, so "a.Cr3"
    // gives "cr3". A trailing slash is dropped, but a leading dot rules a name out even with a
    // known extension, as in "/a/.hidden.jpg". Just the last extension counts: "a.jpg.txt" is no
    // image.
    const std::vector<std::pair<std::string, FileClassification>> rows = {
        {"/a/IMG_0001.JPG", SupportedImageFormat::Jpeg},
        {"a.Jpeg", SupportedImageFormat::Jpeg},
        {"x.jpe", SupportedImageFormat::Jpeg},
        {"/a/b.png", SupportedImageFormat::Png},
        {"scan.TIF", SupportedImageFormat::Tiff},
        {"scan.tiff", SupportedImageFormat::Tiff},
        {"x.HEIF", SupportedImageFormat::Heic},
        {"x.heic", SupportedImageFormat::Heic},
        {"/shoot/DSC_1.NEF", RawFormat{"nef"}},
        {"a.Cr3", RawFormat{"cr3"}},
        {"a.3FR", RawFormat{"3fr"}},
        {"a.x3f", RawFormat{"x3f"}},
        {"folder.jpg/", SupportedImageFormat::Jpeg},
        {"/a/.jpg", NotImage{}},
        {".DS_Store", NotImage{}},
        {"/a/.hidden.jpg", NotImage{}},
        {"photo", NotImage{}},
        {"photo.", NotImage{}},
        {"scan.webp", NotImage{}},
        {"clip.mov", NotImage{}},
        {"/", NotImage{}},
        {"/a/..", NotImage{}},
        {"", NotImage{}},
        {"a.jp\xff", NotImage{}},
        {"a.jpg.txt", NotImage{}},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(classify_file_path(path), expected) << path;
    EXPECT_TRUE(is_image_name("a.nef"));
    EXPECT_FALSE(is_image_name("a.txt"));
}

}  // namespace
}  // namespace folio_harbor::image_engine
