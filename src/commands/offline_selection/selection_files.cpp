/*
 * Turns chosen frames of the open culling session into one or more HTML selection files, and
 * estimates their size beforehand. A request is checked, its frame indexes become copies of
 * session frames, and the shoot folder is held so that pictures are read through it. The export
 * encodes on several threads, splits the result into sections, gives each a free code, writes
 * every page to a temporary file, registers the sections in the delivery store and then lets the
 * pages take their names. That order matters: codes go into the pages, and registration comes
 * before any final name appears. A later failure undoes the earlier steps.
 */
#include "commands/offline_selection/selection_files.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_frame.hpp"
#include "commands/jobs.hpp"
#include "commands/offline_selection/replies.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "export_engine/output_target.hpp"
#include "gallery/web_copy.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/rfc3339.hpp"
#include "platform/test_points.hpp"
#include "storage/selection_replies.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::commands::offline_selection {

namespace fs = std::filesystem;
namespace sp = export_engine::selection_package;
namespace dp = storage::delivery_packages;
namespace sr = storage::selection_replies;
namespace guard = path_guard;
using export_engine::ExportError;
using export_engine::ExportProgress;

const json::Fields<SelectionRequest>& json_record(json::Tag<SelectionRequest>) {
    using R = SelectionRequest;
    // The recommended list falls back to its default when absent, and either watermark may be left
    // out.
    static const json::Fields<R> fields{
        "SelectionRequest",
        json::field("frames", &R::frames),
        json::field_with_default("recommended", &R::recommended),
        json::field("options", &R::options),
        json::optional_field("watermark", &R::watermark),
        json::optional_field("logoWatermark", &R::logo_watermark),
    };
    return fields;
}

// Frames keep the order of the request, and an index given twice yields two entries.
// chosen.recommended runs parallel to chosen.frames, one flag for each.
std::expected<ChosenFrames, std::string> session_frames(const SelectionRequest& request,
                                                        culling_session::CullWindowState& state) {
    // The size limits come first, so a request that cannot succeed does not cost a copy of the
    // session's frames.
    if (request.frames.empty()) return std::unexpected(std::string("selection.no_frames: choose at least one frame"));
    if (request.frames.size() > sp::kMaxFrames)
        return std::unexpected(fmt::format("selection.too_many: at most {} frames", sp::kMaxFrames));
    struct Copy {
        std::vector<CullFrame> frames;
        std::string folder;
        std::optional<platform::fs::FolderIdentity> folder_identity;
    };
    // Frames, folder and identity are copied in one with_session call, so they belong to the same
    // session even if another is opened right after.
    auto copy = state.with_session([](const std::optional<culling_session::Session>& s) -> std::optional<Copy> {
        if (!s) return std::nullopt;
        return Copy{s->frames, s->folder, s->folder_identity};
    });
    if (!copy) return std::unexpected(std::string("selection.no_session: no culling session is open"));
    const std::set<std::uint64_t> recommended(request.recommended.begin(), request.recommended.end());
    ChosenFrames chosen;
    chosen.frames.reserve(request.frames.size());
    for (const std::uint64_t index : request.frames) {
        // Indexes are unsigned, so the upper bound is the whole check: a session of 200 frames
        // takes 0 to 199. One bad index refuses the request.
        if (index >= copy->frames.size()) return std::unexpected(std::string("selection.bad_request: no such frame"));
        chosen.frames.push_back(copy->frames[index]);
        // An index that is recommended but not among the chosen frames has no effect.
        chosen.recommended.push_back(recommended.contains(index));
    }
    chosen.folder = std::move(copy->folder);
    chosen.folder_identity = copy->folder_identity;
    return chosen;
}

// Rewrites chosen.frames to read through the held folder. The caller must keep the returned
// HeldFolder until the last picture has been read, and must call this before taking a CanvasSource
// from the frames. The folder identity noted by the session goes into the check, so the path alone
// does not decide.
std::expected<platform::fs::HeldFolder, std::string> hold_frames(ChosenFrames& chosen) {
    auto held = culling_session::hold_shoot(chosen.folder, chosen.folder_identity);
    if (!held) return std::unexpected("selection.folder: " + held.error());
    chosen.frames = culling_engine::through_folder(chosen.frames, chosen.folder, *held);
    return std::move(*held);
}

