/*
 * Builds an album proof package as one HTML page, estimates its size and reads back a client's
 * reply. An export checks its target and reads, stops a running estimate, builds the asset index,
 * passes the preflight gate, renders, registers the package with a saved project and only then
 * writes the page, because registering may change the package's code. Estimates share one
 * process-wide slot for their stop flag, through which a newer estimate or an export ends the
 * older one. The guards from the read checks must live until the work is done, as the studio logo
 * is then named through its guard.
 */
#include "commands/proof_package_commands.hpp"

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/delivery_packages.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_frame.hpp"
#include "commands/export_job.hpp"
#include "commands/jobs.hpp"
#include "domain/album/album.hpp"
#include "export_engine/offline_viewer/fingerprints.hpp"
#include "export_engine/output_target.hpp"
#include "export_engine/proof_package/estimate.hpp"
#include "export_engine/proof_package/render.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/read.hpp"
#include "text/ascii_case.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands::proof_package {

namespace guard = path_guard;
namespace pp = export_engine::proof_package;
using export_engine::ExportError;
using export_engine::ExportProgress;
using preflight::assets::ExportAsset;

namespace {

// The mutex covers replacing the pointer, not reading the flag, which is atomic. The pointer is
// shared because an older estimate may still be polling its flag after a newer one has taken the
// slot.
struct EstimateSlot {
    std::mutex mutex;
    std::shared_ptr<std::atomic<bool>> flag;
};

// One slot serves the whole process. It is built on first use, and the language makes that first
// use safe when several threads arrive together.
EstimateSlot& estimating() {
    static EstimateSlot slot;
    return slot;
}

// Looks at the last path component only and returns the extension in lower case without its dot:
// "in/Reply.JSON" gives "json" and "a.tar.gz" gives "gz". A name with no dot, or whose only dot
// comes first, as in ".json", gives an empty string.
std::string extension_of(std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return text::to_ascii_lower(name.substr(dot + 1));
}

// The reads an export and an estimate check: the project, the photos, the watermark logo and
// the studio logo. The returned guards hold the checked logos while they are read.
struct CheckedReads {
    // Empty when the check returned no logo to hold.
    std::optional<guard::GuardedPath> watermark_logo;
    std::optional<guard::GuardedPath> studio_logo;
};

// Changes `options` as well as checking it, so it has to run before the options are used for
// rendering or estimating. The caller keeps the result in a local for the rest of the command,
// even though it never reads it, because dropping it would release the held logos.
std::expected<CheckedReads, CommandError> check_reads(const std::optional<std::string>& project_path,
                                                      const std::optional<std::vector<ExportAsset>>& assets,
                                                      pp::ProofPackageOptions& options) {
    CheckedReads held;
    auto logo = check_export_reads(project_path, assets, options.logo_watermark);
    if (!logo) return std::unexpected(CommandError(logo.error()));
    held.watermark_logo = std::move(*logo);
    if (options.studio_logo_path) {
        auto studio = guard::ensure_allowed_read_path(*options.studio_logo_path, guard::extensions::kPicture);
        if (!studio) return std::unexpected(CommandError(studio.error()));
        // From here on the option names the logo through the guard's descriptor instead of the
        // path the caller sent, so the later read reaches the file that was checked. The path is
        // taken before the guard is moved into `held`.
        options.studio_logo_path = studio->descriptor_path();
        held.studio_logo = std::move(*studio);
    }
    return held;
}

// The error-code overload does not throw on a file system error; a path that is absent or cannot
// be examined simply counts as no regular file.
bool names_regular_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Reduces the manifest to what the delivery register needs: the identifying fields, and for each
// spread its number, id and photo ids with their indexes. It reads the code as it stands at the
// call, so it must run again after a recode.
delivery_packages::AlbumProof register_view(const pp::ProofManifest& m) {
    delivery_packages::AlbumProof proof;
    proof.code = m.reply.code;
    proof.package_id = m.package_id;
    proof.album_id = m.album_id;
    proof.title = m.title;
    proof.generated_at_iso = m.generated_at_iso;
    for (const pp::ProofSpread& s : m.spreads) {
        delivery_packages::AlbumProofSpread spread;
        spread.number = static_cast<std::int64_t>(s.number);
        spread.id = s.id;
        for (const pp::ProofPhoto& p : s.photos) spread.photos.push_back({p.id, static_cast<std::int64_t>(p.index)});
        proof.spreads.push_back(std::move(spread));
    }
    return proof;
}

struct ExportReply {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint32_t spread_count = 0;
    bool watermarked = false;
    std::uint64_t elapsed_ms = 0;
    std::string reply_label;
    bool registered = false;
};

// The keys are the names the interface reads, so renaming a member of ExportReply leaves them as
// they are.
json::Value reply_value(const ExportReply& r) {
    return json::Value(json::Object{{"path", r.path},
                                    {"bytes", r.bytes},
                                    {"spreadCount", r.spread_count},
                                    {"watermarked", r.watermarked},
                                    {"elapsedMs", r.elapsed_ms},
                                    {"replyLabel", r.reply_label},
                                    {"registered", r.registered}});
}

// Writes the package's page into the checked file: streamed into a hidden temporary file
// beside it, which replaces the target only once the whole page is written.
std::expected<std::uint64_t, ExportError> write_package(const pp::ProofManifest& manifest,
                                                        const export_engine::OutputTarget& target) {
    auto writer = export_engine::create_output_file(target, {.mode = 0666});
    if (!writer) return std::unexpected(std::move(writer.error()));
    std::uint64_t bytes = 0;
    // Keeps the first write error. The callback returns nothing and so cannot stop the assembly;
    // once this is set, the remaining pieces are dropped instead of being written after a gap.
    std::optional<platform::fs::FsError> failed;
    auto assembled = pp::assemble_html_into(manifest, [&](std::string_view piece) {
        if (failed || piece.empty()) return;
        if (auto wrote = writer->write(piece); !wrote) {
            failed = wrote.error();
            return;
        }
        bytes += piece.size();
    });
    // An assembly error is reported ahead of a write error. Both returns come before the commit,
    // so a page that is cut short does not replace the target.
    if (!assembled) return std::unexpected(std::move(assembled.error()));
    if (failed) return std::unexpected(ExportError::io(*failed));
    if (auto done = writer->commit(); !done) return std::unexpected(ExportError::io(done.error()));
    return bytes;
}

}  // namespace

