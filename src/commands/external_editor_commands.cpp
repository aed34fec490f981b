/*
 * Describes desktop applications, opens a photo in an outside editor and makes a 16-bit TIFF copy
 * of a photo for editing. The copy command picks a folder beside the saved project, or asks for
 * one, grants reading there and then creates the copy. Making the copy runs in a fixed order: read
 * the source, scan it, confirm both saw the same file, reserve a new name, decode and write, seed
 * the thumbnail cache, scan the copy and carry the source's capture data over. A failure after the
 * name is reserved deletes the unfinished copy.
 */
#include "commands/external_editor_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <future>
#include <memory>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "color/output.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/editor_detection_commands.hpp"
#include "commands/photo_commands.hpp"
#include "i18n/i18n.hpp"
#include "image_engine/fast_fingerprint.hpp"
#include "image_engine/file_classification.hpp"
#include "image_engine/scanner.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "image_engine/xmp_metadata.hpp"
#include "image_io/image_file.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/probe.hpp"
#include "image_io/resample.hpp"
#include "image_io/rgba_image.hpp"
#include "image_io/tiff16_writer.hpp"
#include "json/record.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/desktop_apps/desktop_apps.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/file_system.hpp"
#include "platform/fs/read.hpp"
#include "platform/opener/opener.hpp"
#include "platform/platform_paths.hpp"
#include "platform/test_points.hpp"
#include "preferences/application_store.hpp"
#include "project_engine/active_read_roots.hpp"
#include "project_engine/project_lock.hpp"
#include "rasterizer/decode.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands::external_editor {

namespace {

namespace apps = platform::desktop_apps;
namespace integ = preferences::integrations;
using project_engine::read_roots::ActiveReadRoots;
using project_engine::read_roots::RootSource;

// Without the dot, as the path guard takes extensions; launchable_entry compares against
// ".desktop" because path::extension() includes it.
constexpr std::array<std::string_view, 1> kDesktopExtension = {"desktop"};

// Replies an error whose value is a bare string, where reply_error sends a CommandError. Callers
// pass message keys as well as finished sentences.
void reply_text(Invoke& invoke, std::string_view text) { invoke.reply.err(json::Value(std::string(text))); }

// The search goes on behind the inserted value, so a value that itself contains the placeholder is
// not expanded again: "{name}" replaced by "x{name}" stops at "x{name}". The placeholder must not
// be empty, as an empty one matches at every position.
std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// A regular file ending ".desktop" whose [Desktop Entry] launches an application.
std::optional<apps::DesktopEntry> launchable_entry(const std::filesystem::path& path) {
    if (path.extension() != ".desktop" || path.stem().empty()) return std::nullopt;
    struct stat status {};
    // stat follows links, so a linked desktop file is judged by its target; folders, pipes and
    // dangling links give no entry.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    auto entry = apps::read_desktop_entry(path);
    if (!entry || !apps::is_application(*entry)) return std::nullopt;
    return entry;
}

// Reads the preferences from disk on each call, so a change of language takes effect with the next
// copy.
std::string interface_language() {
    const auto loaded = preferences::application_preferences_store(platform::PlatformPaths::from_environment()).load();
    return std::string(preferences::language_code(loaded.preferences.general.language));
}

// A reply sink that hands the panel's answer to a waiting task.
class PromiseSink final : public ReplySink {
public:
    explicit PromiseSink(std::promise<Reply> promise) : promise_(std::move(promise)) {}
    // To be called once: a std::promise takes a single value and throws on a second. If the sink
    // were destroyed without an answer, the waiting get() would throw as well.
    void deliver(Reply reply) override { promise_.set_value(std::move(reply)); }

private:
    std::promise<Reply> promise_;
};

// The folder the photographer picks for the copies of a never-saved document.
std::expected<std::filesystem::path, std::string> pick_folder(Invoke& invoke) {
    // Without an application there is no shell to show a panel, and the caller gets the same
    // answer as for a dismissed one.
    if (invoke.app == nullptr) return std::unexpected(std::string("dialog.cancelled"));
    std::promise<Reply> promise;
    // The future has to be taken before the promise is moved into the sink.
    std::future<Reply> answer = promise.get_future();
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.directory = true;
    // The panel belongs to the window that sent the command, or to "main" if the command came
    // without a view.
    const std::string window = invoke.view != nullptr ? std::string(invoke.view->window_label()) : "main";
    invoke.app->shell().show_file_dialog(
        std::move(request), window,
        ReplyHandle(std::make_unique<PromiseSink>(std::move(promise)), invoke.app->main_loop(), invoke.command));
    // Blocks this thread until the panel is answered. It must therefore not run on the main loop,
    // which the reply handle is given; the command that calls it is a Task.
    const Reply reply = answer.get();
    // A dialog that failed and one that was dismissed both end as "dialog.cancelled"; the reply's
    // own error text is not passed on.
    if (reply.kind != ReplyKind::Ok || reply.value.is_null()) return std::unexpected(std::string("dialog.cancelled"));
    const auto* text = reply.value.as_string();
    // An answer that is not text, is empty or is a relative path is refused, so the folder
    // returned is absolute.
    if (text == nullptr || text->empty() || text->front() != '/') {
        return std::unexpected(std::string("dialog.invalid_path"));
    }
    return std::filesystem::path(*text);
}

}  // namespace