// Has three outcomes: a picture, a FrameSkip that leaves out this frame while the export goes on,
// and an error that ends the export. The skip travels as a success value, so a caller has to look
// at the variant and not just at the expected.
std::expected<sp::FrameCanvas, ExportError> frame_canvas(const CullFrame& frame, std::uint32_t long_edge,
                                                         const Marks& marks) {
    auto canvas = gallery::web_copy::photo_canvas(frame, long_edge);
    // A picture that cannot be decoded leaves the frame out; it does not end the export.
    if (!canvas) return sp::FrameCanvas(sp::FrameSkip{sp::SkipReason::Unreadable, std::nullopt});
    if (const auto* skip = std::get_if<gallery::web_copy::Skip>(&*canvas)) {
        switch (skip->reason) {
            case gallery::SkipReason::smallPreview:
                // The small preview is the one reason that carries a size; it reaches the reply as
                // longEdge.
                return sp::FrameCanvas(sp::FrameSkip{sp::SkipReason::SmallPreview, skip->long_edge});
            case gallery::SkipReason::noPreview:
                return sp::FrameCanvas(sp::FrameSkip{sp::SkipReason::NoPreview, std::nullopt});
            // Leaves the switch for the return below, which also serves a reason outside the three
            // cases.
            case gallery::SkipReason::unreadable: break;
        }
        return sp::FrameCanvas(sp::FrameSkip{sp::SkipReason::Unreadable, std::nullopt});
    }
    auto& picture = std::get<rasterizer::RasterizedSpread>(*canvas);
    gallery::web_copy::Marks stamps{marks.logo, marks.text};
    // A logo whose path is blank counts as no logo. The reset is done on the local copy, as marks
    // is shared by the encoder threads.
    if (stamps.logo && text::trim_white_space(stamps.logo->image_path).empty()) stamps.logo.reset();
    // A mark that cannot be drawn is an error and not a skip, so a picture does not go out without
    // the watermark that was asked for.
    if (auto marked = gallery::web_copy::apply_marks(picture, stamps); !marked)
        return std::unexpected(ExportError::invalid_scope(marked.error()));
    return sp::FrameCanvas(std::move(picture));
}

// Gives each file a code that is neither in the store nor used by an earlier file of this export.
// It must run before the pages are assembled, because the code is part of the manifest they are
// made from.
std::expected<void, storage::StorageError> choose_codes(storage::Connection& store, std::vector<SelectionFile>& files) {
    // The files are not in the store yet, so the store alone could not reveal two files of one
    // export with the same code.
    std::set<std::string> chosen;
    for (SelectionFile& file : files) {
        // Reads file.code() anew at each call, so after a recode it tests the new code.
        auto taken = [&]() -> std::expected<bool, storage::StorageError> {
            if (chosen.contains(file.code())) return true;
            return dp::code_exists(store, file.code());
        };
        auto busy = taken();
        if (!busy) return std::unexpected(std::move(busy.error()));
        // The code the file came with plus 15 recodes makes 16 tries; the loop ends early at the
        // first free one.
        for (std::uint32_t attempt = 1; *busy && attempt <= 15; ++attempt) {
            if (auto recoded = file.recode(attempt); !recoded)
                return std::unexpected(storage::StorageError::invalid_database(recoded.error().message()));
            busy = taken();
            if (!busy) return std::unexpected(std::move(busy.error()));
        }
        if (*busy) return std::unexpected(storage::StorageError::invalid_database("no free package code"));
        chosen.insert(file.code());
    }
    return {};
}

// The package row that lets a later reply find its shoot by code. Frame names are the stems from
// names_of, the same form open_stems builds, so the name match in the reply commands can compare
// them.
dp::DeliveryPackage section_entry(const SelectionFile& file, std::string_view shoot_key) {
    const sp::SelectionManifest& m = file.manifest;
    dp::DeliveryPackage package;
    package.code = m.reply.code;
    package.kind = "selection";
    package.format_version = 1;
    package.package_id = m.package_id;
    package.shoot_key = std::string(shoot_key);
    package.title = m.title;
    package.created_at_iso = m.generated_at_iso;
    for (const sp::SelectionFrame& f : m.frames) package.items.push_back({f.n, f.name, std::nullopt, {}});
    return package;
}

