/*
 * Lists the JSON keys of the export's options and summary beside the struct members they fill, and
 * builds the page records with the area each covers. Both tables are function-local statics, built
 * on the first call and shared by reference afterwards. The page builders index the album's
 * spreads directly, so the index must be below their number.
 */
#include "export_engine/pdf/options.hpp"

namespace folio_harbor::export_engine::pdf {

using json::field;
using json::field_with_default;
using json::optional_field;

const json::Fields<PdfExportOptions>& json_record(json::Tag<PdfExportOptions>) {
    using O = PdfExportOptions;
    // The order counts, because options may also arrive as an array matched by position. The
    // explicit defaults repeat the struct's member initialisers, so change both together.
    static const json::Fields<O> fields{
        "PdfExportOptions",
        field_with_default("dpi", &O::dpi, 300U),
        field_with_default("imageQuality", &O::image_quality, static_cast<std::uint8_t>(95)),
        optional_field("watermark", &O::watermark),
        field_with_default("mode", &O::mode, LabSpreadMode::Spread),
        field_with_default("includeCover", &O::include_cover, false),
        field_with_default("cropMarks", &O::crop_marks, true),
        field_with_default("sharpening", &O::sharpening),
        field_with_default("metadata", &O::metadata),
        optional_field("logoWatermark", &O::logo_watermark),
    };
    return fields;
}

const json::Fields<PdfExportSummary>& json_record(json::Tag<PdfExportSummary>) {
    using S = PdfExportSummary;
    static const json::Fields<S> fields{
        "PdfExportSummary",
        field("path", &S::path),
        field("pages", &S::pages),
        field("bytes", &S::bytes),
        field("dpi", &S::dpi),
        field("mode", &S::mode),
        field("watermarked", &S::watermarked),
    };
    return fields;
}

PageDef PageDef::spread(const domain::album::Album& album, std::size_t index) {
    return PageDef{PageKind::Spread, domain::album::PageSide::Left, index,
                   rasterizer::spread_frame(album.spreads[index])};
}

PageDef PageDef::page(const domain::album::Album& album, std::size_t index, domain::album::PageSide side) {
    return PageDef{PageKind::Page, side, index,
                   rasterizer::page_frame(album.spreads[index], side == domain::album::PageSide::Right)};
}

PageDef PageDef::cover(const domain::album::Album& album) {
    // Side and index are mere fillers here, since a cover is found without them.
    return PageDef{PageKind::Cover, domain::album::PageSide::Left, 0, rasterizer::CanvasFrame::cover(*album.cover)};
}

}  // namespace folio_harbor::export_engine::pdf