// Raising the old flag and installing the new one happen under one lock, so two callers cannot end
// up with the same flag. If estimate A holds flag a and B calls this, a turns true and B gets b,
// still false; A sees the stop through its own pointer, and B is not stopped by it.
std::shared_ptr<std::atomic<bool>> stop_estimate() {
    EstimateSlot& slot = estimating();
    const std::lock_guard lock(slot.mutex);
    if (slot.flag) slot.flag->store(true);
    slot.flag = std::make_shared<std::atomic<bool>>(false);
    return slot.flag;
}

// Text that does not parse, a top-level array and a `format` that is missing or not a string all
// give false. The comparison is exact, including case.
bool is_proof_reply(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return false;
    const json::Value* format = value->find("format");
    return format != nullptr && format->is_string() && *format->as_string() == "folioharbor.proof";
}

// Checks run from cheap to costly: the path, the size cap while reading, the encoding, and last
// the JSON content. Each failure has its own prefix before the colon, such as "proof_too_large",
// which tells the cases apart.
std::expected<std::string, std::string> read_proof_text(std::string_view path) {
    auto checked = guard::ensure_allowed_read_path(path, guard::extensions::kProofFile);
    if (!checked && checked.error().reason() == guard::Reason::NotAFile) {
        // A FIFO, a device or a folder in place of the reply file.
        return std::unexpected(std::string("proof_read_failed: not a regular file"));
    }
    // The guard's refusal is passed on in its own words if its value is a string; a refusal of
    // another shape becomes the plain code "path_not_allowed", since this function can return only
    // text.
    if (!checked) {
        const json::Value text = CommandError(checked.error()).value();
        return std::unexpected(text.is_string() ? *text.as_string() : std::string("path_not_allowed"));
    }
    // The size is not taken from the metadata: at most the cap and one byte are read.
    auto text =
        platform::fs::read_file(checked->descriptor_path(), platform::fs::ReadOptions{.cap = kMaxReplyFileBytes});
    // The cap is 5 << 20, or 5,242,880 bytes. Going over it is told apart from other read errors,
    // because it means the wrong kind of file and not a failed read.
    if (!text) {
        if (text.error().kind() == platform::fs::FsError::Kind::TooLarge) {
            return std::unexpected(std::string("proof_too_large: a client reply is never this big"));
        }
        return std::unexpected("proof_read_failed: " + text.error().message());
    }
    // The text goes back to the interface inside a JSON string, which has to be valid Unicode, so
    // bad bytes are refused here and not replaced.
    if (auto fault = text::first_utf8_fault(*text)) {
        return std::unexpected("proof_read_failed: stream did not contain valid UTF-8 (" +
                               text::utf8_fault_message(*fault) + ")");
    }
    // Only ".json" is put to this test, as that extension says nothing about the content. The
    // lower-casing in extension_of makes "REPLY.JSON" count too. The other accepted extension goes
    // through without its format being looked at.
    if (extension_of(checked->text()) == "json" && !is_proof_reply(*text)) {
        return std::unexpected(std::string("proof_not_a_reply: this JSON file is not a client reply"));
    }
    return std::move(*text);
}

