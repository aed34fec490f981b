#pragma once
// The mock-up: the item as a printed album (page block with sheet edges, framed by the cover
// board, a drop shadow, fold shading for spreads) on a softly lit backdrop; and the contact
// sheet, every item of an export as a small mock-up in one grid.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

#include "export_engine/social/compose.hpp"
#include "export_engine/social/options.hpp"

namespace folio_harbor::export_engine::social::mockup {

struct BackdropStyle {
    compose::Rgb edge;
    compose::Rgb centre;
    float shadow_opacity = 0.3F;
};
[[nodiscard]] BackdropStyle backdrop_style(MockupBackground background);

struct RectF {
    float left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};
struct MockupGeometry {
    RectF board;  // each side rounded
    RectF page;   // each side rounded
    float border = 0;
};
struct AlbumDetails {
    bool fold = false;
    float fold_position = 0.5F;
    std::uint32_t sheet_lines = 1;
    compose::Rgb board{0x3A, 0x3A, 0x3A};
};

// The album of aspect c placed as large as it fits in the area (ox, oy, aw, ah).
[[nodiscard]] MockupGeometry place_album(float ox, float oy, float aw, float ah, float aspect);
// The mock-up canvas of an item of aspect c: 2048 on its long side.
struct Size {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
[[nodiscard]] Size mockup_size(float aspect);
// The page pages shown at the edges: the album's page count / 4, within 1..12.
[[nodiscard]] std::uint32_t sheet_lines(const domain::album::Album& album);
// The step between sheet lines and their count for a geometry.
struct PageEdges {
    std::uint32_t step = 1, count = 1;
};
[[nodiscard]] PageEdges page_edges(const MockupGeometry& geometry, std::uint32_t sheet_lines);
// The grid of a contact sheet of n items.
struct SheetGrid {
    std::uint32_t columns = 1, rows = 1;
    float cell_width = 0, cell_height = 0;
    std::uint32_t height = 0;
};
[[nodiscard]] SheetGrid sheet_grid(std::size_t items);

[[nodiscard]] compose::Rgb cover_board_rgb(const domain::album::Album& album);
// The fold details of an item: on for a spread whose fold lies within 5..95 % of its width.
[[nodiscard]] std::expected<AlbumDetails, ExportError> album_details(const domain::album::Album& album,
                                                                     SocialItem item);

void paint_background(compose::Canvas& canvas, compose::Rgb edge, compose::Rgb centre);
void fill_rect(compose::Canvas& canvas, float x, float y, float w, float h, compose::Rgb colour, float opacity);
[[nodiscard]] std::expected<void, ExportError> paint_album(compose::Canvas& canvas, const MockupGeometry& geometry,
                                                           const compose::Raster& picture, const AlbumDetails& details,
                                                           float shadow_opacity);

[[nodiscard]] std::expected<compose::Raster, ExportError> render_mockup(const domain::album::Album& album,
                                                                        SocialItem item, MockupBackground background,
                                                                        const compose::AssetContext& assets);
[[nodiscard]] std::expected<compose::Raster, ExportError> render_contact_sheet(
    const domain::album::Album& album, const std::vector<SocialItem>& items, MockupBackground background,
    const compose::AssetContext& assets, const std::function<bool()>& is_cancelled);

}  // namespace folio_harbor::export_engine::social::mockup
