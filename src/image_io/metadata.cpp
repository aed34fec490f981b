#include "image_io/metadata.hpp"

#include <mutex>

#include <exiv2/exiv2.hpp>

namespace folio_harbor::image_io::metadata {
namespace {

std::mutex xmp_toolkit_mutex;

extern "C" void xmp_lock(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

void ensure_exiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize(xmp_lock, &xmp_toolkit_mutex);
    });
}

std::optional<std::string> text_of(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    if (it->typeId() != Exiv2::asciiString && it->typeId() != Exiv2::undefined && it->typeId() != Exiv2::comment)
        return std::nullopt;
    std::string text = it->toString();
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

std::optional<std::int64_t> number_of(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    switch (it->typeId()) {
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::unsignedByte: return static_cast<std::int64_t>(it->toLong(0));
        default: return std::nullopt;
    }
}

std::optional<std::string> xmp_text(const Exiv2::XmpData& xmp, const char* key) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) return std::nullopt;
    return it->toString();
}

Facts facts_of(Exiv2::Image& image) {
    image.readMetadata();
    const auto& exif = image.exifData();
    Facts facts;
    facts.tiff_date_time = text_of(exif, "Exif.Image.DateTime");
    facts.date_time_original = text_of(exif, "Exif.Photo.DateTimeOriginal");
    facts.subsec_time_original = text_of(exif, "Exif.Photo.SubSecTimeOriginal");
    facts.offset_time_original = text_of(exif, "Exif.Photo.OffsetTimeOriginal");
    facts.make = text_of(exif, "Exif.Image.Make");
    facts.model = text_of(exif, "Exif.Image.Model");
    facts.body_serial_number = text_of(exif, "Exif.Photo.BodySerialNumber");
    facts.owner_name = text_of(exif, "Exif.Photo.CameraOwnerName");
    facts.iso = number_of(exif, "Exif.Photo.ISOSpeedRatings");
    facts.focal_length_35mm = number_of(exif, "Exif.Photo.FocalLengthIn35mmFilm");
    facts.orientation = number_of(exif, "Exif.Image.Orientation");
    if (!facts.orientation) {
        if (const auto text = xmp_text(image.xmpData(), "Xmp.tiff.Orientation")) {
            try {
                facts.orientation = std::stoll(*text);
            } catch (...) {
            }
        }
    }
    if (image.pixelWidth() > 0) facts.pixel_width = image.pixelWidth();
    if (image.pixelHeight() > 0) facts.pixel_height = image.pixelHeight();
    return facts;
}

std::vector<std::uint8_t> bytes_of(Exiv2::BasicIo& io) {
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    return std::vector<std::uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
}

void remove_gps(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "GPSInfo") {
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (it->key().rfind("Xmp.exif.GPS", 0) == 0) {
            it = xmp.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::optional<Facts> read_facts(std::span<const std::uint8_t> file) {
    ensure_exiv2();
    if (file.empty()) return std::nullopt;
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
        if (image.get() == nullptr) return std::nullopt;
        return facts_of(*image);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Facts> read_facts(const std::filesystem::path& path) {
    ensure_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.string(), false);
        if (image.get() == nullptr) return std::nullopt;
        return facts_of(*image);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<XmpValues> xmp_values_of_packet(std::string_view packet) {
    ensure_exiv2();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0) return std::nullopt;
        return XmpValues{xmp_text(xmp, "Xmp.xmp.Rating"), xmp_text(xmp, "Xmp.xmp.Label")};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<XmpValues> embedded_xmp_values(const std::filesystem::path& path) {
    ensure_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.string(), false);
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        const auto& xmp = image->xmpData();
        if (xmp.empty()) return std::nullopt;
        return XmpValues{xmp_text(xmp, "Xmp.xmp.Rating"), xmp_text(xmp, "Xmp.xmp.Label")};
    } catch (...) {
        return std::nullopt;
    }
}

std::expected<std::vector<std::uint8_t>, std::string> copy_metadata_into_jpeg(std::span<const std::uint8_t> jpeg,
                                                                              std::span<const std::uint8_t> source,
                                                                              const CopyOptions& options) {
    ensure_exiv2();
    try {
        auto from = Exiv2::ImageFactory::open(source.data(), static_cast<long>(source.size()));
        from->readMetadata();
        Exiv2::ExifData exif = from->exifData();
        Exiv2::XmpData xmp = from->xmpData();
        const Exiv2::IptcData iptc = from->iptcData();
        if (options.gps == GpsPolicy::Remove) remove_gps(exif, xmp);
        if (options.orientation) {
            exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*options.orientation);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
                xmp["Xmp.tiff.Orientation"] = std::to_string(*options.orientation);
        }
        if (options.pixel_size) {
            const auto [w, h] = *options.pixel_size;
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end())
                exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(w);
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.end())
                exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(h);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelXDimension")) != xmp.end())
                xmp["Xmp.exif.PixelXDimension"] = std::to_string(w);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelYDimension")) != xmp.end())
                xmp["Xmp.exif.PixelYDimension"] = std::to_string(h);
        }
        // The embedded Exif thumbnail shows the old picture; it goes.
        Exiv2::ExifThumb(exif).erase();
        auto to = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        to->setExifData(exif);
        to->setXmpData(xmp);
        to->setIptcData(iptc);
        to->writeMetadata();
        return bytes_of(to->io());
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("metadata"));
    }
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_without_gps(std::span<const std::uint8_t> jpeg) {
    ensure_exiv2();
    std::unique_ptr<Exiv2::Image> image;
    try {
        if (jpeg.empty()) return std::unexpected(std::string("unreadable image"));
        auto opened = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        image.reset(opened.release());
        if (image == nullptr || image->imageType() != Exiv2::ImageType::jpeg)
            return std::unexpected(std::string("unreadable image"));
        image->readMetadata();
    } catch (...) {
        return std::unexpected(std::string("unreadable image"));
    }
    try {
        Exiv2::ExifData exif = image->exifData();
        Exiv2::XmpData xmp = image->xmpData();
        remove_gps(exif, xmp);
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();
        return bytes_of(image->io());
    } catch (const std::exception& error) {
        return std::unexpected("jpeg copy: " + std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("jpeg copy: "));
    }
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_with_orientation(std::span<const std::uint8_t> jpeg,
                                                                            std::uint16_t orientation) {
    ensure_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = orientation;
        image->setExifData(exif);
        image->writeMetadata();
        return bytes_of(image->io());
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("metadata"));
    }
}

}  // namespace folio_harbor::image_io::metadata