// Records all files or none. Each file needs two rows, a package and its section, and every
// section carries the same set_id, which ties the files of one export together.
std::expected<void, storage::StorageError> record_sections(storage::Connection& store,
                                                           std::span<const SelectionFile> files,
                                                           std::string_view shoot_key, std::string_view set_id) {
    std::vector<std::string> recorded;
    // Drops what was recorded so far and returns the error that caused it; a failure of the
    // cleanup itself is not reported.
    auto undo = [&](storage::StorageError error) -> std::expected<void, storage::StorageError> {
        (void)sr::forget_codes(store, recorded);
        return std::unexpected(std::move(error));
    };
    for (const SelectionFile& file : files) {
        if (auto inserted = dp::insert_delivery_package(store, section_entry(file, shoot_key)); !inserted)
            return undo(std::move(inserted.error()));
        // Noted between the two inserts, so a failing section row also takes back its own package.
        // If the section of the third file fails, three codes are forgotten; if its package fails,
        // two are.
        recorded.push_back(file.code());
        const sp::SectionInfo& s = file.manifest.section;
        const sr::SelectionSection row{file.code(), std::string(set_id), s.index, s.count, s.first,
                                       s.last,      file.manifest.limit};
        if (auto inserted = sr::insert_section(store, row); !inserted) return undo(std::move(inserted.error()));
    }
    return {};
}

// Between 2 and 6 threads: 1 core gives 2, 4 give 4 and 16 give 6. hardware_concurrency returns 0
// when the count is unknown, and 4 is used then.
unsigned encoder_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    if (hardware == 0) return 4;
    return std::clamp(hardware, 2U, 6U);
}