// Picks the folder for a project's edited copies without creating it. An existing folder under the
// current language's name wins, then an existing one under another language's name, so changing
// the interface language does not split a project's copies over two folders. If neither exists,
// the current language's name is returned for the caller to create.
std::filesystem::path edited_copy_folder(const std::filesystem::path& base, const std::string& project_name,
                                         std::string_view language) {
    const auto candidate = [&](const std::string& pattern) {
        return base / replace_all(pattern, "{project}", project_name);
    };
    const std::filesystem::path first = candidate(i18n::text(language, "diskName.editedFolder"));
    std::error_code ec;
    // With an error code, an unreadable path counts as no folder and the search moves on instead
    // of throwing.
    if (std::filesystem::is_directory(first, ec)) return first;
    for (const std::string& pattern : i18n::every("diskName.editedFolder")) {
        const std::filesystem::path other = candidate(pattern);
        if (std::filesystem::is_directory(other, ec)) return other;
    }
    return first;
}

// Creates the file as well as choosing its name, so two copies made at the same time cannot settle
// on the same one. It returns the open descriptor with the path; from then on an empty file exists
// that the caller must fill or delete.
std::expected<AllocatedCopy, std::string> allocate_copy_destination(const std::filesystem::path& folder,
                                                                    const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("cannot create target directory: " + ec.message());
    }
    // For the name "beach" this tries beach.tif, then beach-2.tif, beach-3.tif and so on; the
    // number 1 is not written out.
    for (std::uint64_t n = 1;; ++n) {
        const std::filesystem::path path = folder / (n == 1 ? name + ".tif" : fmt::format("{}-{}.tif", name, n));
        // O_EXCL makes the test and the creation one step, so an existing file is not opened or
        // shortened. A link under that name, even a dangling one, also gives EEXIST and leads to
        // the next number.
        platform::fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) return AllocatedCopy{path, std::move(fd)};
        // A taken name is the one error worth another try. A full disk or a read-only folder would
        // fail for the next number too, and the loop would not end.
        if (errno != EEXIST)
            return std::unexpected("cannot create copy file: " +
                                   std::error_code(errno, std::generic_category()).message());
    }
}

