#include "text_engine/warm_up.hpp"

#include <system_error>
#include <thread>

#include "text_engine/language.hpp"
#include "text_engine/shaping.hpp"
#include "text_engine/system_fonts.hpp"

namespace folio_harbor::text_engine {

std::jthread warm_up() {
    const TextStyleMm style{"inter", 12.0f, 1.2f, 0.0f, domain::album::TextAlign::Left, "#000000", 400, false, false};
    (void)layout_text("Corvane", style, 100.0f, published_language_tag());
    // The scan runs beside the rest of start-up; a first request for system fonts waits for it.
    try {
        return std::jthread([] { (void)families(); });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace folio_harbor::text_engine
