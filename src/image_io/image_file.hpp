#pragma once

// A photo file read into memory once, through the file layer's capped reader, for the
// decoders and Exiv2 to share.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/fs/read.hpp"

namespace folio_harbor::image_io {

// Larger files are refused; no photo this program reads comes near it.
inline constexpr std::size_t kImageFileCap = std::size_t(2) << 30;
// What a header-only read takes from the start of a file.
inline constexpr std::size_t kHeaderReadLimit = std::size_t(4) << 20;

class ImageFile {
public:
    // The file's bytes (at most `cap`; a header read stops there). Errors: "Invalid file
    // path URL: <path>" for a path that is empty or holds a NUL, else the unreadable-file
    // text.
    [[nodiscard]] static std::expected<ImageFile, std::string> read(const std::filesystem::path& path,
                                                                    std::size_t header_only = 0);
    // The whole content of a file the file layer opened, from its start; the same errors.
    [[nodiscard]] static std::expected<ImageFile, std::string> read(const platform::fs::OpenedFile& file);
    [[nodiscard]] static ImageFile of_bytes(std::string bytes) { return ImageFile(std::move(bytes)); }
    [[nodiscard]] static std::optional<std::string> check_path(const std::filesystem::path& path);

    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
    }
    // The first bytes the untagged Adobe RGB test reads.
    [[nodiscard]] std::span<const std::uint8_t> head() const;

private:
    explicit ImageFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

}  // namespace folio_harbor::image_io