namespace {

// The copy's thumbnail and cache record made from the pixels already decoded, so that the
// scan after writing finds them rather than reading and decoding the whole 16-bit file again
// (which would hold the file and its pixels at once). They are what that scan would make:
// the upright pixels fitted into the thumbnail edge, with the copy's profile, its size and
// colour space. Sources with 16-bit pixels or any transparency are left to the scan: their
// 8-bit opaque form would be a second full image.
void seed_copy_cache(const image_engine::ThumbnailCache& cache, const std::filesystem::path& path,
                     const color::DecodedImage& image, const std::optional<std::vector<std::uint8_t>>& icc,
                     std::uint16_t turn) {
    using color::PixelLayout;
    // Returning early from this function is harmless: the scan that follows does the work itself.
    // That is why it reports nothing to its caller.
    if (image.layout != PixelLayout::Rgba8 && image.layout != PixelLayout::Rgb8) return;
    const std::uint32_t channels = image.layout == PixelLayout::Rgb8 ? 3 : 4;
    const std::size_t pixels = std::size_t(image.width) * image.height;
    // The loops below index by pixel count, so a buffer shorter than width times height times
    // channels is turned away first.
    if (image.width == 0 || image.height == 0 || image.bytes.size() < pixels * channels) return;
    if (channels == 4) {
        // Checks the alpha bytes in parallel, in ranges of about 65536 pixels. A transparent pixel
        // ends its own range at once, and `so_far` lets a range that continues a failed one return
        // without looking.
        const bool opaque = oneapi::tbb::parallel_reduce(
            oneapi::tbb::blocked_range<std::size_t>(0, pixels, 1 << 16), true,
            [&](const oneapi::tbb::blocked_range<std::size_t>& range, bool so_far) {
                if (!so_far) return false;
                for (std::size_t i = range.begin(); i < range.end(); ++i) {
                    if (image.bytes[i * 4 + 3] != 255) return false;
                }
                return true;
            },
            [](bool a, bool b) { return a && b; });
        if (!opaque) return;
    }
    // Taken from the finished file on disk and used as the cache key, so it must run after the
    // TIFF is completely written; a fingerprint of a partial file would not be the one the scan
    // looks up.
    const auto fingerprint = image_engine::compute_fast_fingerprint(path);
    if (!fingerprint) return;
    const std::string& key = fingerprint->fingerprint;

    const image_io::FitSize size = image_io::fit_long_edge(image.width, image.height, image_engine::kThumbnailEdge);
    image_io::JpegOptions options;
    options.quality = image_io::kThumbnailQuality;
    if (icc) options.icc = std::span<const std::uint8_t>(*icc);
    // The stored pixels fitted into the edge, then turned upright (the small picture only).
    color::DecodedImage small{size.width, size.height, PixelLayout::Rgba8, {}};
    // The picture already fits the edge, so nothing is resampled. RGB is widened to RGBA with
    // alpha 255, because the encoder below takes four bytes a pixel.
    if (size.width == image.width && size.height == image.height) {
        small.bytes.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (std::uint32_t c = 0; c < 3; ++c) small.bytes[i * 4 + c] = image.bytes[i * channels + c];
            small.bytes[i * 4 + 3] = 255;
        }
    } else {
        // The row length is given in bytes without padding: 6000 RGB pixels are 18000 bytes.
        const image_io::PixelView view{image.bytes.data(), image.width, image.height,
                                       std::size_t(image.width) * channels, channels};
        small.bytes =
            image_io::resize_to_rgba(view, {0, 0, double(image.width), double(image.height)}, size.width, size.height);
    }
    small = image_io::apply_orientation(std::move(small), turn);
    const std::optional<std::vector<std::uint8_t>> jpeg = image_io::encode_jpeg_rgba(
        {small.bytes.data(), small.width, small.height, std::size_t(small.width) * 4}, options);
    if (!jpeg) return;
    // The thumbnail goes first and through a writer that must be committed. If any step fails the
    // function returns before the record is stored, so no record is left here for a thumbnail that
    // was not written.
    auto writer = platform::fs::AtomicFileWriter::create(cache.thumb_360_path(key));
    if (!writer ||
        !writer->write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(jpeg->data()), jpeg->size())) ||
        !writer->commit()) {
        return;
    }
    image_engine::CachedPhotoEntry entry;
    // Turns 5 to 8 exchange the sides: a stored 6000 by 4000 image with turn 6 is recorded as 4000
    // by 6000. Turns 1 to 4 keep them.
    const bool swaps = turn >= 5 && turn <= 8;
    entry.metadata.oriented_width_px = swaps ? image.height : image.width;
    entry.metadata.oriented_height_px = swaps ? image.width : image.height;
    // The sizes above are already the upright ones, so the record says 1, no turn; the source's
    // value would have readers turn the picture twice.
    entry.metadata.exif_orientation = 1;
    // The colour space shown is the profile's own description; without a profile, or with one that
    // has no description, it is "RGB".
    std::optional<std::string> described = icc ? color::output::icc_description(*icc) : std::nullopt;
    entry.metadata.color_space = described ? std::move(*described) : std::string("RGB");
    entry.last_known_source_path = text::utf8_lossy(path.native());
    entry.xmp_version = image_engine::kXmpReadingVersion;
    entry.color_rule_version = 1;
    (void)cache.store_metadata(key, entry);
}

}  // namespace

