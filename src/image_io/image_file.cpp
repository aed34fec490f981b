#include "image_io/image_file.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "color/untagged.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::image_io {

std::optional<std::string> ImageFile::check_path(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.find('\0') != std::string::npos) return fmt::format("Invalid file path URL: {}", text);
    return std::nullopt;
}

std::expected<ImageFile, std::string> ImageFile::read(const std::filesystem::path& path, std::size_t header_only) {
    if (auto error = check_path(path)) return std::unexpected(std::move(*error));
    platform::fs::ReadOptions options;
    options.cap = header_only > 0 ? header_only : kImageFileCap;
    options.past_cap = header_only > 0 ? platform::fs::PastCap::Stop : platform::fs::PastCap::Fail;
    auto bytes = platform::fs::read_file(path, options);
    if (!bytes) return std::unexpected(std::string("CGImageSourceCreateWithURL returned null (unreadable file)"));
    return ImageFile(std::move(*bytes));
}

std::span<const std::uint8_t> ImageFile::head() const {
    return bytes().first(std::min(bytes_.size(), color::untagged::kReadLimit));
}

}  // namespace folio_harbor::image_io
