/*
 * Carries out the decisions of a culling session on disk: sidecars, Finder tags, JPEG selections,
 * deliveries and the folder for editing. write_output checks and opens the folders, sorts out
 * which requested frames belong to the shoot, then runs the wanted steps one after another, each
 * over its own list of frames with a pool of workers. A step function touches files without a lock
 * and returns an Outcome, which the worker applies to the shared report under a mutex. A stop or a
 * full disk ends the run between frames. check_edit foretells the editing step's result without
 * copying, and read_quality parses the delivery quality.
 */
#include "culling_session/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <thread>

#include "culling_engine/embedded.hpp"
#include "culling_engine/raw_folder.hpp"
#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/deliver.hpp"
#include "culling_session/files.hpp"
#include "culling_session/sidecar.hpp"
#include "image_engine/finder_tags.hpp"
#include "image_engine/xmp_metadata.hpp"
#include "image_io/develop.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/platform_paths.hpp"
#include "platform/test_points.hpp"
#include "preferences/application_store.hpp"
#include "preferences/preferences_store.hpp"

namespace folio_harbor::culling_session::output {

namespace fs = std::filesystem;
namespace xmp_metadata = image_engine::xmp_metadata;
using culling_engine::raw_folder::RawFolder;
using culling_engine::raw_folder::RawMatch;

// ---- records ----

const json::Fields<CullOutputFrame>& json_record(json::Tag<CullOutputFrame>) {
    using F = CullOutputFrame;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid; the language makes this first construction happen once even when threads race.
    // The other records below follow the same pattern.
    static const json::Fields<F> fields{
        "CullOutputFrame",
        json::field("index", &F::index),
        json::optional_field("name", &F::name),
        json::field_with_default("metadata", &F::metadata, false),
        json::optional_field("label", &F::label),
        json::field_with_default("rating", &F::rating, std::uint8_t{0}),
        json::field_with_default("deliver", &F::deliver, false),
        json::field_with_default("edit", &F::edit, false),
    };
    return fields;
}

const json::Fields<ClientSelection>& json_record(json::Tag<ClientSelection>) {
    using C = ClientSelection;
    // The keys of notes are frame indices written in decimal, because edit_step looks a note up
    // with std::to_string(f.index); the note for index 12 sits under the key 12.
    static const json::Fields<C> fields{
        "ClientSelection",
        json::field("keyword", &C::keyword),
        json::field_with_default("notes", &C::notes, std::map<std::string, std::string>{}),
    };
    return fields;
}

const json::Fields<CullOutputRequest>& json_record(json::Tag<CullOutputRequest>) {
    using R = CullOutputRequest;
    // The JSON quality lands in quality_value, while delivery_step reads request.quality. A caller
    // has to fill that one, for which read_quality does the parsing, before write_output runs.
    static const json::Fields<R> fields{
        "CullOutputRequest",
        json::field("frames", &R::frames),
        json::field("xmp", &R::xmp),
        json::field("finderTags", &R::finder_tags),
        json::optional_field("selectionFolder", &R::selection_folder),
        json::optional_field("deliveryFolder", &R::delivery_folder),
        json::optional_field("quality", &R::quality_value),
        json::optional_field("editFolder", &R::edit_folder),
        json::field_with_default("editRawOnly", &R::edit_raw_only, false),
        json::optional_field("record", &R::record),
        json::optional_field("editNotes", &R::edit_notes),
        json::optional_field("editNotesName", &R::edit_notes_name),
        json::optional_field("client", &R::client),
        json::field_with_default("removeGps", &R::remove_gps, true),
        json::field_with_default("editOtherShot", &R::edit_other_shot, false),
    };
    return fields;
}

const json::Fields<CullOutputReport>& json_record(json::Tag<CullOutputReport>) {
    using R = CullOutputReport;
    // Some of these are counters and others lists of frame labels: renamed, jpegFromRaw, the two
    // missing lists and several edit fields name the frames, so a reader can show which photos are
    // meant.
    static const json::Fields<R> fields{
        "CullOutputReport",
        json::field("xmpWritten", &R::xmp_written),
        json::field("xmpMerged", &R::xmp_merged),
        json::field("xmpNoRaw", &R::xmp_no_raw),
        json::field("tagged", &R::tagged),
        json::field("delivered", &R::delivered),
        json::field("deliveredFromRaw", &R::delivered_from_raw),
        json::field("deliveryMissing", &R::delivery_missing),
        json::field("developed", &R::developed),
        json::field("rawCopied", &R::raw_copied),
        json::field("selected", &R::selected),
        json::field("selectionMissing", &R::selection_missing),
        json::field("editCopied", &R::edit_copied),
        json::field("editJpegOnly", &R::edit_jpeg_only),
        json::field("editLeftOut", &R::edit_left_out),
        json::field("editOtherFile", &R::edit_other_file),
        json::field("editOtherShot", &R::edit_other_shot),
        json::field("editFromRawFolder", &R::edit_from_raw_folder),
        json::field("clientXmp", &R::client_xmp),
        json::field("skippedExisting", &R::skipped_existing),
        json::field("renamed", &R::renamed),
        json::field("jpegFromRaw", &R::jpeg_from_raw),
        json::field("notInShoot", &R::not_in_shoot),
        json::field("failed", &R::failed),
        json::field("stopped", &R::stopped),
        json::field("diskFull", &R::disk_full),
        json::field("notesWritten", &R::notes_written),
    };
    return fields;
}

const json::Fields<CullOutputProgress>& json_record(json::Tag<CullOutputProgress>) {
    using P = CullOutputProgress;
    static const json::Fields<P> fields{
        "CullOutputProgress",          json::field("steps", &P::steps), json::field("step", &P::step),
        json::field("done", &P::done), json::field("total", &P::total),
    };
    return fields;
}

const json::Fields<EditCheck>& json_record(json::Tag<EditCheck>) {
    using E = EditCheck;
    static const json::Fields<E> fields{
        "EditCheck",
        json::field("raw", &E::raw),
        json::field("noRaw", &E::no_raw),
        json::field("otherShot", &E::other_shot),
        json::field("existing", &E::existing),
    };
    return fields;
}

namespace {

// Accepts the source as a plain string or as an object with that one key and a null value, so
// "develop" and {"develop": null} both give Develop. Names are matched exactly, and another name
// is quoted in the error.
std::expected<QualitySource, std::string> read_source(const json::Value& value) {
    std::string_view name;
    if (const auto* text = value.as_string()) {
        name = *text;
    } else if (const auto* object = value.as_object();
               object && object->size() == 1 && object->begin()->value.is_null()) {
        name = object->begin()->key;
    } else {
        return std::unexpected(std::string("quality: invalid type for source, expected a source name"));
    }
    if (name == "embedded") return QualitySource::Embedded;
    if (name == "develop") return QualitySource::Develop;
    if (name == "raw") return QualitySource::Raw;
    return std::unexpected("quality: unknown variant `" + std::string(name) +
                           "`, expected one of `embedded`, `develop`, `raw`");
}

// Sets one part of the quality, chosen by its position in the order source, edge, jpeg; the keys
// array in read_quality must keep this same order.
std::expected<void, std::string> read_quality_part(Quality& quality, std::size_t which, const json::Value& value) {
    if (which == 0) {
        auto source = read_source(value);
        if (!source) return std::unexpected(std::move(source.error()));
        quality.source = *source;
    } else if (which == 1) {
        if (value.is_null()) {
            quality.edge.reset();
            return {};
        }
        auto edge = json::read_from_value<std::uint32_t>(value);
        if (!edge) return std::unexpected("quality: edge: " + edge.error().message());
        // An edge of 0 means the same as null: no edge is set.
        quality.edge = *edge == 0 ? std::nullopt : std::optional<std::uint32_t>(*edge);
    } else {
        auto jpeg = json::read_from_value<double>(value);
        if (!jpeg) return std::unexpected("quality: jpeg: " + jpeg.error().message());
        // An out-of-range number is pulled to the nearest end, so 1.7 becomes 1.0, and a value
        // that is not finite falls back to 0.9. The finite test has to come first, as clamp would
        // hand a NaN straight through.
        quality.jpeg = std::isfinite(*jpeg) ? std::clamp(*jpeg, 0.0, 1.0) : 0.9;
    }
    return {};
}

}  // namespace

// Takes an object by key or an array by position. Parts that are absent keep the defaults of
// Quality: ["raw", 2048] sets source and edge and leaves jpeg alone. Unknown keys of an object are
// ignored, while an array of more than three entries is an error. The first part that fails ends
// the reading.
std::expected<Quality, std::string> read_quality(const json::Value& value) {
    Quality quality;
    constexpr std::array<std::string_view, 3> keys{"source", "edge", "jpeg"};
    if (const auto* object = value.as_object()) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (const auto* part = object->find(std::string(keys[i]))) {
                if (auto read = read_quality_part(quality, i, *part); !read) return std::unexpected(read.error());
            }
        return quality;
    }
    if (const auto* array = value.as_array()) {
        if (array->size() > 3) return std::unexpected(std::string("quality: invalid length, expected struct Quality"));
        for (std::size_t i = 0; i < array->size(); ++i)
            if (auto read = read_quality_part(quality, i, (*array)[i]); !read) return std::unexpected(read.error());
        return quality;
    }
    return std::unexpected(std::string("quality: invalid type, expected struct Quality"));
}

