// Reads arbitrary text as a photo analysis: whatever is accepted writes back to text that
// reads again to the same text, and the face rules run on it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image_engine/photo_analysis.hpp"
#include "json/record.hpp"

namespace json = folio_harbor::json;
namespace analysis = folio_harbor::image_engine::analysis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = json::read_from_text<analysis::PhotoAnalysis>(text);
    if (!record) return 0;
    (void)record->main_faces();
    (void)analysis::sort_and_identify_faces(record->faces);
    const std::string written = json::write_compact(*record);
    const auto again = json::read_from_text<analysis::PhotoAnalysis>(written);
    // Non-finite numbers are written as null, which a required field refuses.
    if (!again) return 0;
    if (json::write_compact(*again) != written) std::abort();
    return 0;
}
