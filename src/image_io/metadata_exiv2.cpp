// The metadata module's side: everything that touches Exiv2, built into corvane-metadata.so
// (metadata_module.hpp) so that the library and its static tables load only when a photo's
// metadata is first read or written.

#include "image_io/metadata_module.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>

#include <exiv2/exiv2.hpp>

#include "image_io/chunk_bounds.hpp"
#include "image_io/xmp_packet.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::image_io::metadata_parts {
using namespace metadata;
namespace {

// Separate from exiv2_mutex on purpose: the toolkit takes this one inside Exiv2 calls made while
// the other is held, and a std::mutex locked twice by one thread would deadlock.
std::mutex xmp_toolkit_mutex;

// Exiv2 keeps tables of XMP namespaces for the whole process, which decoding a packet
// changes and from which it names the keys of every packet; two threads decoding at once,
// even with the toolkit's lock, lose properties now and then (a rating read from one packet
// in thirty). Every use of Exiv2 holds this lock.
std::mutex exiv2_mutex;
using Exiv2Use = std::lock_guard<std::mutex>;

// Locking and unlocking arrive as two separate calls, so no scoped guard can be used. `data` is
// the mutex pointer given to XmpParser::initialize.
extern "C" void xmp_lock(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

// Must run before any other use of Exiv2, so each entry point that touches Exiv2 calls it first,
// ahead of taking exiv2_mutex. A thread that arrives during the set-up waits until it is complete.
void ensure_exiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize(xmp_lock, &xmp_toolkit_mutex);
    });
}

// Exiv2's reading side over a descriptor the file layer opened (a regular file, checked),
// so every byte of one photo comes through that one descriptor: reads are pread(2) at the
// position Exiv2 keeps, and the map Exiv2 asks for (TIFF and RAW files) is of the same
// descriptor. Nothing is ever written.
class DescriptorIo final : public Exiv2::BasicIo {
public:
    // `fd` is borrowed: it is never closed here and must stay open as long as this object. `size`
    // is fixed from now on and serves as the end of the file for seeks, buffer sizes and the map.
    DescriptorIo(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
    ~DescriptorIo() override { DescriptorIo::munmap(); }

    // Only rewinds; the descriptor is open already. Exiv2 may open and close the same object
    // several times while it parses.
    int open() override {
        position_ = 0;
        eof_ = false;
        return 0;
    }
    // Drops the map, so pointers obtained from mmap() end here, but leaves the descriptor usable
    // for the next open().
    int close() override {
        munmap();
        return 0;
    }
    long write(const Exiv2::byte*, long) override { return 0; }
    long write(Exiv2::BasicIo&) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    Exiv2::DataBuf read(long rcount) override {
        // No more than what is left of the file is ever allocated.
        const long left = static_cast<long>(size_ - std::min(size_, position_));
        Exiv2::DataBuf buffer(std::max(0L, std::min(rcount, left)));
        const long got = read(buffer.pData_, buffer.size_);
        if (got < 0) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
        // A file that shrank since it was opened gives fewer bytes than were allocated; the cut
        // keeps the unfilled tail from being taken for data.
        buffer.size_ = got;
        return buffer;
    }
    long read(Exiv2::byte* buf, long rcount) override {
        if (rcount <= 0) return 0;
        // The position is passed explicitly, so the descriptor's own file offset plays no part.
        const auto got = platform::fs::read_up_to_at(
            fd_, std::as_writable_bytes(std::span(buf, static_cast<std::size_t>(rcount))), position_);
        // A failed read reads nothing; Exiv2 sees the error and the end.
        if (!got) {
            // An error without a number becomes EIO, so that error() is not zero after a failure.
            error_ = got.error().error_number() != 0 ? got.error().error_number() : EIO;
            eof_ = true;
            return 0;
        }
        position_ += *got;
        // The end is flagged only by a short read, as in stdio. With 4 bytes left, reading 4
        // leaves the flag off, and the next read of 1 byte returns 0 and sets it.
        if (*got < static_cast<std::size_t>(rcount)) eof_ = true;
        return static_cast<long>(*got);
    }
    int getb() override {
        Exiv2::byte byte = 0;
        // The byte is unsigned, so 0xFF comes back as 255 and cannot be confused with the negative
        // EOF.
        return read(&byte, 1) == 1 ? byte : EOF;
    }
    void transfer(Exiv2::BasicIo&) override { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }
    int seek(int64_t offset, Position pos) override {
        // Zero is the base for `beg`; the two other origins replace it.
        std::int64_t base = 0;
        if (pos == cur) base = static_cast<std::int64_t>(position_);
        if (pos == end) base = static_cast<std::int64_t>(size_);
        const std::int64_t target = base + offset;
        if (target < 0) return 1;
        // Seeking exactly to the end is allowed, beyond it is not. For a file of 100 bytes, offset
        // 0 from the end gives position 100, while offset 1 fails, sets the end flag and leaves
        // the position alone.
        if (static_cast<std::uint64_t>(target) > size_) {
            eof_ = true;
            return 1;
        }
        position_ = static_cast<std::uint64_t>(target);
        eof_ = false;
        return 0;
    }
    Exiv2::byte* mmap(bool writeable) override {
        if (writeable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "writeable map");
        // Repeated requests share one map, so there is a single region to release.
        if (map_ != nullptr) return map_;
        // mmap(2) refuses a length of zero, so an empty file gets a null pointer instead of an
        // exception.
        if (size_ == 0) return nullptr;
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, path_, std::strerror(errno), "mmap");
        map_ = static_cast<Exiv2::byte*>(mapped);
        return map_;
    }
    int munmap() override {
        // Both close() and the destructor come through here; clearing the pointer makes the second
        // call do nothing. The length is right because size_ never changes after construction.
        if (map_ != nullptr) ::munmap(map_, size_);
        map_ = nullptr;
        return 0;
    }
    long tell() const override { return static_cast<long>(position_); }
    size_t size() const override { return static_cast<size_t>(size_); }
    bool isopen() const override { return true; }
    int error() const override { return error_; }
    bool eof() const override { return eof_; }
    std::string path() const override { return path_; }
#ifdef EXV_UNICODE_PATH
    std::wstring wpath() const override { return {}; }
#endif

private:
    int fd_;
    std::uint64_t size_;
    std::string path_;
    std::uint64_t position_ = 0;
    bool eof_ = false;
    // Number of the last failed read. open() and seek() clear the end flag but not this.
    int error_ = 0;
    Exiv2::byte* map_ = nullptr;
};

