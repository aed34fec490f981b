/*
 * Reads a photo into memory from a path or an already opened file, with a cap on the size. The
 * path is checked before the file layer sees it, and a failed read becomes one fixed text whatever
 * its cause.
 */
#include "image_io/image_file.hpp"

#include <unistd.h>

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
    // With header_only at 0 a file over the cap is an error; otherwise the value is itself the
    // cap, so 4 MiB of a 10 MiB file is a success.
    options.cap = header_only > 0 ? header_only : kImageFileCap;
    options.past_cap = header_only > 0 ? platform::fs::PastCap::Stop : platform::fs::PastCap::Fail;
    auto bytes = platform::fs::read_file(path, options);
    if (!bytes) return std::unexpected(std::string("CGImageSourceCreateWithURL returned null (unreadable file)"));
    return ImageFile(std::move(*bytes));
}

std::expected<ImageFile, std::string> ImageFile::read(const platform::fs::OpenedFile& file) {
    platform::fs::ReadOptions options;
    options.cap = kImageFileCap;
    constexpr const char* kUnreadable = "CGImageSourceCreateWithURL returned null (unreadable file)";
    // Earlier reads may have moved the descriptor's position. One that cannot seek, such as a
    // pipe, fails here.
    if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return std::unexpected(std::string(kUnreadable));
    auto bytes = platform::fs::read_open_file(file.fd.get(), options);
    if (!bytes) return std::unexpected(std::string(kUnreadable));
    return ImageFile(std::move(*bytes));
}

std::span<const std::uint8_t> ImageFile::head() const {
    // The view points into this object's bytes and must not outlive it.
    return bytes().first(std::min(bytes_.size(), color::untagged::kReadLimit));
}

}  // namespace folio_harbor::image_io
