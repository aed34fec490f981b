// The metadata read of one container (chosen at build time: JPEG, PNG, TIFF or HEIF) over
// arbitrary bytes, from memory and through a descriptor as the scan reads a photo: never
// crashes, never asks for memory by a length the file only claims (the fuzzer's malloc
// limit catches that), and both roads find the same facts.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "image_io/metadata.hpp"
#include "metadata_module_init.hpp"
#include "platform/fs/read.hpp"

namespace metadata = folio_harbor::image_io::metadata;
namespace pfs = folio_harbor::platform::fs;

namespace {

#if CORVANE_METADATA_CONTAINER == 1
constexpr std::array<std::uint8_t, 3> kMagic{0xFF, 0xD8, 0xFF};
#elif CORVANE_METADATA_CONTAINER == 2
constexpr std::array<std::uint8_t, 8> kMagic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
#elif CORVANE_METADATA_CONTAINER == 3
constexpr std::array<std::uint8_t, 4> kMagic{'I', 'I', '*', 0};
#elif CORVANE_METADATA_CONTAINER == 4
constexpr std::array<std::uint8_t, 12> kMagic{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'};
#else
#error "CORVANE_METADATA_CONTAINER names no container"
#endif

// The bytes as a file of this container: its magic first, unless the input has it already.
std::vector<std::uint8_t> as_container(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> file;
    if (input.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), input.begin()))
        file.assign(kMagic.begin(), kMagic.end());
    file.insert(file.end(), input.begin(), input.end());
    return file;
}

// The bytes in an anonymous regular file, opened as the file layer opens a photo.
std::optional<pfs::OpenedFile> as_opened_file(std::span<const std::uint8_t> file) {
    const int fd = ::memfd_create("photo", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    pfs::UniqueFd owned(fd);
    if (::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    pfs::OpenedFile opened{std::move(owned), {}};
    opened.status.type = pfs::FileType::Regular;
    opened.status.size = static_cast<std::uint64_t>(status.st_size);
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return folio_harbor::fuzz::require_metadata_module(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file = as_container(std::span<const std::uint8_t>(data, size));
    const auto facts = metadata::read_facts(std::span<const std::uint8_t>(file));
    const auto xmp = metadata::embedded_xmp_values(std::span<const std::uint8_t>(file));
    if (auto opened = as_opened_file(file)) {
        const auto facts_read = metadata::read_facts(*opened, "photo");
        const auto xmp_read = metadata::embedded_xmp_values(*opened, "photo");
        if (facts.has_value() != facts_read.has_value() || xmp.has_value() != xmp_read.has_value()) std::abort();
        if (facts && (facts->orientation != facts_read->orientation || facts->make != facts_read->make)) std::abort();
        if (xmp && (xmp->rating != xmp_read->rating || xmp->label != xmp_read->label)) std::abort();
    }
    return 0;
}
