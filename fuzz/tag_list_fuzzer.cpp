// Parses arbitrary bytes as a user.xdg.tags value: the tags it finds are non-empty UTF-8
// and survive a write and a second read unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image_engine/finder_tags.hpp"
#include "text/utf8.hpp"

namespace finder_tags = folio_harbor::image_engine::finder_tags;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto tags = finder_tags::parse_tag_list(value);
    for (const auto& tag : tags)
        if (tag.empty() || !folio_harbor::text::is_valid_utf8(tag)) std::abort();
    if (finder_tags::parse_tag_list(finder_tags::format_tag_list(tags)) != tags) std::abort();
    return 0;
}
