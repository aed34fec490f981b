#pragma once

// The proof cache's PNG files: IHDR, iCCP (only with a profile, named "_", deflated at level
// 6), IDAT with adaptive row filters at the fastest compression, IEND, nothing else. Each
// file is written under a fresh temporary name beside the target and renamed into place,
// so a reader sees the old picture or the new one, never a part.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace folio_harbor::color::proof_engine {

enum class PixelKind { rgb8, rgba8, grey_alpha8 };

// The row filters: libpng's adaptive choice, or Sub (type 1) on every row, which is faster to
// choose and suits pictures drawn for the screen.
enum class RowFilter { Adaptive, Sub };

struct PngWriteError {
    std::string message;
};

// The PNG bytes; fails for a width or height of 0 or a buffer of the wrong length.
[[nodiscard]] std::expected<std::string, PngWriteError> encode_png(std::span<const std::uint8_t> pixels,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   PixelKind kind,
                                                                   std::optional<std::span<const std::uint8_t>> icc,
                                                                   RowFilter filter = RowFilter::Adaptive);

[[nodiscard]] std::expected<void, PngWriteError> write_png(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                           std::uint32_t height, PixelKind kind,
                                                           std::optional<std::span<const std::uint8_t>> icc);

}  // namespace folio_harbor::color::proof_engine