// Tells whether the notes name can be one plain file name inside the folder for editing. A slash
// would lead out of that folder, a leading dot would hide the file, and the limit of 255 counts
// bytes, not characters.
bool notes_name_ok(std::string_view name) {
    if (!name.ends_with(".txt") || name.size() > 255 || name.starts_with(".")) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == ':' || c < 32 || c == 127) return false;
        // The control characters U+0080 to U+009F take two bytes in UTF-8, 0xC2 followed by 0x80
        // to 0x9F, so the test on a single byte above does not catch them.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9F)
            return false;
    }
    return true;
}

// Looks for an entry of the source's file name in the folder: nullopt when there is none, true
// when its length equals the source's, false when it differs or the source cannot be read. Only
// lengths are compared, so true does not prove equal contents.
std::optional<bool> already_there(const fs::path& source, const fs::path& folder) {
    if (!source.has_filename()) return std::nullopt;
    struct stat there {};
    // lstat looks at the entry itself, so a symbolic link of that name counts as present even if
    // its target is gone.
    if (::lstat((folder / source.filename()).c_str(), &there) != 0) return std::nullopt;
    struct stat own {};
    if (::stat(source.c_str(), &own) != 0) return false;
    return there.st_size == own.st_size;
}

std::size_t copy_threads(std::optional<std::uint64_t> memory_bytes) {
    // Exactly 8 GiB still gives one thread, as does an unknown amount of memory.
    return memory_bytes && *memory_bytes > 8ull * 1024 * 1024 * 1024 ? 2 : 1;
}