// The image over an opened file, once its chunk lengths are checked; null when they do not fit.
Exiv2::Image::AutoPtr open_image(int fd, std::uint64_t size, const std::string& path) {
    // Runs before Exiv2 parses anything. The reader passed in reports success only when the whole
    // span was filled, so a header cut off by the end of the file counts as a failed read.
    const bool fit = chunk_bounds::chunks_fit(size, [fd](std::uint64_t offset, std::span<std::uint8_t> out) {
        const auto got = platform::fs::read_up_to_at(fd, std::as_writable_bytes(out), offset);
        return got && *got == out.size();
    });
    if (!fit) return Exiv2::Image::AutoPtr();
    // The image takes ownership of the DescriptorIo, so the map is released with the image. The
    // descriptor itself remains the caller's.
    return Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new DescriptorIo(fd, size, path)));
}

// The XMP packet of an image whose metadata was read, as stored; empty when it has none.
std::string packet_of(Exiv2::Image& image) {
    // The packet kept with the decoded properties comes first, and the image's own copy is the
    // fallback. Meaningful only after readMetadata().
    const std::string& decoded = image.xmpData().xmpPacket();
    return decoded.empty() ? image.xmpPacket() : decoded;
}

std::optional<std::string> text_of(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    // Numeric types are turned away here, because toString() would render them as digits and pass
    // them off as stored text.
    if (it->typeId() != Exiv2::asciiString && it->typeId() != Exiv2::undefined && it->typeId() != Exiv2::comment)
        return std::nullopt;
    std::string text = it->toString();
    // A stored "abc" followed by two NULs becomes "abc". A value of NULs alone becomes an empty
    // string, which is still present and not none.
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

std::optional<std::int64_t> number_of(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    // Only integer types count; a rational or a text gives none rather than a rounded or parsed
    // guess. Of several values the first is taken, so a list of 200 and 0 reads as 200.
    switch (it->typeId()) {
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::unsignedByte: return static_cast<std::int64_t>(it->toLong(0));
        default: return std::nullopt;
    }
}

// Rating and label by the program's own XMP reading (xmp_packet.hpp), never by Exiv2's keys.
XmpValues values_of(std::string_view packet) {
    xmp::RatingLabel read = xmp::rating_label(packet);
    return XmpValues{std::move(read.rating), std::move(read.label)};
}

// Reads the metadata itself, so it takes an image that has just been opened. The caller must hold
// exiv2_mutex and catch what Exiv2 throws.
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
    // XMP is consulted only when Exif gave no number, so Exif wins where the two disagree.
    if (!facts.orientation) {
        if (const auto text = xmp::orientation(packet_of(image))) {
            // Text such as "abc" makes stoll throw. Catching it here loses the orientation alone;
            // left to the caller's handler, it would discard the facts already gathered.
            try {
                facts.orientation = std::stoll(*text);
            } catch (...) {
            }
        }
    }
    // Zero means that Exiv2 found no size, and it is reported as absent rather than as a width of
    // 0.
    if (image.pixelWidth() > 0) facts.pixel_width = image.pixelWidth();
    if (image.pixelHeight() > 0) facts.pixel_height = image.pixelHeight();
    return facts;
}

// Rewinds first, since writing may leave the position anywhere. The result is a copy, so it
// outlives the image that owns `io`.
std::vector<std::uint8_t> bytes_of(Exiv2::BasicIo& io) {
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    return std::vector<std::uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
}

