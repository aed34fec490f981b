#pragma once

// The cull output: one run writes a culled shoot's outcome beside and out of the photos —
// XMP sidecars, file-manager colour tags, selection JPEGs, delivery copies, edit copies with
// the client's keyword and notes, and a notes file — step after step, each step over its
// frames on a few worker threads, with progress, a stop and a report. Also the output
// options kept between runs, a shoot's output record, the sample size and the edit check.
//
//   cull_write_output        {request, onProgress}   -> CullOutputReport   task (one run at a time)
//   cull_stop_output                                 -> null               at once
//   cull_output_options / cull_save_output_options {options}              task
//   cull_output_written                              -> record | null      task
//   cull_output_sample       {index}                 -> [w, h] | null      task
//   cull_check_edit_copy     {indices, editFolder?}  -> EditCheck          task

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "culling_engine/signals.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "path_guard/path_guard.hpp"
#include "storage/culling.hpp"

namespace folio_harbor::culling_session::output {

using culling_engine::signals::CullFrame;
using storage::culling::ColorLabel;

// Why a run did not start or ended early: an output folder the path guard refused, or a named
// reason ("edit-notes-name", "output-folder-is-shoot", ...) or the file layer's text.
struct OutputError {
    std::variant<path_guard::GuardError, std::string> cause;

    OutputError(path_guard::GuardError error) : cause(std::move(error)) {}
    OutputError(std::string text) : cause(std::move(text)) {}
};

// The largest output record and options document kept.
inline constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

enum class QualitySource { Embedded, Develop, Raw };

struct Quality {
    QualitySource source = QualitySource::Embedded;
    std::optional<std::uint32_t> edge;  // none: the picture's own size (0 reads as none)
    double jpeg = 0.9;                  // clamped to 0..1
};
// An object {source, edge, jpeg} or an array of up to three values in that order; a source
// is a name or an object {name: null}.
[[nodiscard]] std::expected<Quality, std::string> read_quality(const json::Value& value);

struct CullOutputFrame {
    std::uint64_t index = 0;
    std::optional<std::string> name;
    bool metadata = false;
    std::optional<ColorLabel> label;
    std::uint8_t rating = 0;
    bool deliver = false;
    bool edit = false;
};
const json::Fields<CullOutputFrame>& json_record(json::Tag<CullOutputFrame>);

struct ClientSelection {
    std::string keyword;
    std::map<std::string, std::string> notes;  // by frame index in decimal digits
};
const json::Fields<ClientSelection>& json_record(json::Tag<ClientSelection>);

struct CullOutputRequest {
    std::vector<CullOutputFrame> frames;
    bool xmp = false;
    bool finder_tags = false;
    std::optional<std::string> selection_folder;
    std::optional<std::string> delivery_folder;
    std::optional<json::Value> quality_value;
    std::optional<std::string> edit_folder;
    bool edit_raw_only = false;
    std::optional<json::Value> record;
    std::optional<std::string> edit_notes;
    std::optional<std::string> edit_notes_name;
    std::optional<ClientSelection> client;
    bool remove_gps = true;
    bool edit_other_shot = false;

    // Filled by the command, not read from JSON.
    Quality quality;
    std::optional<std::string> raw_folder;
};
const json::Fields<CullOutputRequest>& json_record(json::Tag<CullOutputRequest>);

struct CullOutputReport {
    std::uint64_t xmp_written = 0;
    std::uint64_t xmp_merged = 0;
    std::uint64_t xmp_no_raw = 0;
    std::uint64_t tagged = 0;
    std::uint64_t delivered = 0;
    std::uint64_t delivered_from_raw = 0;
    std::vector<std::string> delivery_missing;
    std::uint64_t developed = 0;
    std::uint64_t raw_copied = 0;
    std::uint64_t selected = 0;
    std::vector<std::string> selection_missing;
    std::uint64_t edit_copied = 0;
    std::vector<std::string> edit_jpeg_only;
    std::vector<std::string> edit_left_out;
    std::vector<std::string> edit_other_file;
    std::vector<std::string> edit_other_shot;
    std::uint64_t edit_from_raw_folder = 0;
    std::uint64_t client_xmp = 0;
    std::uint64_t skipped_existing = 0;
    std::vector<std::string> renamed;
    std::vector<std::string> jpeg_from_raw;
    std::vector<std::string> not_in_shoot;
    std::vector<std::string> failed;
    bool stopped = false;
    bool disk_full = false;
    bool notes_written = false;
};
const json::Fields<CullOutputReport>& json_record(json::Tag<CullOutputReport>);

struct CullOutputProgress {
    std::vector<std::string> steps;
    std::string step;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};
const json::Fields<CullOutputProgress>& json_record(json::Tag<CullOutputProgress>);

struct EditCheck {
    std::uint64_t raw = 0;
    std::vector<std::string> no_raw;
    std::vector<std::string> other_shot;
    std::uint64_t existing = 0;
};
const json::Fields<EditCheck>& json_record(json::Tag<EditCheck>);

using ProgressSink = std::function<void(const CullOutputProgress&)>;

// Whether the notes file name may be written ("edit-notes-name" otherwise).
[[nodiscard]] bool notes_name_ok(std::string_view name);

// The run. Errors before any file is written: "edit-notes-name", a refused folder,
// "output-folder-is-shoot", "output-folders-same", "raw-folder-missing".
[[nodiscard]] std::expected<CullOutputReport, OutputError> write_output(
    std::span<const CullFrame> frames, const std::filesystem::path& shoot, const CullOutputRequest& request,
    const std::atomic<bool>& stop, std::size_t workers, const ProgressSink& progress);

// None: no such name in the folder (or the source has none); true: same byte size.
[[nodiscard]] std::optional<bool> already_there(const std::filesystem::path& source,
                                                const std::filesystem::path& folder);

[[nodiscard]] std::expected<EditCheck, std::string> check_edit(std::span<const CullFrame> frames,
                                                               std::span<const std::uint64_t> indices,
                                                               const std::optional<std::string>& raw_folder,
                                                               const std::optional<std::string>& edit_folder);

// The copy threads: 2 above 8 GiB of memory, else 1.
[[nodiscard]] std::size_t copy_threads(std::optional<std::uint64_t> memory_bytes);

}  // namespace folio_harbor::culling_session::output
