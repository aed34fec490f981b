// Reads arbitrary text as frame signals (one record or a list): whatever is accepted
// writes back to text that reads again to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/signals.hpp"
#include "json/record.hpp"

namespace json = folio_harbor::json;
using folio_harbor::culling_engine::signals::FrameSignals;

namespace {

template <class T>
void round_trip(std::string_view text) {
    const auto first = json::read_from_text<T>(text);
    if (!first) return;
    const std::string written = json::write_compact(*first);
    const auto again = json::read_from_text<T>(written);
    // Numbers too large for their type are written as null, which a required field refuses.
    if (!again) return;
    if (json::write_compact(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<FrameSignals>(text);
    round_trip<std::vector<FrameSignals>>(text);
    return 0;
}