// Makes the TIFF copy of `source` in `destination` and returns it as a photo with the source's
// capture data. The error is text for the user. Pixels and metadata come from two separate reads
// of the source, so their identity is compared before a file is created. Once a name is reserved,
// errors go through `discard`.
std::expected<domain::photo::PhotoAsset, std::string> perform_create_edited_copy_with_cache(
    const std::filesystem::path& source, const std::filesystem::path& destination, std::string_view language,
    const image_engine::ThumbnailCache& cache) {
    // The scans below put thumbnails and records into this folder, so it has to exist before the
    // first of them.
    std::error_code ec;
    std::filesystem::create_directories(cache.folder(), ec);
    if (ec) {
        return std::unexpected(
            fmt::format("Failed to create thumbnail cache dir {}: {}", cache.folder().string(), ec.message()));
    }
    // The source's pixels are read once, before its scan, and the scan must have read the
    // same file: a folder renamed or swapped for another meanwhile stops the copy, so the
    // copy never carries one photo's pixels under another's capture data.
    namespace pfs = platform::fs;
    // The descriptor stays open across the scan. While it is held, the system cannot give the
    // file's inode number to a new file, so the comparison below cannot match by reuse.
    auto opened = pfs::open_regular_file(source, pfs::FollowLinks::Yes);
    if (!opened) return std::unexpected("cannot read source photo: " + opened.error().message());
    auto source_file = image_io::ImageFile::read(*opened);
    if (!source_file) return std::unexpected("cannot read source photo: " + source_file.error());
    auto scanned = image_engine::scanner::scan_single_file(source, cache);
    if (const auto* skipped = std::get_if<image_engine::scanner::ScanFileError>(&scanned)) {
        return std::unexpected(skipped->reason);
    }
    // One status comes from the open descriptor, the other from the path as it stands now. Device
    // and inode together identify a file; the inode number alone may occur again on another disk.
    const auto read_status = pfs::default_file_system().status_of(opened->fd.get());
    const auto scanned_status = pfs::default_file_system().status(source, pfs::FollowLinks::Yes);
    if (!read_status || !scanned_status || read_status->device != scanned_status->device ||
        read_status->inode != scanned_status->inode)
        return std::unexpected(fmt::format("the folder {} changed while the copy was being made",
                                           text::utf8_lossy(source.parent_path().native())));
    // The comparison is done and decoding works from `source_file`, so the descriptor is no longer
    // needed.
    opened.value().fd.reset();
    if (platform::test_points::armed()) platform::test_points::reach("edited-copy-scanned");
    const domain::photo::PhotoAsset origin = std::get<domain::photo::PhotoAsset>(std::move(scanned));
    const std::string stem = source.stem().string();
    // The stem becomes part of the copy's name and of a translated pattern, which is text, so
    // bytes that are not valid UTF-8 are refused. No file has been created yet, so a plain return
    // is enough.
    if (stem.empty() || !text::is_valid_utf8(stem)) return std::unexpected(std::string("invalid source file name"));
    const std::string name = replace_all(i18n::text(language, "diskName.editedCopy"), "{name}", stem);

    auto copy = allocate_copy_destination(destination, name);
    if (!copy) return std::unexpected(copy.error());
    // Deletes the reserved file and passes the error on. A failed deletion is ignored so that the
    // first error is the one reported.
    const auto discard = [&copy](std::string error) -> std::expected<domain::photo::PhotoAsset, std::string> {
        std::error_code ignored;
        std::filesystem::remove(copy->path, ignored);
        return std::unexpected(std::move(error));
    };
    {
        // The block ends the life of the decoded image before the copy is scanned, so its pixels
        // are not in memory together with whatever the scan loads.
        auto decoded = rasterizer::decode_stored_photo_for_copy(source, *source_file, 0);
        if (!decoded) return discard("cannot decode source photo: " + decoded.error().message());
        const image_io::Tiff16Metadata metadata{origin.captured_at_iso, origin.captured_at_subsec,
                                                origin.captured_at_offset, origin.camera_make, origin.camera_model};
        // The descriptor moves into the writer, which fills the very file that was reserved and
        // does not open it by name again. `copy->path` stays usable for the steps below and for
        // discard.
        auto written = image_io::write_tiff16(std::move(copy->file), decoded->image, decoded->icc_profile, metadata,
                                              image_io::tiff_local_date_time_now(), decoded->turn);
        if (!written) return discard(written.error());
        seed_copy_cache(cache, copy->path, decoded->image, decoded->icc_profile, decoded->turn);
    }
    // If the seeding succeeded, this finds the thumbnail and record under the copy's fingerprint;
    // otherwise it makes them from the file.
    auto rescanned = image_engine::scanner::scan_single_file(copy->path, cache);
    if (const auto* skipped = std::get_if<image_engine::scanner::ScanFileError>(&rescanned)) {
        return discard(skipped->reason);
    }
    domain::photo::PhotoAsset result = std::get<domain::photo::PhotoAsset>(std::move(rescanned));
    // The source's values replace what the scan read from the TIFF, so the copy sorts and shows
    // like the photo it came from. An absent value is copied as absent.
    result.captured_at_iso = origin.captured_at_iso;
    result.captured_at_subsec = origin.captured_at_subsec;
    result.captured_at_offset = origin.captured_at_offset;
    result.camera_make = origin.camera_make;
    result.camera_model = origin.camera_model;
    result.xmp = origin.xmp;
    // The cache entry carries the same values, so a later scan of the copy (a revision, a
    // reopened project) reads the source's capture data rather than the copy's own.
    if (auto entry = cache.get_metadata(result.fast_fingerprint)) {
        entry->metadata.captured_at_iso = origin.captured_at_iso;
        entry->metadata.captured_at_subsec = origin.captured_at_subsec;
        entry->metadata.captured_at_offset = origin.captured_at_offset;
        entry->metadata.camera_make = origin.camera_make;
        entry->metadata.camera_model = origin.camera_model;
        // Cleared first, so a source without XMP, or with XMP that cannot be read back, leaves the
        // copy's record with none instead of what the scan found.
        entry->xmp.reset();
        if (origin.xmp) {
            if (auto xmp = json::read_from_value<image_engine::xmp_metadata::XmpCulling>(*origin.xmp)) {
                entry->xmp = *xmp;
            }
        }
        (void)cache.store_metadata(result.fast_fingerprint, *entry);
    }
    return result;
}

