// Reads arbitrary text as a picture address ("PATH?QUERY") the way the picture scheme does:
// the turned-view parser, the picture-cache key and the newest-ticket map (bounded in keys and
// key length); and, for the text after its first line, a thumbnail cache record, which must
// read or be a miss.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "asset_turned/turned_views.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "json/record.hpp"

namespace at = folio_harbor::asset_turned;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static at::TurnedViews views([](const auto&, const auto&) {
        return std::expected<std::vector<std::uint8_t>, folio_harbor::rasterizer::RasterizeError>(
            std::vector<std::uint8_t>{});
    });
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto line_end = text.find('\n');
    const std::string_view address = text.substr(0, line_end);
    const auto mark = address.find('?');
    const std::string_view path = address.substr(0, mark);
    const std::optional<std::string_view> query =
        mark == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(address.substr(mark + 1));

    const std::uint64_t ticket = views.arrive(query);
    if (const auto request = at::parse_turned_request(path, query)) {
        (void)views.is_current(request->key, ticket);
        (void)folio_harbor::rasterizer::ScreenView::validated(request->view);
    }
    (void)at::cache_key(path, query);
    if (line_end != std::string_view::npos) {
        (void)folio_harbor::json::read_from_text<folio_harbor::image_engine::CachedPhotoEntry>(
            text.substr(line_end + 1));
    }
    return 0;
}
