// Reads arbitrary bytes for shot information: never crashes, never keeps an empty or
// hyphen-only text or a zero value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "culling_engine/embedded/shot.hpp"
#include "json/record.hpp"
#include "memfd_input.hpp"

namespace shot = folio_harbor::culling_engine::embedded::shot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = folio_harbor::fuzz::memfd_with(data, size, "camera-file");
    // An input whose anonymous file could not be made or written is skipped, not reported as a
    // failure.
    if (fd < 0) return 0;
    const shot::ShotInfo info = shot::read_shot(fd);
    ::close(fd);
    // The search returns npos for an empty text as well as for one like "---", so one test catches
    // both; an absent text passes.
    for (const auto* text : {&info.camera, &info.lens})
        if (*text && (*text)->find_first_not_of('-') == std::string::npos) std::abort();
    if (info.iso && *info.iso == 0) std::abort();
    // Written as !(x > 0) so that NaN aborts too, along with zero and negatives; x <= 0 would let
    // NaN through.
    for (const auto* number : {&info.focal_mm, &info.f_number, &info.exposure_seconds})
        if (*number && !(**number > 0)) std::abort();
    // Texts are compared, not records: what was written must read back and write identically.
    const std::string text = folio_harbor::json::write_compact(info);
    const auto back = folio_harbor::json::read_from_text<shot::ShotInfo>(text);
    if (!back || folio_harbor::json::write_compact(*back) != text) std::abort();
    return 0;
}
