/*
 * Defines how the progress, summary and watermark records map to JSON, each through one table
 * tying a key to a member.
 */
#include "export_engine/progress.hpp"

namespace folio_harbor::export_engine {

using json::field;
using json::field_with_default;

const json::Fields<ExportProgress>& json_record(json::Tag<ExportProgress>) {
    // Built once on the first call, so the returned reference stays valid.
    static const json::Fields<ExportProgress> fields{
        "ExportProgress",
        field("completed", &ExportProgress::completed),
        field("total", &ExportProgress::total),
        field("stage", &ExportProgress::stage),
        field("label", &ExportProgress::label),
    };
    return fields;
}

const json::Fields<ExportSummary>& json_record(json::Tag<ExportSummary>) {
    // Keys are spelled out, so renaming a member leaves the JSON unchanged.
    static const json::Fields<ExportSummary> fields{
        "ExportSummary",
        field("files", &ExportSummary::files),
        field("spreadCount", &ExportSummary::spread_count),
        field("elapsedMs", &ExportSummary::elapsed_ms),
        field("cancelled", &ExportSummary::cancelled),
    };
    return fields;
}

const json::Fields<Watermark>& json_record(json::Tag<Watermark>) {
    // The defaults repeat the initialisers in the struct, and both places must change together.
    static const json::Fields<Watermark> fields{
        "Watermark",
        field("text", &Watermark::text),
        field_with_default("opacity", &Watermark::opacity, 0.3F),
        field_with_default("tiled", &Watermark::tiled, false),
    };
    return fields;
}

}  // namespace folio_harbor::export_engine
