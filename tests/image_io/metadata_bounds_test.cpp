// Metadata reads of hostile photo files: a chunk that claims more bytes than the file holds
// is refused without the memory it claims, and a path that is no regular file answers at
// once instead of waiting on it. This binary counts the program's allocations itself, so it
// stands apart from the other image tests.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "image_io/metadata.hpp"
#include "image_io/probe.hpp"
#include "support/scratch_dir.hpp"

namespace {

// The largest single request to operator new since the last reset.
std::atomic<std::size_t> largest_request{0};

void* counted(std::size_t size) {
    std::size_t seen = largest_request.load(std::memory_order_relaxed);
    while (size > seen && !largest_request.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace folio_harbor::image_io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
void put_le32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(std::uint8_t(v >> shift));
}
void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A PNG of 16 × 16 pixels whose next chunk claims 0x7FFFFFFF bytes, 141 bytes in all.
Bytes png_claiming(std::string_view chunk) {
    Bytes png = fixtures::png_header_only(16, 16);
    put_be32(png, 0x7FFF'FFFF);
    put_text(png, chunk);
    png.resize(141, 'x');
    return png;
}

// A WebP whose EXIF chunk claims almost 4 GB.
Bytes webp_claiming_exif() {
    Bytes webp;
    put_text(webp, "RIFF");
    put_le32(webp, 0xFFFF'FFF0);
    put_text(webp, "WEBPVP8X");
    put_le32(webp, 10);
    webp.push_back(0x08);  // Exif present
    webp.resize(webp.size() + 9, 0);
    put_text(webp, "EXIF");
    put_le32(webp, 0xFFFF'FF00);
    webp.resize(141, 'x');
    return webp;
}

constexpr std::size_t kBudget = std::size_t(64) << 20;

TEST(MetadataBounds, AChunkClaimingMoreThanTheFileIsRefusedWithinTheFilesMemory) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"png tEXt", png_claiming("tEXt")}, {"png zTXt", png_claiming("zTXt")},  {"png iTXt", png_claiming("iTXt")},
        {"png eXIf", png_claiming("eXIf")}, {"webp EXIF", webp_claiming_exif()},
    };
    test_support::ScratchDir dir;
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name).replace(std::string(c.name).find(' '), 1, "-"));
        fixtures::write_bytes(file, c.file);
        largest_request = 0;
        EXPECT_FALSE(metadata::read_facts(std::span<const std::uint8_t>(c.file))) << c.name;
        EXPECT_FALSE(metadata::read_facts(file)) << c.name;
        EXPECT_FALSE(metadata::embedded_xmp_values(std::span<const std::uint8_t>(c.file))) << c.name;
        EXPECT_FALSE(metadata::embedded_xmp_values(file)) << c.name;
        (void)probe_and_generate_thumbnail(file, dir / "thumb.jpg", 360);
        (void)generate_proxy_jpeg(file, dir / "proxy.jpg", 1200);
        (void)read_metadata_properties(file);
        EXPECT_LT(largest_request.load(), kBudget) << c.name;
    }
    // What the C libraries allocate with malloc shows in the peak resident size: it stays
    // far below one claimed chunk (the sanitizer build's own shadow memory included).
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(std::size_t(usage.ru_maxrss) * 1024, std::size_t(1) << 30);
}

// The same walk lets a well-formed file through: its text chunk still reads.
TEST(MetadataBounds, AWellFormedPngStillReadsItsMetadata) {
    test_support::ScratchDir dir;
    const fs::path file = dir / "rated.png";
    fixtures::write_png(file, fixtures::split(16, 16, {255, 0, 0}, {0, 0, 255}));
    fixtures::exiftool(file, {"-XMP-xmp:Rating=4", "-EXIF:Orientation#=6"});
    const auto facts = metadata::read_facts(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->orientation, 6);
    const auto xmp = metadata::embedded_xmp_values(file);
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->rating, "4");
    const Bytes bytes = fixtures::read_bytes(file);
    EXPECT_EQ(metadata::embedded_xmp_values(std::span<const std::uint8_t>(bytes))->rating, "4");
}

// A FIFO where a photo was: every path read answers at once (nothing), instead of waiting
// for a writer that never comes.
TEST(MetadataBounds, APathThatIsAFifoAnswersAtOnce) {
    test_support::ScratchDir dir;
    const std::string fifo = dir.fifo("photo.jpg");
    auto reads = std::async(std::launch::async, [&] {
        return !metadata::read_facts(fs::path(fifo)) && !metadata::embedded_xmp_values(fs::path(fifo)) &&
               !read_metadata_properties(fifo);
    });
    const bool answered = reads.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a metadata read waits on a FIFO";
    if (!answered) {
        // Let the waiting reads end so the test can.
        for (int i = 0; i < 3 && reads.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            reads.wait_for(std::chrono::seconds(1));
        }
    } else {
        EXPECT_TRUE(reads.get());
    }
}

}  // namespace
}  // namespace folio_harbor::image_io