namespace {

enum class Step { Xmp, Finder, Selection, Delivery, Edit };

std::string_view step_name(Step step) {
    switch (step) {
        case Step::Xmp: return "xmp";
        case Step::Finder: return "finder";
        case Step::Selection: return "selection";
        case Step::Delivery: return "delivery";
        case Step::Edit: return "edit";
    }
    return "";
}

// Maps a step to the flag that requests it. Steps sharing a flag work on the same frames: metadata
// covers sidecars and tags, deliver covers selection and delivery.
bool takes_part(Step step, const CullOutputFrame& frame) {
    switch (step) {
        case Step::Xmp:
        case Step::Finder: return frame.metadata;
        case Step::Selection:
        case Step::Delivery: return frame.deliver;
        case Step::Edit: return frame.edit;
    }
    return false;
}

// What a frame's work gave, recorded under the report's lock.
struct Outcome {
    // The text goes without the frame's label, which write_output puts in front when it records
    // the failure.
    std::optional<std::string> failure;
    // Ends the whole run, not just this frame; the report gets its own flag for it instead of a
    // failure text.
    bool disk_full = false;
    // Called after the step function has returned, so its captures must be copies and not
    // references to that function's locals. It may be empty when there is nothing to count.
    std::function<void(CullOutputReport&)> record;
};

// Keeps a label single when the selection and the delivery step both report the same frame, as
// they do for renamed files.
void add_once(std::vector<std::string>& list, const std::string& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

// What the step functions share during a run. They take it by const reference from several threads
// at once, so everything in it must be set up before the first worker starts.
struct Run {
    std::span<const CullFrame> frames;
    const CullOutputRequest& request;
    // Indexed by the frame's index in the shoot, not by its position in a step's list.
    std::vector<deliver::JpegName> names;
    const RawFolder* raw_index = nullptr;
    const std::atomic<bool>* stop = nullptr;
    // The chosen folders held open, and their paths through the held descriptors.
    std::optional<deliver::Folder> selection_dir, delivery_dir, edit_dir;
    std::optional<fs::path> selection, delivery, edit;
};

// A sidecar that does not exist is no error: the result is then an empty string with missing set
// to true, which lets callers tell it from a file that is there but empty. Other read errors come
// back as text.
std::expected<std::string, std::string> read_sidecar(const fs::path& path, bool& missing) {
    auto read = platform::fs::read_file(path, {.cap = 16u << 20});
    missing = false;
    if (!read) {
        if (read.error().is_not_found()) {
            missing = true;
            return std::string();
        }
        return std::unexpected(read.error().message());
    }
    return std::move(*read);
}

// A file beside the photos (a sidecar, the notes file): a new one is 0666 less the umask, as
// other programs expect; one that is there keeps its permission bits. Temporaries a killed
// run left for this file go first.
std::expected<void, std::string> write_text(const fs::path& path, std::string_view text) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().native();
    platform::fs::UniqueFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held) return std::unexpected(platform::fs::FsError::system(errno).message());
    (void)platform::fs::remove_stale_temporaries_at(held.get(), name);
    struct stat status {};
    // The old permission bits are read before the new file takes the name, since afterwards they
    // could no longer be found there.
    const bool kept = ::fstatat(held.get(), name.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
    platform::fs::AtomicWriteOptions options;
    options.mode = 0666;
    auto writer = platform::fs::AtomicFileWriter::create_at(held.get(), name, options);
    if (!writer) return std::unexpected(writer.error().message());
    if (kept && ::fchmod(writer->native_handle(), status.st_mode & 07777) != 0) {
        // abandon may change errno, so the value is saved first.
        const int error = errno;
        writer->abandon();
        return std::unexpected(platform::fs::FsError::system(error).message());
    }
    if (auto written = writer->write(text); !written) return std::unexpected(written.error().message());
    if (auto committed = writer->commit(); !committed) return std::unexpected(committed.error().message());
    return {};
}

std::expected<void, std::string> tag(const fs::path& path, std::optional<ColorLabel> label) {
    auto set = image_engine::finder_tags::set_label_tag(path, label);
    if (!set) return std::unexpected(std::move(set.error()));
    return {};
}

Outcome fail(std::string text) { return Outcome{std::move(text), false, {}}; }

// A frame whose sidecar edit heard the stop: nothing written, nothing to report.
bool stopped(const std::string& error) { return error == sidecar::kStopped; }

// Writes rating and label into the sidecar next to the RAW. Without a RAW, or a sidecar path for
// it, the frame is only counted; a missing sidecar is created, and an existing one is edited
// through with_rating_label.
Outcome xmp_step(const Run& run, const CullOutputFrame& f, const CullFrame& s) {
    if (!s.raw) return Outcome{{}, false, [](CullOutputReport& r) { ++r.xmp_no_raw; }};
    const auto found = xmp_metadata::sidecar_path(*s.raw);
    if (!found) return Outcome{{}, false, [](CullOutputReport& r) { ++r.xmp_no_raw; }};
    const fs::path& path = *found;
    bool missing = false;
    auto text = read_sidecar(path, missing);
    if (!text) return fail(std::move(text.error()));
    if (missing) {
        if (auto written = write_text(path, sidecar::new_sidecar(f.rating, f.label)); !written)
            return fail(std::move(written.error()));
        return Outcome{{}, false, [](CullOutputReport& r) { ++r.xmp_written; }};
    }
    auto updated = sidecar::with_rating_label(*text, f.rating, f.label, run.stop);
    if (!updated && stopped(updated.error())) return Outcome{};
    if (!updated) return fail(std::move(updated.error()));
    // Text that comes back unchanged is not written, so the file stays untouched, yet the frame
    // still counts as merged.
    if (*updated != *text)
        if (auto written = write_text(path, *updated); !written) return fail(std::move(written.error()));
    return Outcome{{}, false, [](CullOutputReport& r) { ++r.xmp_merged; }};
}

// Tags the RAW first and then the JPEG, whichever the frame has. The first failure ends the frame,
// and a tag already set on the RAW stays.
Outcome finder_step(const CullOutputFrame& f, const CullFrame& s) {
    for (const auto& file : {s.raw, s.jpeg})
        if (file)
            if (auto set = tag(*file, f.label); !set) return fail(std::move(set.error()));
    return Outcome{{}, false, [](CullOutputReport& r) { ++r.tagged; }};
}

// The outcome of a JPEG copy for the selection or delivery step.
Outcome jpeg_outcome(const Run& run, const CullOutputFrame& f, const deliver::JpegName& name,
                     deliver::JpegOutcome result, bool selection, const std::string& label) {
    if (auto* written = std::get_if<deliver::Written>(&result)) {
        // The tag goes on the new copy only; an existing file takes the branch further down and
        // keeps its tags. If tagging fails, the JPEG stays in the folder but the frame is reported
        // as failed and not counted as delivered.
        if (run.request.finder_tags)
            if (auto set = tag(written->path, f.label); !set) return fail(std::move(set.error()));
        const deliver::JpegSource source = written->source;
        const bool renamed = name.renamed;
        // The copy capture also copies label, although it is a reference parameter here, so the
        // text is still valid when the worker runs this later.
        return Outcome{{}, false, [=](CullOutputReport& r) {
                           if (selection) {
                               ++r.selected;
                           } else {
                               ++r.delivered;
                               if (source == deliver::JpegSource::EmbeddedPreview) ++r.delivered_from_raw;
                               if (source == deliver::JpegSource::DevelopedRaw) ++r.developed;
                           }
                           if (renamed) add_once(r.renamed, label);
                           if (source != deliver::JpegSource::CameraJpeg) add_once(r.jpeg_from_raw, label);
                       }};
    }
    if (std::holds_alternative<deliver::Existing>(result))
        return Outcome{{}, false, [](CullOutputReport& r) { ++r.skipped_existing; }};
    if (std::holds_alternative<deliver::Missing>(result))
        return Outcome{{}, false, [=](CullOutputReport& r) {
                           (selection ? r.selection_missing : r.delivery_missing).push_back(label);
                       }};
    if (std::holds_alternative<deliver::DiskFull>(result)) return Outcome{{}, true, {}};
    return fail(std::get<deliver::Failed>(result).text);
}

Outcome copy_failure(const deliver::CopyOutcome& result) {
    if (std::holds_alternative<deliver::DiskFull>(result)) return Outcome{{}, true, {}};
    return fail(std::get<deliver::Failed>(result).text);
}

// Uses a fixed quality and edge where delivery_step passes the requested ones, and never asks for
// a developed RAW. The GPS choice is shared with the delivery.
Outcome selection_step(const Run& run, const CullOutputFrame& f, const CullFrame& s, const deliver::JpegName& name,
                       const std::string& label) {
    auto result = deliver::deliver_jpeg(s, name.name, *run.selection_dir, 0.85, 2048, !run.request.remove_gps, false);
    return jpeg_outcome(run, f, name, std::move(result), true, label);
}

// A RAW file and its sidecar are one unit in a folder: the sidecar goes beside a RAW copied
// now, and beside a RAW already there that is this RAW's own copy (of its length), which a
// run stopped between the two files leaves without one.
struct UnitCopy {
    deliver::CopyOutcome raw;
    // Also true when a RAW from an earlier run only now got its sidecar, so callers count that
    // frame as copied instead of skipped.
    bool completed = false;  // the RAW, or its missing sidecar, was copied now
    std::optional<deliver::CopyOutcome> sidecar_failure;
};

// Copies the RAW before its sidecar. If a run was cut off between the two, the next one finds the
// RAW as Existing with the same length, goes on to copy the sidecar and sets completed. A file of
// the same name but another length stops here, so no sidecar is put beside a foreign RAW.
UnitCopy copy_with_sidecar(const fs::path& raw, const deliver::Folder& folder) {
    UnitCopy unit{deliver::copy_new(raw, folder)};
    if (std::holds_alternative<deliver::Copied>(unit.raw)) {
        unit.completed = true;
        platform::test_points::reach("raw-copied");
    } else if (!std::holds_alternative<deliver::Existing>(unit.raw) ||
               already_there(raw, folder.path()) != std::optional<bool>(true)) {
        return unit;
    }
    const auto side = xmp_metadata::sidecar_path(raw);
    std::error_code error;
    // A RAW without a sidecar is an ordinary case. The error_code overload keeps a failed lookup
    // from throwing, and such a lookup counts as no sidecar.
    if (!side || !fs::is_regular_file(*side, error)) return unit;
    auto side_copy = deliver::copy_new(*side, folder);
    if (std::holds_alternative<deliver::Copied>(side_copy)) {
        unit.completed = true;
    } else if (!std::holds_alternative<deliver::Existing>(side_copy)) {
        // A sidecar that is already there is no failure and is left as it is; only a failed copy
        // or a full disk is handed on.
        unit.sidecar_failure = std::move(side_copy);
    }
    return unit;
}

Outcome delivery_step(const Run& run, const CullOutputFrame& f, const CullFrame& s, const deliver::JpegName& name,
                      const std::string& label) {
    const Quality& quality = run.request.quality;
    // A frame without a RAW falls through to the JPEG path even when RAW files were asked for, and
    // develop is then false.
    if (quality.source == QualitySource::Raw && s.raw) {
        const UnitCopy unit = copy_with_sidecar(*s.raw, *run.delivery_dir);
        if (std::holds_alternative<deliver::Failed>(unit.raw) || std::holds_alternative<deliver::DiskFull>(unit.raw))
            return copy_failure(unit.raw);
        // Reported as the frame's outcome even though the RAW itself may have been copied; the
        // next run can then complete the unit.
        if (unit.sidecar_failure) return copy_failure(*unit.sidecar_failure);
        if (!unit.completed) return Outcome{{}, false, [](CullOutputReport& r) { ++r.skipped_existing; }};
        if (run.request.finder_tags)
            if (auto set = tag(run.delivery_dir->entry(s.raw->filename().native()), f.label); !set)
                return fail(std::move(set.error()));
        return Outcome{{}, false, [](CullOutputReport& r) {
                           ++r.delivered;
                           ++r.raw_copied;
                       }};
    }
    auto result = deliver::deliver_jpeg(s, name.name, *run.delivery_dir, quality.jpeg, quality.edge,
                                        !run.request.remove_gps, quality.source == QualitySource::Develop);
    return jpeg_outcome(run, f, name, std::move(result), false, label);
}

// Picks the file to edit, copies it into the edit folder, and then adds the client's data and the
// tag to the copy. The frame's own RAW comes first, then a match from the RAW folder, then the
// JPEG. A frame must have at least one of raw and jpeg, because the JPEG is dereferenced without a
// test.
Outcome edit_step(const Run& run, const CullOutputFrame& f, const CullFrame& s, const std::string& label) {
    fs::path source;
    bool is_raw = false, from_raw_folder = false, other_shot = false;
    if (s.raw) {
        source = *s.raw;
        is_raw = true;
    } else {
        source = *s.jpeg;
        if (run.raw_index) {
            const RawMatch match = run.raw_index->look_up(*s.jpeg);
            // A match by stem alone may be a different shot, so it is taken only when the request
            // allows it, and other_shot then marks it for the report.
            if (match.kind == RawMatch::Kind::found ||
                (match.kind == RawMatch::Kind::by_stem && run.request.edit_other_shot)) {
                source = match.path;
                is_raw = true;
                from_raw_folder = true;
                other_shot = match.kind == RawMatch::Kind::by_stem;
            }
        }
        if (!is_raw && run.request.edit_raw_only)
            return Outcome{{}, false, [=](CullOutputReport& r) { r.edit_left_out.push_back(label); }};
    }
    // Must be asked before copying: afterwards a file of that name is there in any case, and a
    // fresh copy could not be told from an older file.
    const bool another_file = already_there(source, *run.edit) == std::optional<bool>(false);
    bool made_now = false;
    if (is_raw) {
        const UnitCopy unit = copy_with_sidecar(source, *run.edit_dir);
        if (std::holds_alternative<deliver::Failed>(unit.raw) || std::holds_alternative<deliver::DiskFull>(unit.raw))
            return copy_failure(unit.raw);
        if (unit.sidecar_failure) return copy_failure(*unit.sidecar_failure);
        made_now = unit.completed;
    } else {
        auto copied = deliver::copy_new(source, *run.edit_dir);
        if (std::holds_alternative<deliver::Failed>(copied) || std::holds_alternative<deliver::DiskFull>(copied))
            return copy_failure(copied);
        made_now = std::holds_alternative<deliver::Copied>(copied);
    }
    const fs::path copy = *run.edit / source.filename();
    bool client = false;
    // The client's data is written only beside this frame's own RAW. If another file already holds
    // the name, the sidecar next to it belongs to a different photo and must stay as it is.
    if (run.request.client && is_raw && !another_file) {
        // Names the sidecar of the copy, not of the source, so the shoot's own sidecar is left
        // alone here. This also runs for a RAW copied earlier, which lets a later run add or
        // change the keyword and note.
        const fs::path side = xmp_metadata::sidecar_path(copy).value_or(copy.string() + ".xmp");
        bool missing = false;
        auto text = read_sidecar(side, missing);
        if (!text) return fail(std::move(text.error()));
        const std::string before = missing ? sidecar::empty_sidecar() : *text;
        std::optional<std::string> note;
        if (auto found = run.request.client->notes.find(std::to_string(f.index));
            found != run.request.client->notes.end())
            note = found->second;
        auto updated = sidecar::with_client(before, run.request.client->keyword, note, run.stop);
        if (!updated && stopped(updated.error())) return Outcome{};
        if (!updated) return fail(std::move(updated.error()));
        // A missing sidecar is written in any case, an existing one only if its text changed.
        if (missing || *updated != *text)
            if (auto written = write_text(side, *updated); !written) return fail(std::move(written.error()));
        client = true;
    }
    // A file that was already in the folder keeps the tags it has, as it may have been marked
    // there since.
    if (made_now && run.request.finder_tags)
        if (auto set = tag(copy, f.label); !set) return fail(std::move(set.error()));
    return Outcome{{}, false, [=](CullOutputReport& r) {
                       if (made_now) {
                           ++r.edit_copied;
                       } else {
                           ++r.skipped_existing;
                       }
                       if (from_raw_folder) ++r.edit_from_raw_folder;
                       if (client) ++r.client_xmp;
                       // A name taken by another file means the RAW of the other shot was not
                       // copied, so the frame is listed under edit_other_file only.
                       if (other_shot && !another_file) r.edit_other_shot.push_back(label);
                       if (another_file) r.edit_other_file.push_back(label);
                       if (!is_raw) r.edit_jpeg_only.push_back(label);
                   }};
}

std::optional<fs::path> given(const std::optional<std::string>& folder) {
    if (!folder) return std::nullopt;
    return fs::path(*folder);
}

}  // namespace

