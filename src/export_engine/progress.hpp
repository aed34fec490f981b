#pragma once

// The progress record streamed to the interface while an export or a collect runs, the
// reply of the exports that write one file per spread, and the text watermark option.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::export_engine {

// One progress record: {"completed","total","stage","label"}, compact, in this order.
struct ExportProgress {
    std::uint32_t completed = 0;
    std::uint32_t total = 0;
    std::string stage;  // a short machine word: "pdf", "rasterizing", "encoded", ...
    std::string label;  // shown unchanged

    [[nodiscard]] static ExportProgress make(std::uint32_t completed, std::uint32_t total, std::string_view stage,
                                             std::string_view label) {
        return ExportProgress{completed, total, std::string(stage), std::string(label)};
    }
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};
const json::Fields<ExportProgress>& json_record(json::Tag<ExportProgress>);

// A job's progress callback. Sending never fails the job: a sink whose listener has gone
// simply drops the record.
using ProgressSink = std::function<void(const ExportProgress&)>;

// The reply of the exports that write one file per spread.
struct ExportSummary {
    std::vector<std::string> files;  // in the order written
    std::uint32_t spread_count = 0;  // files.size()
    std::uint64_t elapsed_ms = 0;
    bool cancelled = false;  // a cancel stopped the job; the files listed stay on disk

    friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};
const json::Fields<ExportSummary>& json_record(json::Tag<ExportSummary>);

// The text watermark of an export's options (key `watermark`; null or absent: none).
struct Watermark {
    std::string text;  // required
    float opacity = 0.3F;
    bool tiled = false;

    friend bool operator==(const Watermark&, const Watermark&) = default;
};
const json::Fields<Watermark>& json_record(json::Tag<Watermark>);

}  // namespace folio_harbor::export_engine
