// Reads arbitrary bytes as a camera file: the container reader never reads without bound,
// never crashes, lists its previews by width inside the file, and reads the same answer
// twice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "culling_engine/embedded.hpp"
#include "memfd_input.hpp"

namespace embedded = folio_harbor::culling_engine::embedded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = folio_harbor::fuzz::memfd_with(data, size, "camera-file");
    if (fd < 0) return 0;
    const embedded::Container container = embedded::read_container(fd);
    for (std::size_t i = 0; i < container.previews.size(); ++i) {
        const embedded::EmbeddedJpeg& p = container.previews[i];
        if (i > 0 && container.previews[i - 1].width > p.width) std::abort();
        if (p.offset > size && !(p.offset == 0 && p.length == size)) std::abort();
        if (const auto bytes = embedded::read_preview(fd, p); bytes && bytes->size() > p.length) std::abort();
    }
    // 8 chain directories and 8 SubIFDs at most, one preview each.
    if (container.previews.size() > 16) std::abort();
    if (container.info.serial && container.info.serial->empty()) std::abort();
    if (container.info.iso && *container.info.iso == 0) std::abort();
    if (container.info.body() && container.info.body()->size() != 16) std::abort();
    if (!(embedded::read_container(fd) == container)) std::abort();
    ::close(fd);
    return 0;
}