namespace {

void fail(Invoke& invoke, std::string text) { reply_error(invoke, CommandError(std::move(text))); }

// The checks both commands run before any photo is read: the logo paths and the options.
// A checked logo path becomes its guard's descriptor path, held while the export runs.
struct CheckedRequest {
    std::optional<guard::GuardedPath> watermark_logo;
    std::optional<guard::GuardedPath> studio_logo;
};

// Changes the request in place: logo paths become descriptor paths, which depend on the guards in
// the result. The caller must therefore keep the result until the last picture is made.
std::expected<CheckedRequest, CommandError> check_request(SelectionRequest& request) {
    CheckedRequest held;
    auto logo = check_export_reads(std::nullopt, std::nullopt, request.logo_watermark);
    if (!logo) return std::unexpected(CommandError(logo.error()));
    held.watermark_logo = std::move(*logo);
    if (request.options.studio_logo_path) {
        auto studio = guard::ensure_allowed_read_path(*request.options.studio_logo_path, guard::extensions::kPicture);
        if (!studio) return std::unexpected(CommandError(studio.error()));
        // Taken from the guard before the guard is moved into held, and set before validate, which
        // thus sees the path that will really be read.
        request.options.studio_logo_path = studio->descriptor_path();
        held.studio_logo = std::move(*studio);
    }
    // Comes last, so a refused logo path is reported ahead of a bad option.
    if (auto valid = request.options.validate(); !valid) return std::unexpected(CommandError(valid.error()));
    return held;
}

// The request; a reader error of its options names them, so the form can point at them.
std::expected<SelectionRequest, ArgError> read_request(const Args& args, std::string_view command) {
    // The options are read a second time just when the whole request has failed. If they read well
    // on their own, or are absent, the fault lies elsewhere and the first error is returned.
    auto request = args.required<SelectionRequest>("request");
    if (request) return request;
    const json::Value* raw = args.member("request");
    const json::Value* options = raw != nullptr && raw->is_object() ? raw->find("options") : nullptr;
    if (options != nullptr) {
        auto read = json::read_from_value<sp::SelectionFileOptions>(*options);
        if (!read) return std::unexpected(invalid_args("request", command, "options: " + read.error().message()));
    }
    return request;
}

// The source holds references and no copies, so frames and marks must outlive it. Encoder threads
// may call it side by side; frame_canvas changes nothing they share.
sp::CanvasSource source_of(const std::vector<CullFrame>& frames, const Marks& marks) {
    return [&frames, &marks](std::size_t index, std::uint32_t long_edge) {
        return frame_canvas(frames[index], long_edge, marks);
    };
}

std::vector<std::string> names_of(const std::vector<CullFrame>& frames) {
    std::vector<std::string> names;
    names.reserve(frames.size());
    // Each frame by its key: two stems that show alike stay two frames in the file and its reply.
    for (const CullFrame& f : frames) names.push_back(culling_session::frame_stem(f));
    return names;
}

// The words the reply carries as a skip's reason; a value outside the enum reads as unreadable.
std::string_view reason_word(sp::SkipReason reason) {
    switch (reason) {
        case sp::SkipReason::SmallPreview: return "smallPreview";
        case sp::SkipReason::NoPreview: return "noPreview";
        case sp::SkipReason::Unreadable: return "unreadable";
    }
    return "unreadable";
}

// Makes the pictures of a few sample frames with the real options and scales their average up to
// the whole choice. It runs the same request checks as the export, so a bad path or option shows
// here already, but it takes no job and writes nothing.
void wrap_cull_selection_estimate(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<culling_session::CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, request, read_request(args, "cull_selection_estimate"));
    auto held = check_request(request);
    if (!held) return reply_error(invoke, std::move(held.error()));
    auto chosen = session_frames(request, state);
    if (!chosen) return fail(invoke, std::move(chosen.error()));
    // Kept in a named local to the end of the function, because the samples below are read through
    // it.
    const auto shoot = hold_frames(*chosen);
    if (!shoot) return fail(invoke, shoot.error());
    const Marks marks{request.logo_watermark, request.watermark};
    const sp::CanvasSource source = source_of(chosen->frames, marks);
    const std::size_t n = chosen->frames.size();
    // Spreads the samples over the choice: 100 frames give a step of 12 and the indexes 0, 12, up
    // to 84. Below 16 frames the step is 1. The count limit in the loop is needed too, since index
    // 96 would be a ninth sample.
    const std::size_t step = std::max<std::size_t>(1, n / 8);
    std::uint64_t sum = 0;
    std::uint64_t made = 0;
    for (std::size_t i = 0, taken = 0; i < n && taken < 8; i += step, ++taken) {
        auto picture = sp::frame_picture(source, i, request.options);
        // A frame that fails or is skipped does not enter the average, yet it still counts in n,
        // so the total assumes the average size for it.
        if (!picture) continue;
        if (const auto* p = std::get_if<sp::FramePicture>(&*picture)) {
            // The size of the encoded data URL plus a fixed allowance for the frame's share of the
            // page.
            sum += p->data_url.size() + sp::kFrameBytes;
            ++made;
        }
    }
    // When no sample could be made the size is 0, which avoids the division; the total then
    // consists of page overhead alone.
    const std::uint64_t per_frame = made == 0 ? 0 : sum / made;
    const std::vector<std::uint64_t> sizes(n, per_frame);
    // Every frame is given the average size, so the real export may split at other places. At
    // least one section is counted, as its page is written in any case.
    const auto sections = std::max<std::size_t>(1, sp::split_sections(sizes, sp::kDefaultSectionBytes).size());
    json::Object reply{{"frames", static_cast<std::uint64_t>(n)},
                       {"bytesPerFrame", per_frame},
                       {"totalBytes", n * per_frame + sections * sp::kPageBytes},
                       {"sections", static_cast<std::uint64_t>(sections)},
                       {"onlineSuggested", n > 1000}};
    // With 1000 frames onlineSuggested is still false; it turns true at 1001.
    invoke.reply.ok(json::Value(std::move(reply)));
}

// What the reply says of one page. The bytes are those handed to the writer, not a size read back
// from disk.
struct Written {
    std::string path;
    std::uint64_t bytes = 0;
};

