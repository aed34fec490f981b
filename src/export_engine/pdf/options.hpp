#pragma once

// The records of the PDF export: its options (the command's `options`), the reply of a
// finished export, and one PDF page to build.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/album/album.hpp"
#include "domain/album/lab_selection.hpp"
#include "export_engine/metadata.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "json/record.hpp"
#include "preflight/lab_profile.hpp"
#include "rasterizer/geometry.hpp"

namespace folio_harbor::export_engine::pdf {

using preflight::lab_profile::LabSpreadMode;

// Every key optional; also read as an array of at most nine values in this order.
struct PdfExportOptions {
    std::uint32_t dpi = 300;          // 150..=600 when the export runs
    std::uint8_t image_quality = 95;  // 90..=98 when the export runs
    std::optional<Watermark> watermark;
    LabSpreadMode mode = LabSpreadMode::Spread;
    bool include_cover = false;
    bool crop_marks = true;
    domain::album::OutputSharpening sharpening;
    ExportMetadata metadata;
    std::optional<watermark_logo::LogoWatermark> logo_watermark;

    friend bool operator==(const PdfExportOptions&, const PdfExportOptions&) = default;
};
const json::Fields<PdfExportOptions>& json_record(json::Tag<PdfExportOptions>);

struct PdfExportSummary {
    std::string path;
    std::uint32_t pages = 0;
    std::uint64_t bytes = 0;
    std::uint32_t dpi = 0;
    std::string mode;          // "page" or "spread"
    bool watermarked = false;  // a text watermark is set (a logo alone does not count)

    friend bool operator==(const PdfExportSummary&, const PdfExportSummary&) = default;
};
const json::Fields<PdfExportSummary>& json_record(json::Tag<PdfExportSummary>);

enum class PageKind : std::uint8_t { Spread, Page, Cover };

// One PDF page: what it shows and the area of the drawing plane (bleed included) it covers.
struct PageDef {
    PageKind kind = PageKind::Spread;
    domain::album::PageSide side = domain::album::PageSide::Left;  // kind Page only
    std::size_t spread_index = 0;                                  // kinds Spread and Page
    rasterizer::CanvasFrame rect_mm;

    [[nodiscard]] static PageDef spread(const domain::album::Album& album, std::size_t index);
    [[nodiscard]] static PageDef page(const domain::album::Album& album, std::size_t index,
                                      domain::album::PageSide side);
    // The album must have a cover.
    [[nodiscard]] static PageDef cover(const domain::album::Album& album);
};

}  // namespace folio_harbor::export_engine::pdf