// Edits the containers it is given, which are the callers' copies; a file changes only once they
// are set on an image and written.
void remove_gps(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "GPSInfo") {
            // erase() returns the element after the removed one, so the iterator advances only in
            // the other branch. Advancing here too would skip a neighbouring GPS tag.
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = xmp.begin(); it != xmp.end();) {
        // Searching backwards from position 0 can match only at the start of the key, which makes
        // this a prefix test: Xmp.exif.GPSLatitude goes, Xmp.exif.PixelXDimension stays.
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
    // Declared ahead of the image, so the lock is released only after the image has been
    // destroyed.
    const Exiv2Use use(exiv2_mutex);
    if (file.empty() || !chunk_bounds::chunks_fit(file)) return std::nullopt;
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
        if (image.get() == nullptr) return std::nullopt;
        return facts_of(*image);
    } catch (...) {
        return std::nullopt;
    }
}

// The image and any map of the file are gone when this returns, so the caller may close `fd`
// straight afterwards.
std::optional<Facts> read_facts_of_file(int fd, std::uint64_t size, const std::string& path) {
    ensure_exiv2();
    const Exiv2Use use(exiv2_mutex);
    try {
        auto image = open_image(fd, size, path);
        if (image.get() == nullptr) return std::nullopt;
        return facts_of(*image);
    } catch (...) {
        return std::nullopt;
    }
}

// Needs neither the set-up nor the lock, because the packet is parsed without Exiv2.
std::optional<XmpValues> xmp_values_of_packet(std::string_view packet) { return values_of(packet); }

std::optional<XmpValues> embedded_xmp_values(std::span<const std::uint8_t> file) {
    ensure_exiv2();
    const Exiv2Use use(exiv2_mutex);
    if (file.empty() || !chunk_bounds::chunks_fit(file)) return std::nullopt;
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        const std::string packet = packet_of(*image);
        // No packet at all gives none, whereas a packet without rating or label still goes through
        // the parser and returns a value.
        if (packet.empty()) return std::nullopt;
        return values_of(packet);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<XmpValues> embedded_xmp_values_of_file(int fd, std::uint64_t size, const std::string& path) {
    ensure_exiv2();
    const Exiv2Use use(exiv2_mutex);
    try {
        auto image = open_image(fd, size, path);
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        const std::string packet = packet_of(*image);
        if (packet.empty()) return std::nullopt;
        return values_of(packet);
    } catch (...) {
        return std::nullopt;
    }
}

std::expected<std::vector<std::uint8_t>, std::string> copy_metadata_into_jpeg(std::span<const std::uint8_t> jpeg,
                                                                              std::span<const std::uint8_t> source,
                                                                              const CopyOptions& options) {
    ensure_exiv2();
    const Exiv2Use use(exiv2_mutex);
    try {
        auto from = Exiv2::ImageFactory::open(source.data(), static_cast<long>(source.size()));
        from->readMetadata();
        // Copies, so that the edits below leave the source image as it was read. IPTC is passed on
        // unedited.
        Exiv2::ExifData exif = from->exifData();
        Exiv2::XmpData xmp = from->xmpData();
        const Exiv2::IptcData iptc = from->iptcData();
        if (options.gps == GpsPolicy::Remove) remove_gps(exif, xmp);
        if (options.orientation) {
            // Exif gets the orientation even if the source had none, since operator[] creates a
            // missing key. The 16-bit type makes Exiv2 store it as an Exif SHORT.
            exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*options.orientation);
            // Looked up first because operator[] would otherwise add the key to XMP that never had
            // it.
            if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
                xmp["Xmp.tiff.Orientation"] = std::to_string(*options.orientation);
        }
        // Each of the four keys is tested on its own. For a new size of 2048 by 1365 and a source
        // with Exif dimensions but no XMP ones, the Exif pair becomes 2048 and 1365 and XMP gains
        // nothing.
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
        // The setters only change the image in memory; writeMetadata() is what rebuilds the JPEG,
        // and it must come before the bytes are taken.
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

// Works in two stages so that the error tells them apart: a failure to open or read gives
// "unreadable image", while a failure to edit or write gives a text starting with "jpeg copy: ".
std::expected<std::vector<std::uint8_t>, std::string> jpeg_without_gps(std::span<const std::uint8_t> jpeg) {
    ensure_exiv2();
    const Exiv2Use use(exiv2_mutex);
    // Declared outside the first try block because the second one goes on using the image.
    std::unique_ptr<Exiv2::Image> image;
    try {
        if (jpeg.empty()) return std::unexpected(std::string("unreadable image"));
        auto opened = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        image.reset(opened.release());
        // Other formats that Exiv2 can read are refused as well, so a PNG also ends as "unreadable
        // image".
        if (image == nullptr || image->imageType() != Exiv2::ImageType::jpeg)
            return std::unexpected(std::string("unreadable image"));
        // Needed before the copies below: without it the containers would be empty, and writing
        // them back would drop the remaining tags along with the location.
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
    const Exiv2Use use(exiv2_mutex);
    try {
        auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        // Starts from an empty container and never reads the JPEG's own tags, so the new Exif
        // block replaces whatever Exif was there.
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

}  // namespace folio_harbor::image_io::metadata_parts
