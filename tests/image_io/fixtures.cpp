/*
 * Builds the picture files that the image tests read. Pixels start as an RgbaImage, go through an
 * encoder or libpng, libtiff or heif-enc into a file, and can then be tagged in place with
 * exiftool, so tagging comes after writing. Other helpers return bytes, either read from disk or
 * made to be broken or incomplete. Failures are reported through GoogleTest; an ASSERT here leaves
 * only the helper, and the calling test goes on unless it checks for itself.
 */
#include "image_io/fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "color/output.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/process.hpp"

namespace folio_harbor::image_io::fixtures {

// The seam is at width / 2 rounded down, so an odd width gives the extra column to the right half:
// 67 becomes 33 and 34.
RgbaImage split(std::uint32_t width, std::uint32_t height, Rgba left, Rgba right) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba c = x < width / 2 ? left : right;
            std::uint8_t* p = image.pixels.data() + (std::size_t(y) * width + x) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return image;
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> damage_entropy_data(std::vector<std::uint8_t> jpeg) {
    std::size_t sos = 0;
    while (sos + 3 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
    // EXPECT is used because ASSERT needs a function returning void; the plain check after it does
    // the early return.
    EXPECT_LT(sos + 3, jpeg.size()) << "no start of scan";
    if (sos + 3 >= jpeg.size()) return jpeg;
    // The segment length is big-endian and counts its own two bytes but not the marker: a marker
    // at 600 with length 12 puts the data at 600 + 2 + 12 = 614.
    const std::size_t data = sos + 2 + (std::size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
    // Within the scan 0xFF is followed by a stuffed 0x00, so 0xFF before another value is a marker
    // and ends the search; a restart marker would end it too.
    std::size_t end = data;
    while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00)) ++end;
    std::size_t at = data + (end - data) / 2;
    if (at > data && jpeg[at - 1] == 0xFF) ++at;  // never split a stuffed byte
    // An even count ends the run on 0x00, so no 0xFF is left in front of the next byte, where the
    // pair might read as a marker.
    constexpr std::size_t kRun = 64;
    EXPECT_LE(at + kRun, end) << "entropy-coded data too short to damage";
    // Stuffed 0xFF bytes: 256 one bits in a row, longer than any Huffman code.
    for (std::size_t i = 0; i < kRun && at + i < end; ++i) jpeg[at + i] = i % 2 == 0 ? 0xFF : 0x00;
    return jpeg;
}

// Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
// cannot be opened yields an empty vector.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_jpeg(const std::filesystem::path& path, const RgbaImage& image, std::span<const std::uint8_t> icc,
                int quality) {
    JpegOptions options;
    options.quality = quality;
    // An empty span means no profile, and the option then keeps its default.
    if (!icc.empty()) options.icc = icc;
    const auto bytes = encode_jpeg_rgba(image.view(), options);
    ASSERT_TRUE(bytes.has_value());
    write_bytes(path, *bytes);
}

void write_png(const std::filesystem::path& path, const RgbaImage& image, int bits, bool gray) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, bits, gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t channels = gray ? 1 : 4;
    // One row in the file's own format: 64 RGBA pixels at 16 bits take 64 * 4 * 2 = 512 bytes.
    std::vector<std::uint8_t> row(image.width * channels * (bits / 8));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (std::size_t c = 0; c < channels; ++c) {
                // The source has 4 bytes per pixel whatever is written, hence * 4 and not *
                // channels; for grey, c stays 0 and picks red.
                const std::uint8_t v = image.pixels[(std::size_t(y) * image.width + x) * 4 + c];
                if (bits == 16) {
                    row[(x * channels + c) * 2] = v;  // big-endian, v * 257
                    row[(x * channels + c) * 2 + 1] = v;
                } else {
                    row[x * channels + c] = v;
                }
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void write_tiff16(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint16_t> rgb, std::span<const std::uint8_t> icc) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole picture forms a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // The count goes through variable arguments, which convert nothing, so it is cast to the
    // 32-bit type libtiff reads.
    if (!icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    // rgb must hold width * height * 3 samples. The cast is there because libtiff takes a
    // non-const buffer.
    for (std::uint32_t y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint16_t*>(rgb.data() + std::size_t(y) * width * 3), y, 0);
    TIFFClose(tiff);
}

namespace {

// The fixed C locale keeps the tools' output the same on every machine's language settings.
test_support::ProcessOutput run_tool(const std::string& program, const std::vector<std::string>& args) {
    return test_support::run_process(program, args, {"PATH=/usr/bin:/bin", "LC_ALL=C"});
}

}  // namespace

void write_heic(const std::filesystem::path& path, const RgbaImage& image) {
    // For a.heic the intermediate file is a.src.png in the same folder. It is removed only after
    // heif-enc succeeds.
    auto png = path;
    png.replace_extension(".src.png");
    write_png(png, image);
    const auto result = run_tool("/usr/bin/heif-enc", {"-q", "90", "-o", path.string(), png.string()});
    ASSERT_EQ(result.exit_status, 0) << result.err << result.out;
    std::filesystem::remove(png);
}

void exiftool(const std::filesystem::path& file, const std::vector<std::string>& args) {
    // Without -overwrite_original exiftool would leave a backup copy beside the file, which would
    // also turn up in a folder listing.
    std::vector<std::string> all{"-q", "-q", "-m", "-overwrite_original"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(file.string());
    const auto result = run_tool("/usr/bin/exiftool", all);
    ASSERT_EQ(result.exit_status, 0) << result.err << result.out;
}

std::string exiftool_read(const std::filesystem::path& file, const std::vector<std::string>& args) {
    std::vector<std::string> all{"-q", "-q", "-m"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(file.string());
    return run_tool("/usr/bin/exiftool", all).out;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void mark_untagged_adobe_rgb(const std::filesystem::path& jpeg) {
    // The # makes exiftool store the raw number 65535.
    exiftool(jpeg, {"-ColorSpace#=65535", "-InteropIndex=R03", "-Make=TestCam", "-Model=Adobe One"});
}

std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    // The 8-byte signature, then the chunk's data length of 13 and its type.
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG integers are big-endian, so a width of 300 is written as 00 00 01 2C.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(v >> shift));
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    std::uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers the chunk type and data but not the length, so it starts at 8 + 4 = 12 and
    // takes 4 + 13 = 17 bytes. The finished header has 33 bytes.
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(crc >> shift));
    return bytes;
}

std::vector<std::uint8_t> srgb_icc() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The profile has to be serialised before its handle is closed; the returned bytes do not
    // depend on the handle.
    auto bytes = color::output::serialize_profile(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

}  // namespace folio_harbor::image_io::fixtures