namespace {

void wrap_inspect_app_bundle(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, app_path, args.required<std::string>("appPath"));
    // The path is checked before launchable_entry looks at the file.
    if (auto checked = path_guard::ensure_allowed_read_entry(app_path, kDesktopExtension); !checked) {
        reply_error(invoke, CommandError(checked.error()));
        return;
    }
    const std::filesystem::path path(app_path);
    const auto entry = launchable_entry(path);
    if (!entry) return reply_text(invoke, kNotFound);
    // The file name without its last extension: "photo.editor.desktop" gives "photo.editor".
    const std::string id = path.stem().string();
    // An entry without a name is shown by its id. Text that is not valid UTF-8 cannot go into the
    // JSON reply and is replaced by a neutral word.
    std::string display = entry->name.empty() ? id : entry->name;
    if (!text::is_valid_utf8(display)) display = "Application";
    invoke.reply.ok(json::Object{{"appPath", app_path}, {"bundleId", id}, {"displayName", display}});
}

void wrap_open_in_external_editor(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, photo, args.required<std::string>("absolutePath"));
    CORVANE_TRY_ARG(invoke, override_path, args.optional<std::string>("appPathOverride"));
    // Checked before the preferences are read or an application is looked up, so a refused photo
    // ends the command at once.
    if (auto checked = path_guard::ensure_image_read_path(photo, image_engine::is_image_name); !checked) {
        reply_error(invoke, CommandError(checked.error()));
        return;
    }
    // Left empty, this means the system's default application. That happens when the preference is
    // neither a chosen nor an automatic editor, and when automatic detection finds none.
    std::optional<std::string> app;
    if (override_path) {
        if (auto checked = path_guard::ensure_allowed_read_entry(*override_path, kDesktopExtension); !checked) {
            reply_error(invoke, CommandError(checked.error()));
            return;
        }
        // The caller's choice for this one call; it goes ahead of the stored preference, which is
        // then not read.
        app = *override_path;
    } else {
        const auto loaded =
            preferences::application_preferences_store(platform::PlatformPaths::from_environment()).load();
        const integ::ExternalEditor& preference = loaded.preferences.integrations.external_editor;
        if (const auto* chosen = std::get_if<integ::AppEditor>(&preference)) {
            app = chosen->app_path;
        } else if (std::holds_alternative<integ::AutoEditor>(preference)) {
            if (auto resolved = editor_detect::resolve_editor(preference, editor_detect::detect_installed())) {
                app = resolved->app_path;
            }
        }
    }
    // The photo first: a missing photo is reported as such even when the editor is gone too.
    std::error_code ec;
    // canonical follows links and fails on a path that does not exist, so the tests below and the
    // editor are given the real file's location.
    const std::filesystem::path resolved = std::filesystem::canonical(photo, ec);
    if (ec) return reply_text(invoke, kInvalidPath);
    struct stat status {};
    // The resolved file is tested again, because a link with an image's name may lead to a folder
    // or to a file of another kind.
    if (::stat(resolved.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !std::holds_alternative<image_engine::SupportedImageFormat>(
            image_engine::classify_file_path(resolved.string()))) {
        return reply_text(invoke, kInvalidPath);
    }
    if (app) {
        // A chosen editor that has been removed is reported as not found; the photo is not quietly
        // opened in the default application instead.
        if (!launchable_entry(*app)) return reply_text(invoke, kNotFound);
        if (!apps::launch_with_file(*app, resolved)) return reply_text(invoke, kLaunchFailed);
    } else if (!platform::opener::open_and_wait(resolved.string())) {
        return reply_text(invoke, kLaunchFailed);
    }
    invoke.reply.ok(json::Value());
}