namespace {

// export_proof_package: `album`, `path`, `options`, `progress`, `projectPath`, `assets`;
// {path, bytes, spreadCount, watermarked, elapsedMs, replyLabel, registered}.
void wrap_export_proof_package(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<pp::ProofPackageOptions>("options"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));

    auto target = guard::ensure_allowed_path(path, guard::extensions::kHtml);
    if (!target) return reply_error(invoke, target.error());
    // `reads` is not used again, but it has to stay in scope: it holds the logos open until the
    // render below has read them.
    auto reads = check_reads(project_path, assets, options);
    if (!reads) return reply_error(invoke, std::move(reads.error()));

    // Lasts until the wrapper returns, by whichever path. It starts only after the path checks, so
    // a refused request neither marks an export as active nor stops a running estimate.
    const ExportActivityGuard activity(flags);
    (void)stop_estimate();
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    // Runs before the job is created and anything is rendered, so an album that fails the gate
    // costs no render and leaves no register entry.
    if (auto gate = ensure_analysed_preflight(album, index, project_path); !gate) {
        return reply_error(invoke, CommandError(gate.error()));
    }
    // This export's own flag: a cancel sent before it started does not reach it.
    const ExportJob job(jobs, JobKind::Export);

    // Computed once from the album and captured by reference below, so every register entry built
    // for this export carries the same fingerprints.
    const auto fingerprints = export_engine::offline_viewer::album_fingerprints(album);
    const pp::ProofProgress sink = [&progress](const ExportProgress& record) { progress.send(json::to_value(record)); };
    // The page is not kept here because write_package assembles it from the manifest later, when
    // the code is final.
    auto built = pp::render_proof_package(album, options, index, sink, job.flag.flag(), /*keep_html=*/false);
    if (!built) return reply_error(invoke, CommandError(built.error()));
    pp::ProofPackage& package = *built;

    bool registered = false;
    // Registration needs a project file that exists on disk. An album without a project path, or
    // with one that names no regular file, is still exported, with its first code and `registered`
    // false.
    if (project_path && names_regular_file(*project_path)) {
        // The three callbacks share `package` by reference: one gives the current code, one
        // recodes for a given attempt, and one builds the entry. The entry is built at the call,
        // so after a recode it holds the new code.
        delivery_packages::Registrable registrable{
            [&] { return package.manifest.reply.code; },
            [&](std::uint32_t attempt) -> std::expected<void, std::string> {
                if (auto recoded = package.recode(attempt); !recoded) return std::unexpected(recoded.error().message());
                return {};
            },
            [&] { return delivery_packages::album_entry(register_view(package.manifest), fingerprints); },
        };
        // Comes before the page is written, so the code in the page is the one in the register. A
        // failure here ends the export with the target untouched.
        if (auto done = delivery_packages::register_album_package(*project_path, registrable); !done) {
            return reply_error(invoke, CommandError(std::move(done.error())));
        }
        registered = true;
    }

    auto bytes = write_package(package.manifest, output_of(*target));
    if (!bytes) return reply_error(invoke, CommandError(bytes.error()));
    ExportReply out;
    out.path = path;
    out.bytes = *bytes;
    // Covers are left out of the count: a cover and ten inner spreads are reported as 10.
    for (const pp::ProofSpread& s : package.manifest.spreads) out.spread_count += s.cover ? 0 : 1;
    out.watermarked = package.watermarked;
    out.elapsed_ms = package.elapsed_ms;
    out.reply_label = package.manifest.reply.label;
    out.registered = registered;
    invoke.reply.ok(reply_value(out));
}

