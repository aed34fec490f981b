// Reads arbitrary bytes for shot information: never crashes, never keeps an empty or
// hyphen-only text or a zero value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include "culling_engine/embedded/shot.hpp"
#include "json/record.hpp"

namespace shot = folio_harbor::culling_engine::embedded::shot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("camera-file", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const shot::ShotInfo info = shot::read_shot(fd);
    ::close(fd);
    for (const auto* text : {&info.camera, &info.lens})
        if (*text && (*text)->find_first_not_of('-') == std::string::npos) std::abort();
    if (info.iso && *info.iso == 0) std::abort();
    for (const auto* number : {&info.focal_mm, &info.f_number, &info.exposure_seconds})
        if (*number && !(**number > 0)) std::abort();
    const std::string text = folio_harbor::json::write_compact(info);
    const auto back = folio_harbor::json::read_from_text<shot::ShotInfo>(text);
    if (!back || folio_harbor::json::write_compact(*back) != text) std::abort();
    return 0;
}
