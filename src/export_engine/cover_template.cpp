/*
 * Turns a picture or PSD file into a PNG data URL that carries both the shown and the source size.
 * load_cover_template takes the extension from the path, opens the file and passes the descriptor
 * to load_cover_template_from, which does the rest. There the cheap refusals, by size and then by
 * extension, come before a byte is read. Two decoding routes then meet in one Decoded value, so
 * scaling and encoding are written once. Failures come back as CoverTemplateError values, whose
 * kind decides both the code and the wording.
 */
#include "export_engine/cover_template.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "export_engine/psd/merged_reader.hpp"
#include "image_io/picture.hpp"
#include "image_io/pixel_limits.hpp"
#include "image_io/resample.hpp"
#include "image_io/rgba_image.hpp"
#include "platform/fs/read.hpp"
#include "proof_engine/png_writer.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::cover_template {

namespace {

using image_io::RgbaImage;

// Compared exactly, so an extension must arrive in lower case and without its dot. The list just
// admits a file: a PNG named "cover.jpg" passes here and is still decoded as the PNG it is.
constexpr std::array<std::string_view, 5> kPictureExtensions{"png", "jpg", "jpeg", "tif", "tiff"};

CoverTemplateError unreadable(std::string detail) { return {CoverTemplateError::Kind::Unreadable, std::move(detail)}; }

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// PNG, JPEG or TIFF by content, upright, in sRGB; a JPEG decoded at the smallest DCT scale
// that still reaches the shown size. The source size is the file's, turned upright.
struct Decoded {
    // May be smaller than the source size below, because the decoder can already have reduced it.
    RgbaImage picture;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
};

std::expected<Decoded, CoverTemplateError> decode_picture(std::span<const std::uint8_t> file) {
    const auto size = image_io::picture_size(file);
    if (!size) return std::unexpected(unreadable("the file is not a picture this program reads"));
    // Checked on the declared size before load_srgb_picture runs, so a small file that declares
    // huge dimensions is refused without decoding its pixels.
    if (!image_io::pixel_size_allowed(size->width, size->height))
        return std::unexpected(unreadable("the picture has too many pixels"));
    auto loaded = image_io::load_srgb_picture(file, kMaxSidePx);
    if (!loaded) return std::unexpected(unreadable("the picture data is damaged"));
    // The orientation is applied to the pixels, so the reported size has to turn with them: a file
    // of 4000 by 3000 with a quarter turn is reported as 3000 by 4000.
    const bool swap = image_io::swaps_sides(loaded->orientation);
    Decoded decoded{image_io::apply_orientation(std::move(loaded->image), loaded->orientation),
                    swap ? size->height : size->width, swap ? size->width : size->height};
    return decoded;
}

}  // namespace

const json::Fields<LoadedCoverTemplate>& json_record(json::Tag<LoadedCoverTemplate>) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The quoted names are the JSON keys that readers of the reply depend on.
    static const json::Fields<LoadedCoverTemplate> fields{
        "LoadedCoverTemplate",
        json::field("dataUrl", &LoadedCoverTemplate::data_url),
        json::field("widthPx", &LoadedCoverTemplate::width_px),
        json::field("heightPx", &LoadedCoverTemplate::height_px),
        json::field("sourceWidthPx", &LoadedCoverTemplate::source_width_px),
        json::field("sourceHeightPx", &LoadedCoverTemplate::source_height_px),
    };
    return fields;
}

std::string CoverTemplateError::text() const {
    switch (kind) {
        case Kind::UnsupportedFormat: return "cover template format is not supported: " + detail;
        case Kind::TooLarge: return "cover template file is too large";
        case Kind::Unreadable: break;
    }
    return "cover template could not be read: " + detail;
}

// Returns string literals, so the view outlives the error it was asked of.
std::string_view CoverTemplateError::code() const {
    switch (kind) {
        case Kind::UnsupportedFormat: return "cover_template_unsupported";
        case Kind::TooLarge: return "cover_template_too_large";
        case Kind::Unreadable: break;
    }
    return "cover_template_decode";
}

std::string CoverTemplateError::reply_text() const { return std::string(code()) + ": " + text(); }