// The export after its checks; it replies through its result, so that the job is released
// before the caller sees the reply.
std::expected<json::Value, CommandError> export_files(SelectionRequest& request, const std::string& path,
                                                      ChosenFrames& chosen_frames, JobRegistry& jobs,
                                                      const Channel& progress) {
    ChosenFrames* chosen = &chosen_frames;
    // One export at a time: a second start is refused, so it never clears the other's cancel.
    const std::optional<Job> job = jobs.start_alone(JobKind::SelectionExport);
    if (!job) return std::unexpected(CommandError("selection.busy: a selection file is already being written"));
    // Declared before the relay that refers to it, so it is still alive when the relay is
    // destroyed. The encoders and the checks between the steps all look at this one flag.
    std::atomic<bool> cancel{false};
    const JobFlagRelay relay(*job, cancel);

    // The steady clock, so a change of the system time during the export does not distort
    // elapsedMs.
    const auto started = std::chrono::steady_clock::now();
    // Stored with each section as its shoot key; cull_store_selection_reply compares it with the
    // key of the open session when a reply comes in.
    const std::string key = culling_session::session_key(chosen->folder);
    // The last part of the folder path: "/photos/spring" gives "spring".
    const std::string shoot_name = fs::path(chosen->folder).filename().string();
    // Every picture is read through the shoot folder as it is now, held to the last frame.
    const auto shoot = hold_frames(*chosen);
    if (!shoot) return std::unexpected(CommandError(shoot.error()));
    const bool watermarked = request.watermark.has_value() || request.logo_watermark.has_value();
    const Marks marks{request.logo_watermark, request.watermark};
    const std::vector<std::string> names = names_of(chosen->frames);
    // A test may hold the export at its first progress message; the other encoders wait at
    // theirs meanwhile.
    std::mutex first_lock;
    bool first_sent = false;
    auto encoded = sp::encode_frames(names, chosen->recommended, request.options, source_of(chosen->frames, marks),
                                     encoder_threads(), &cancel, [&](const ExportProgress& record) {
                                         progress.send(json::to_value(record));
                                         // Outside a test the callback ends here, so the encoder
                                         // threads do not queue on the lock.
                                         if (!platform::test_points::armed()) return;
                                         const std::lock_guard lock(first_lock);
                                         if (!std::exchange(first_sent, true))
                                             platform::test_points::reach("selection-export-progress");
                                     });
    if (!encoded) return std::unexpected(CommandError(encoded.error()));

    // Taken once and shared by the base id and all files, so the sections of one export carry the
    // same time.
    const std::string generated_at = platform::format_rfc3339_utc(std::chrono::system_clock::now());
    const std::string base = sp::base_id(key, generated_at);
    // Read before the frames are moved away in the next step. encoded->skipped is not moved and is
    // used again for the reply.
    const std::size_t frame_count = encoded->frames.size();
    auto files = sp::build_files(std::move(encoded->frames), request.options, shoot_name, base, generated_at,
                                 /*keep_html=*/false);
    if (!files) return std::unexpected(CommandError(files.error()));

    // targets and paths run parallel to files. The guards in targets are what gets written
    // through; the plain paths serve the reply and the removal after a failed commit.
    std::vector<guard::GuardedPath> targets;
    std::vector<fs::path> paths;
    const auto count = static_cast<std::uint32_t>(files->size());
    for (const SelectionFile& file : *files) {
        const fs::path section = sp::section_path(path, file.manifest.section.index, count);
        // Section paths are derived from the path the command checked, so each is checked itself,
        // and all of them before the first page is written.
        auto checked = guard::ensure_allowed_path(section.string(), guard::extensions::kHtml);
        if (!checked) return std::unexpected(CommandError(checked.error()));
        targets.push_back(std::move(*checked));
        paths.push_back(section);
    }
    // Opened after the encoding, so the store is not kept open during the longest step.
    auto store = open_store(store_path());
    if (!store) return std::unexpected(CommandError(std::move(store.error())));
    if (auto coded = choose_codes(*store, *files); !coded)
        return std::unexpected(CommandError("storage_error: " + coded.error().message()));
    if (cancel.load()) return std::unexpected(CommandError(ExportError::cancelled()));

    // Every page into a hidden temporary file beside its name; none replaces a file yet.
    std::vector<platform::fs::AtomicFileWriter> writers;
    // Filled in step with writers: entry i of both belongs to file i.
    std::vector<Written> written;
    for (std::size_t i = 0; i < files->size(); ++i) {
        // The first page needs no check here, as the flag was looked at just before the loop.
        if (i > 0 && cancel.load()) return std::unexpected(CommandError(ExportError::cancelled()));
        auto writer = export_engine::create_output_file(output_of(targets[i]), {.mode = 0666});
        if (!writer) return std::unexpected(CommandError(writer.error()));
        std::uint64_t bytes = 0;
        // The piece callback returns nothing and so cannot stop the assembly. The first write
        // error is kept here, later pieces are ignored, and the error is reported once the
        // assembly has returned.
        std::optional<platform::fs::FsError> failed;
        auto assembled = sp::assemble_html_into((*files)[i].manifest, [&](std::string_view piece) {
            if (failed || piece.empty()) return;
            if (auto wrote = writer->write(piece); !wrote) {
                failed = wrote.error();
                return;
            }
            bytes += piece.size();
        });
        if (!assembled) return std::unexpected(CommandError(assembled.error()));
        if (failed) return std::unexpected(CommandError(ExportError::io(*failed)));
        writers.push_back(std::move(*writer));
        written.push_back({paths[i].string(), bytes});
        // The pictures of a written page are not needed again.
        for (sp::SelectionFrame& f : (*files)[i].manifest.frames) f.picture = {};
    }
    // The last point where a cancel takes effect. From here the sections are recorded and the
    // pages named to the end, so a late cancel does not leave half a set.
    if (cancel.load()) return std::unexpected(CommandError(ExportError::cancelled()));
    // Recorded before any page takes its name, so a page that can be opened and answered already
    // has its code in the store.
    if (auto recorded = record_sections(*store, *files, key, base); !recorded)
        return std::unexpected(CommandError("storage_error: " + recorded.error().message()));
    // Registered: the pages take their names.
    for (std::size_t i = 0; i < writers.size(); ++i) {
        if (auto done = writers[i].commit(); !done) {
            // Takes back the pages that already have their names. If the third of four commits
            // fails, the first two files are removed; the third and fourth did not get that far.
            for (std::size_t j = 0; j < i; ++j) {
                std::error_code ignored;
                fs::remove(paths[j], ignored);
            }
            std::vector<std::string> codes;
            // The codes of all files and not just the committed ones, since record_sections
            // registered the whole set beforehand.
            for (const SelectionFile& file : *files) codes.push_back(file.code());
            (void)storage::selection_replies::forget_codes(*store, codes);
            return std::unexpected(CommandError(ExportError::io(done.error())));
        }
    }

    json::Array out_files;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const sp::SelectionManifest& m = (*files)[i].manifest;
        out_files.emplace_back(json::Object{{"path", written[i].path},
                                            {"bytes", written[i].bytes},
                                            {"label", m.reply.label},
                                            {"section", m.section.index},
                                            {"sections", m.section.count},
                                            {"first", m.section.first},
                                            {"last", m.section.last}});
    }
    json::Array skipped;
    for (const sp::SkippedFrame& s : encoded->skipped) {
        json::Object why{{"reason", std::string(reason_word(s.skip.reason))}};
        // Set just where the skip carries a size, so the key is absent for the other reasons.
        if (s.skip.long_edge) why.insert_or_assign("longEdge", *s.skip.long_edge);
        skipped.emplace_back(json::Object{{"name", s.name}, {"why", std::move(why)}});
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // "frames" counts the frames that were encoded, not those chosen; the ones left out are listed
    // in "skipped".
    return json::Value(json::Object{{"files", std::move(out_files)},
                                    {"frames", static_cast<std::uint64_t>(frame_count)},
                                    {"skipped", std::move(skipped)},
                                    {"elapsedMs", static_cast<std::uint64_t>(elapsed.count())},
                                    {"watermarked", watermarked}});
}

