#pragma once

// Which photo format a file is, judged by its name alone. The disk is never touched, so a
// folder named "x.jpg" classifies as JPEG; callers check the file type themselves.

#include <string>
#include <string_view>
#include <variant>

namespace folio_harbor::image_engine {

enum class SupportedImageFormat { Jpeg, Png, Tiff, Heic };

// A camera RAW file; `extension` is the lower-cased extension ("nef", "cr3").
struct RawFormat {
    std::string extension;
    friend bool operator==(const RawFormat&, const RawFormat&) = default;
};

struct NotImage {
    friend bool operator==(const NotImage&, const NotImage&) = default;
};

// In this order: a supported photo, a RAW file, anything else.
using FileClassification = std::variant<SupportedImageFormat, RawFormat, NotImage>;

// Hidden names (a leading "."), names without an extension, an empty extension or one that
// is not UTF-8 are NotImage; otherwise the ASCII-lower-cased extension decides.
[[nodiscard]] FileClassification classify_file_path(std::string_view path);

// Every answer but NotImage: what the path guard accepts as an image name.
[[nodiscard]] bool is_image_name(std::string_view path);

}  // namespace folio_harbor::image_engine