void wrap_create_edited_copy(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, source, args.required<std::string>("sourcePath"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, lock, args.state<project_engine::project_lock::ProjectLockState>("project_lock"));
    if (auto checked = path_guard::ensure_image_read_path(source, image_engine::is_image_name); !checked) {
        reply_error(invoke, CommandError(checked.error()));
        return;
    }
    // Read once and used for the folder name and the copy's name, so that both are in the same
    // language.
    const std::string language = interface_language();
    std::filesystem::path destination;
    // A saved project gets its copies in a folder beside the project file. Without a project path
    // the photographer is asked, and the picked folder is used as it is, with no project
    // subfolder.
    if (const auto project = lock.current_path()) {
        if (!project->has_parent_path()) return reply_text(invoke, "project path has no parent directory");
        // The project's name goes into the folder name; one that is not valid UTF-8 is replaced by
        // the translated name for an untitled album.
        std::string name = project->stem().string();
        if (!text::is_valid_utf8(name)) name = i18n::text(language, "diskName.untitledAlbum");
        destination = edited_copy_folder(project->parent_path(), name, language);
    } else {
        auto picked = pick_folder(invoke);
        if (!picked) return reply_text(invoke, picked.error());
        destination = std::move(*picked);
    }
    std::error_code ec;
    // An existing folder is no error here, so later copies pass through this step unchanged.
    std::filesystem::create_directories(destination, ec);
    if (ec) return reply_text(invoke, "cannot create edited copies directory: " + ec.message());
    // Granted before the copy is made: if the grant fails, the command stops without leaving a
    // copy that the application is not allowed to read.
    if (auto granted = roots.grant(destination.string(), RootSource::Approval); !granted) {
        return reply_text(invoke, "cannot grant read root: " + granted.error().message());
    }
    // The folder now exists, and a failure inside has already removed the unfinished file, so the
    // error text can be replied directly.
    auto copy = perform_create_edited_copy_with_cache(source, destination, language, state.thumbnail_cache);
    if (!copy) return reply_text(invoke, copy.error());
    invoke.reply.ok(json::to_value(*copy));
}

// Making a copy waits for a panel and converts a full image, so it is a Task; the other two run at
// once and must stay short.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"inspect_app_bundle", CommandMode::AtOnce, wrap_inspect_app_bundle},
    {"open_in_external_editor", CommandMode::AtOnce, wrap_open_in_external_editor},
    {"create_edited_copy", CommandMode::Task, wrap_create_edited_copy},
});
}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const CommandRow> external_editor_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::external_editor
