/*
 * Turns settings into a complete album: the page size is rounded, the orientation derived from it
 * and the result validated, and only then are geometry, pages and spreads built. Time comes in
 * solely through the clock argument, so a caller can fix the time stamps and the id by passing its
 * own. The default album takes the same path with built-in settings and treats a refusal as fatal.
 */
#include "domain/album/create_album.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace folio_harbor::domain::album {

namespace {

Page make_page(const AlbumSettings& settings, std::uint64_t number, PageSide side) {
    return Page{
        .id = fmt::format("page_{}", number),
        .page_number = number,
        .side = side,
        .kind = PageKind::Inner,
        .dimensions = settings.page_dimensions,
        .background_color = settings.background_color,
    };
}

}  // namespace

SystemTime system_now() { return std::chrono::system_clock::now(); }

std::int64_t unix_millis(SystemTime moment) {
    // Floor, because a plain duration cast rounds towards zero: 1.5 ms before 1970 gives -2 here,
    // not -1.
    return std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

AlbumOrientation orientation_for(double width_mm, double height_mm) {
    // The tolerance is tested first, so 300 by 300.04 is Square, while 300 by 200 is Horizontal.
    if (std::abs(width_mm - height_mm) < 0.05) return AlbumOrientation::Square;
    return width_mm > height_mm ? AlbumOrientation::Horizontal : AlbumOrientation::Vertical;
}

std::expected<Album, AlbumError> create_album_from_settings(AlbumSettings settings, const Clock& clock) {
    // Rounding comes before anything reads the size, so orientation, validation, geometry and
    // pages all see the same numbers: a width of 49.9996 becomes 50 and passes the lower limit.
    settings.page_dimensions.width_mm = round_mm(settings.page_dimensions.width_mm);
    settings.page_dimensions.height_mm = round_mm(settings.page_dimensions.height_mm);
    settings.orientation = orientation_for(settings.page_dimensions.width_mm, settings.page_dimensions.height_mm);
    if (auto valid = settings.validate(); !valid) return std::unexpected(std::move(valid.error()));

    const SpreadGeometryMm geometry = spread_geometry_from_settings(settings);
    const PhysicalDimensions trim{geometry.spread_trim_rect_mm.width_mm, geometry.spread_trim_rect_mm.height_mm};
    const PhysicalDimensions bleed{geometry.spread_bleed_rect_mm.width_mm, geometry.spread_bleed_rect_mm.height_mm};

    const std::uint64_t page_count = settings.page_count;
    // Rounds up: 20 pages give 10 spreads, 21 give 11. Validation has already required at least 2
    // pages, so there is at least one spread.
    const std::uint64_t spread_count = (page_count + 1) / 2;
    std::vector<Spread> spreads;
    spreads.reserve(spread_count);
    for (std::uint64_t i = 0; i < spread_count; ++i) {
        Spread spread;
        spread.id = fmt::format("spread_{}", i + 1);
        spread.spread_index = i;
        spread.spread_number = i + 1;
        spread.kind = SpreadKind::InnerSpread;
        spread.left_page = make_page(settings, 2 * i + 1, PageSide::Left);
        // With 21 pages the last round has i = 10: page 21 goes left, 22 is past the count, and
        // the right page stays unset.
        if (2 * i + 2 <= page_count) spread.right_page = make_page(settings, 2 * i + 2, PageSide::Right);
        spread.trim_dimensions = trim;
        spread.bleed_dimensions = bleed;
        spread.geometry_mm = geometry;
        spread.background = SolidBackground{settings.background_color};
        spread.locked = false;
        spreads.push_back(std::move(spread));
    }

    const std::string stamp = platform::format_rfc3339_utc(clock());
    const std::int64_t id_millis = unix_millis(clock());

    Album album;
    album.id = fmt::format("album_{}", id_millis);
    album.schema_version = kAlbumSchemaVersion;
    album.created_at_iso = stamp;
    album.updated_at_iso = stamp;
    // Moved only now, because the loop above still reads the page size and colour from it.
    album.settings = std::move(settings);
    album.spreads = std::move(spreads);
    return album;
}

AlbumSettings default_album_settings() {
    AlbumSettings s;
    s.name = "Wedding Master Album";
    s.unit = MeasurementUnit::Mm;
    s.page_count = 20;
    s.orientation = AlbumOrientation::Square;
    s.page_dimensions = {300.0, 300.0};
    s.bleed = {3.0, 3.0, 3.0};
    s.safe_area = {12.0, 12.0, 12.0};
    s.gutter = {10.0};
    s.background_color = "#FFFFFF";
    return s;
}

Album get_default_album(const Clock& clock) {
    auto album = create_album_from_settings(default_album_settings(), clock);
    if (!album) {
        // The built-in settings are constants that pass validation; failing here is a
        // broken invariant of this program, not a condition callers can handle.
        fmt::print(stderr, "Default 300x300mm album settings must be valid: {}\n", album.error().message);
        std::abort();
    }
    // Without the move the whole album would be copied, since a dereferenced local is not moved
    // from implicitly.
    return std::move(*album);
}

}  // namespace folio_harbor::domain::album