// Runs the whole output. Problems with names or folders return an error before anything is
// written; from the first step on, failures of single frames are gathered in the report and the
// run carries on. progress is called from worker threads as well as from the calling thread.
std::expected<CullOutputReport, OutputError> write_output(std::span<const CullFrame> frames, const fs::path& shoot,
                                                          const CullOutputRequest& request,
                                                          const std::atomic<bool>& stop, std::size_t workers,
                                                          const ProgressSink& progress) {
    if (!notes_name_ok(request.edit_notes_name.value_or("notlar.txt")))
        return std::unexpected(OutputError(std::string("edit-notes-name")));
    // The shoot folder is held like the output folders: its sidecars, tags and sources are
    // reached through the folder opened here, never again through its path, so a folder put
    // in its place during the run is neither read nor written.
    auto shoot_dir = deliver::Folder::open(shoot);
    if (!shoot_dir) return std::unexpected(OutputError(std::move(shoot_dir.error())));
    // frames is pointed at this vector next, so it must outlive every use of the span, including
    // the one inside run.
    const std::vector<CullFrame> held_frames = culling_engine::through_folder(frames, shoot, *shoot_dir);
    frames = held_frames;
    Run run{frames,
            request,
            {},
            nullptr,
            &stop,
            {},
            {},
            {},
            given(request.selection_folder),
            given(request.delivery_folder),
            given(request.edit_folder)};
    std::vector<fs::path> outputs;
    // Treats the three folders alike through pointers into run: the path is replaced by the one
    // that leads through the open descriptor, and a folder not asked for stays empty.
    for (auto [folder, held] : {std::pair{&run.selection, &run.selection_dir},
                                std::pair{&run.delivery, &run.delivery_dir}, std::pair{&run.edit, &run.edit_dir}}) {
        if (!*folder) continue;
        if (auto checked = path_guard::ensure_allowed_directory((*folder)->string()); !checked)
            return std::unexpected(OutputError(checked.error()));
        // The folders are chosen in a dialog and must be there: nothing creates them.
        if (auto existing = path_guard::ensure_allowed_read_directory((*folder)->string()); !existing)
            return std::unexpected(OutputError(existing.error()));
        // Held from here on: the run works in the folder that was checked, whatever then
        // happens to its path.
        auto opened = deliver::Folder::open(**folder);
        if (!opened) return std::unexpected(OutputError(std::move(opened.error())));
        *held = std::move(*opened);
        *folder = (*held)->path();
        outputs.push_back(**folder);
    }
    // Comes after the loop because it needs every output folder at once. A clash ends the run
    // before a file is touched.
    if (auto clash = deliver::check_folders(shoot, outputs)) return std::unexpected(std::move(*clash));

    std::optional<RawFolder> raw_index;
    std::optional<deliver::Folder> raw_dir;
    if (run.edit && request.raw_folder) {
        // The scan is only worth doing if a frame to be edited has no RAW of its own. The index is
        // tested before use because this comes ahead of the sorting out of foreign frames.
        const bool needed = std::any_of(request.frames.begin(), request.frames.end(), [&](const CullOutputFrame& f) {
            return f.edit && f.index < frames.size() && !frames[f.index].raw;
        });
        if (needed) {
            if (auto clash = deliver::check_folders(*request.raw_folder, outputs)) {
                return std::unexpected(std::string("output-folder-is-shoot"));
            }
            // Held like the shoot folder: the RAW files found are copied from this folder.
            auto held = deliver::Folder::open(*request.raw_folder);
            if (!held) return std::unexpected(std::string("raw-folder-missing"));
            // raw_dir lives at function level because the scanned paths lead through its
            // descriptor, which must stay open until the copies are done.
            raw_dir = std::move(*held);
            auto scanned = RawFolder::scan(raw_dir->path());
            if (!scanned) return std::unexpected(std::string("raw-folder-missing"));
            raw_index = std::move(*scanned);
            // Points into raw_index, which must not be reassigned or destroyed while the steps
            // run.
            run.raw_index = &*raw_index;
        }
    }

    CullOutputReport report;
    std::vector<const CullOutputFrame*> belonging;
    // Separates frames of this shoot from stale ones. With a name given, both index and name must
    // fit, so a request made against an older order does not hit the wrong photo.
    for (const CullOutputFrame& f : request.frames) {
        bool belongs = f.index < frames.size();
        // The name is the frame's key as the opening gave it, not the file's raw bytes.
        if (belongs && f.name) belongs = *f.name == frame_name(frames[f.index]);
        if (belongs) {
            belonging.push_back(&f);
        } else {
            // Without a name the frame is shown counting from one: index 11 becomes #12.
            report.not_in_shoot.push_back(f.name ? *f.name : "#" + std::to_string(f.index + 1));
        }
    }

    std::vector<Step> steps;
    // A step is listed only if it is enabled and at least one frame takes part, so progress does
    // not announce steps with nothing to do. The order of the calls below is the order of the run.
    const auto wanted = [&](Step step, bool enabled) {
        if (enabled && std::any_of(belonging.begin(), belonging.end(),
                                   [&](const CullOutputFrame* f) { return takes_part(step, *f); }))
            steps.push_back(step);
    };
    // Sidecars are updated before the steps that copy them, so RAW copies made later in this run
    // take the new rating and label along.
    wanted(Step::Xmp, request.xmp);
    wanted(Step::Finder, request.finder_tags);
    wanted(Step::Selection, run.selection.has_value());
    wanted(Step::Delivery, run.delivery.has_value());
    wanted(Step::Edit, run.edit.has_value());
    std::vector<std::string> names;
    for (Step step : steps) names.emplace_back(step_name(step));
    // Built from the whole shoot and not from the chosen frames alone, so that the names can be
    // looked up by frame index.
    if (!steps.empty()) run.names = deliver::jpeg_names(frames);

    std::mutex report_mutex;
    // Stands beside the flag in the report so that workers can read it without taking the lock.
    std::atomic<bool> disk_full{false};
    for (Step step : steps) {
        std::vector<const CullOutputFrame*> list;
        for (const CullOutputFrame* f : belonging)
            if (takes_part(step, *f)) list.push_back(f);
        // The editing step runs on the calling thread alone, so its test for an existing file and
        // the copy that follows are not interleaved with another frame of this run. A worker count
        // of 0 is raised to 1.
        const std::size_t threads = step == Step::Edit ? 1 : std::max<std::size_t>(workers, 1);
        progress(CullOutputProgress{names, std::string(step_name(step)), 0, list.size()});
        std::atomic<std::size_t> next{0};
        std::uint64_t done = 0;
        const auto worker = [&] {
            for (;;) {
                // Looked at only between frames: a copy under way is finished or fails by itself
                // before the worker leaves.
                if (stop.load() || disk_full.load()) return;
                // Hands each list position to exactly one worker. The counter runs past the end,
                // once for each worker that finds no more work.
                const std::size_t p = next.fetch_add(1);
                if (p >= list.size()) return;
                const CullOutputFrame& f = *list[p];
                const CullFrame& s = frames[f.index];
                const std::string label = frame_name(s);
                Outcome outcome;
                switch (step) {
                    case Step::Xmp: outcome = xmp_step(run, f, s); break;
                    case Step::Finder: outcome = finder_step(f, s); break;
                    case Step::Selection: outcome = selection_step(run, f, s, run.names[f.index], label); break;
                    case Step::Delivery: outcome = delivery_step(run, f, s, run.names[f.index], label); break;
                    case Step::Edit: outcome = edit_step(run, f, s, label); break;
                }
                // Taken only after the file work, so slow copies run side by side. It guards the
                // report and done, and since progress is called under it too, its calls do not
                // overlap and done rises by one each time.
                std::lock_guard lock(report_mutex);
                if (outcome.failure) report.failed.push_back(label + ": " + *outcome.failure);
                if (outcome.disk_full) {
                    report.disk_full = true;
                    disk_full.store(true);
                }
                if (outcome.record) outcome.record(report);
                ++done;
                progress(CullOutputProgress{names, std::string(step_name(step)), done, list.size()});
            }
        };
        std::vector<std::jthread> pool;
        // Starts at 1 because the calling thread works as well: with four threads, three are
        // started here.
        for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(worker);
        worker();
        // Destroying the jthreads joins them. This has to happen before list, next and done go out
        // of scope, since the workers hold references to them, and before the report is read
        // without the lock.
        pool.clear();
        // Neither the remaining steps nor the notes file follow; the report returned holds what
        // was done until then.
        if (stop.load() || disk_full.load()) {
            report.stopped = true;
            return report;
        }
    }

    // The notes come last, once the editing step has finished for all its frames. Text made of
    // white space only leaves no file.
    if (run.edit && request.edit_notes) {
        const std::string& notes = *request.edit_notes;
        const bool blank = std::all_of(notes.begin(), notes.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        });
        if (!blank) {
            const std::string name = request.edit_notes_name.value_or("notlar.txt");
            // A failure here is added to the report, because the copies made before it are still
            // valid results.
            if (auto written = write_text(*run.edit / name, notes); !written) {
                report.failed.push_back(name + ": " + written.error());
            } else {
                report.notes_written = true;
            }
        }
    }
    return report;
}