// estimate_proof_package: `album`, `options`, `projectPath`, `assets`; {webpBytes, jpegBytes}.
void wrap_estimate_proof_package(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, options, args.required<pp::ProofPackageOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    auto reads = check_reads(project_path, assets, options);
    if (!reads) return reply_error(invoke, std::move(reads.error()));
    // Called only after the arguments and reads have passed, so a refused request leaves an
    // estimate in progress alone. The local pointer keeps this flag alive even after a newer call
    // has replaced it in the slot.
    const auto stop = stop_estimate();
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    auto sizes = pp::estimate::estimate_proof_size(album, options, index, *stop);
    if (!sizes) return reply_error(invoke, CommandError(sizes.error()));
    invoke.reply.ok(json::Value(json::Object{{"webpBytes", sizes->webp_bytes}, {"jpegBytes", sizes->jpeg_bytes}}));
}

// share_proof_package: `path`, `anchor`; false, as this system has no share picker (the
// interface reveals the file instead).
void wrap_share_proof_package(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    const json::Value* anchor = args.member("anchor");
    // A missing anchor and a null one are both accepted. The anchor is checked for its shape only;
    // its numbers are not used afterwards.
    if (anchor != nullptr && !anchor->is_null()) {
        const bool object = anchor->is_object() && anchor->find("x") != nullptr && anchor->find("y") != nullptr &&
                            anchor->find("width") != nullptr && anchor->find("height") != nullptr;
        // The size must be exactly four, and one value that is not a number turns the result
        // false, so [1, 2, 3] and [1, 2, 3, "4"] both end at the general message below.
        bool array = anchor->is_array() && anchor->as_array()->size() == 4;
        if (array) {
            for (const json::Value& v : *anchor->as_array()) array = array && v.is_number();
        }
        // An object with all four keys gets an error that names the faulty one: {"x": 1, "y": 2,
        // "width": "a", "height": 3} is refused for `width`. An object lacking a key falls through
        // to the general message.
        if (object) {
            for (const char* key : {"x", "y", "width", "height"}) {
                if (!anchor->find(key)->is_number())
                    return reply_error(
                        invoke, CommandError(fmt::format("invalid args `anchor` for command `share_proof_package`: "
                                                         "`{}` must be a number",
                                                         key)));
            }
        }
        if (!object && !array) {
            return reply_error(
                invoke, CommandError(std::string("invalid args `anchor` for command `share_proof_package`: expected "
                                                 "null, {x, y, width, height} or an array of four numbers")));
        }
    }
    auto checked = guard::ensure_allowed_read_path(path, guard::extensions::kHtml);
    if (!checked) return reply_error(invoke, checked.error());
    // The descriptor is tested first, so the descriptor path is asked for only when a file was
    // opened. Whatever is not a regular file gets the same answer as a missing one.
    if (checked->file_fd() < 0 || !names_regular_file(checked->descriptor_path())) {
        return reply_error(invoke, CommandError(std::string("proof_share_failed: the package file does not exist")));
    }
    // There is no system share picker here: the interface shows the file in the file manager.
    invoke.reply.ok(json::Value(false));
}

// read_proof_file: `path`; the file's text.
void wrap_read_proof_file(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    auto text = read_proof_text(path);
    if (!text) return reply_error(invoke, CommandError(std::move(text.error())));
    invoke.reply.ok(json::Value(std::move(*text)));
}

// delivery_fingerprints: `album`; {<spread id or "cover">: fingerprint}.
void wrap_delivery_fingerprints(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    invoke.reply.ok(
        export_engine::offline_viewer::fingerprints_to_value(export_engine::offline_viewer::album_fingerprints(album)));
}

// The rows stand in order of command name. Exports, estimates and shares run as tasks; the other
// two are answered at once.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"delivery_fingerprints", CommandMode::AtOnce, wrap_delivery_fingerprints},
    {"estimate_proof_package", CommandMode::Task, wrap_estimate_proof_package},
    {"export_proof_package", CommandMode::Task, wrap_export_proof_package},
    {"read_proof_file", CommandMode::AtOnce, wrap_read_proof_file},
    {"share_proof_package", CommandMode::Task, wrap_share_proof_package},
});

}  // namespace

std::span<const CommandRow> proof_package_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::proof_package