std::string template_extension(const std::filesystem::path& path) {
    const std::string text = path.native();
    if (text.empty() || text.back() == '/') return {};
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return {};
    // The last dot counts: "a.tar.gz" gives "gz", and "name." gives an empty extension, which
    // load_cover_template_from refuses as unsupported.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    if (!text::is_valid_utf8(extension)) return {};
    // Shifts ASCII letters only, independent of the locale, so the bytes of a multi-byte UTF-8
    // character pass through unchanged and the text stays valid.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension;
}

std::expected<LoadedCoverTemplate, CoverTemplateError> load_cover_template(const std::filesystem::path& path) {
    // Taken from the path as given, not from a link's target: a link "cover.psd" is read as PSD
    // whatever the file behind it is called.
    const std::string extension = template_extension(path);
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return std::unexpected(unreadable(opened.error().description()));
    // The descriptor belongs to opened, which lives until this call has returned.
    return load_cover_template_from(opened->fd.get(), extension);
}

std::expected<LoadedCoverTemplate, CoverTemplateError> load_cover_template_from(int fd, std::string_view extension) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(unreadable(std::strerror(errno)));
    // Size is judged before the extension, so an oversized "tga" file is reported as too large,
    // not as unsupported.
    if (static_cast<std::uint64_t>(status.st_size) > kMaxFileBytes)
        return std::unexpected(CoverTemplateError{CoverTemplateError::Kind::TooLarge, {}});
    const bool psd = extension == "psd";
    if (!psd && std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) == kPictureExtensions.end())
        return std::unexpected(CoverTemplateError{CoverTemplateError::Kind::UnsupportedFormat, std::string(extension)});

    // The file may grow between the status and the read: the cap holds either way.
    auto content = platform::fs::read_open_file(fd, {.cap = static_cast<std::size_t>(kMaxFileBytes)});
    if (!content) {
        // Gives a file that grew past the cap the same error as the status check above, so callers
        // see one code for both.
        if (content.error().kind() == platform::fs::FsError::Kind::TooLarge)
            return std::unexpected(CoverTemplateError{CoverTemplateError::Kind::TooLarge, {}});
        return std::unexpected(unreadable(content.error().description()));
    }
    Decoded decoded;
    if (psd) {
        auto merged = psd::read_merged_image(bytes_of(*content));
        if (!merged) return std::unexpected(unreadable(merged.error()));
        // The sizes are taken before the move, after which merged must not be relied on.
        decoded.source_width = merged->width;
        decoded.source_height = merged->height;
        decoded.picture = std::move(*merged);
    } else {
        auto picture = decode_picture(bytes_of(*content));
        if (!picture) return std::unexpected(picture.error());
        decoded = std::move(*picture);
    }
    // The file's bytes, up to 256 MiB, are released before the resize and PNG buffers are needed,
    // which lowers the peak memory. Spans made by bytes_of point into this text, so nothing below
    // may use them.
    content->clear();
    content->shrink_to_fit();

    // The shown size follows from the file's size, whatever scale the decoder read it at.
    const auto shown = image_io::fit_long_edge(decoded.source_width, decoded.source_height, kMaxSidePx);
    RgbaImage picture = std::move(decoded.picture);
    // A JPEG of 6000 by 4000 may arrive decoded at half scale, 3000 by 2000, and is resized here
    // to 2400 by 1600. A picture already at its shown size skips the resampling.
    if (shown.width != picture.width || shown.height != picture.height) {
        // The result needs its own image because the view reads from picture, which can be
        // replaced only once the resize is done.
        RgbaImage scaled{shown.width, shown.height, image_io::resize_rgba(picture.view(), shown.width, shown.height)};
        picture = std::move(scaled);
    }
    auto png = color::proof_engine::encode_png(picture.pixels, picture.width, picture.height,
                                               color::proof_engine::PixelKind::rgba8, std::nullopt);
    if (!png) return std::unexpected(unreadable(png.error().message));
    // The first pair of sizes is that of the encoded pixels, the second that of the upright
    // source; the move above took the pixels out of decoded but left its source sizes in place.
    return LoadedCoverTemplate{"data:image/png;base64," + text::encode_base64(*png), picture.width, picture.height,
                               decoded.source_width, decoded.source_height};
}

}  // namespace folio_harbor::export_engine::cover_template