// Counts beforehand what an editing run would find: frames with a RAW, frames without one, matches
// by stem only, and files already in the edit folder. It writes nothing, and indices beyond the
// shoot are dropped without notice.
std::expected<EditCheck, std::string> check_edit(std::span<const CullFrame> frames,
                                                 std::span<const std::uint64_t> indices,
                                                 const std::optional<std::string>& raw_folder,
                                                 const std::optional<std::string>& edit_folder) {
    std::vector<const CullFrame*> taken;
    for (std::uint64_t index : indices)
        if (index < frames.size()) taken.push_back(&frames[index]);
    std::optional<RawFolder> index;
    // The RAW folder is scanned only if a chosen frame lacks its own RAW; a missing folder is
    // therefore no error when all have one.
    if (raw_folder && std::any_of(taken.begin(), taken.end(), [](const CullFrame* f) { return !f->raw; })) {
        auto scanned = RawFolder::scan(*raw_folder);
        if (!scanned) return std::unexpected(std::string("raw-folder-missing"));
        index = std::move(*scanned);
    }
    EditCheck check;
    for (const CullFrame* frame : taken) {
        fs::path source;
        if (frame->raw) {
            ++check.raw;
            source = *frame->raw;
        } else {
            source = *frame->jpeg;
            const std::string name = last_name(*frame->jpeg);
            const RawMatch match = index ? index->look_up(*frame->jpeg) : RawMatch{};
            if (match.kind == RawMatch::Kind::found) {
                ++check.raw;
                source = match.path;
            } else {
                // A match by stem alone still counts as no RAW, so its name appears in both lists,
                // and source remains the JPEG.
                check.no_raw.push_back(name);
                if (match.kind == RawMatch::Kind::by_stem) check.other_shot.push_back(name);
            }
        }
        // Counts only a file of the same name and length; one of a different length is another
        // file and is not included.
        if (edit_folder && already_there(source, *edit_folder) == std::optional<bool>(true)) ++check.existing;
    }
    return check;
}

}  // namespace folio_harbor::culling_session::output