void wrap_cull_export_selection_file(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<culling_session::CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, request, read_request(args, "cull_export_selection_file"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("onProgress"));
    // Refuses a bad target before any photo is read. export_files checks the path of each section
    // again, as splitting can change the name.
    auto target = guard::ensure_allowed_path(path, guard::extensions::kHtml);
    if (!target) return reply_error(invoke, target.error());
    // Must stay in scope until export_files returns, because the request now names the logos
    // through these guards.
    auto held = check_request(request);
    if (!held) return reply_error(invoke, std::move(held.error()));
    auto chosen = session_frames(request, state);
    if (!chosen) return fail(invoke, std::move(chosen.error()));

    auto result = export_files(request, path, *chosen, jobs, progress);
    if (!result) return reply_error(invoke, std::move(result.error()));
    invoke.reply.ok(std::move(*result));
}

// Asks the running export to stop and replies null at once, without waiting for it to end. The
// export itself replies with the cancelled error when it next looks at its flag.
void wrap_cull_cancel_selection_file(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    jobs.cancel(JobKind::SelectionExport);
    invoke.reply.ok(json::Value());
}

// The cancel answers inside the dispatch, so it gets through even while the export occupies a
// worker; the other two decode pictures and run on the pool.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cull_selection_estimate", CommandMode::Task, wrap_cull_selection_estimate},
    {"cull_export_selection_file", CommandMode::Task, wrap_cull_export_selection_file},
    {"cull_cancel_selection_file", CommandMode::AtOnce, wrap_cull_cancel_selection_file},
});

}  // namespace

std::span<const CommandRow> selection_file_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::offline_selection
