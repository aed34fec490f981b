/*
 * Stores the album size presets as one JSON file in the application's data folder, and reads and
 * writes template files at paths the interface names. The wrappers at the end pass their arguments
 * to these functions and reply with the value or the error. A template path goes through
 * guard_template_path first, and the file work then uses the GuardedPath it gave, not the path
 * text. The presets path is built here, so it needs no such check. Reading and writing presets
 * share one size cap, and nothing is kept in memory between commands.
 */
#include "commands/album_commands.hpp"

#include <array>
#include <utility>

#include <fcntl.h>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "domain/album/template_text.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/platform_paths.hpp"
#include "storage/storage_error.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands {

namespace album = domain::album;

// ---- presets ----

std::filesystem::path album_presets_path(const platform::PlatformPaths& paths) {
    return paths.app_data_dir() / std::string(album::kPresetsFileName);
}

std::vector<album::AlbumPreset> read_presets(const std::filesystem::path& file) {
    // The cap makes an oversized file a failed read. The caller cannot tell that from having no
    // presets, since both give an empty list.
    auto bytes = platform::fs::read_file(file, {.cap = kMaxPresetsFileBytes});
    if (!bytes) return {};
    return album::decode_presets_file(*bytes);
}

std::expected<std::vector<album::AlbumPreset>, CommandError> write_presets(const std::filesystem::path& file,
                                                                           std::vector<album::AlbumPreset> presets) {
    // The adjusted list is both encoded and returned, so the interface gets what went into the
    // file and not what it sent.
    std::vector<album::AlbumPreset> stored = album::presets_as_stored(std::move(presets));
    const std::string bytes = album::encode_presets_file(stored);
    // Never store what read_presets would refuse: the list would silently read as empty.
    if (bytes.size() > kMaxPresetsFileBytes) {
        // The limit itself still passes: 1,048,576 bytes are written, 1,048,577 are refused before
        // the folder or the file is touched.
        return std::unexpected(CommandError(
            fmt::format("presets.invalid: the presets file would hold {} bytes, more than the {} it may hold",
                        bytes.size(), kMaxPresetsFileBytes)));
    }
    // Folder and write failures share this one code before the colon; only the text after it
    // differs.
    const auto io_failed = [](const std::string& message) {
        return std::unexpected(CommandError("presets.io_failed: " + message));
    };
    // On a fresh account the data folder does not exist yet; the first save makes it.
    if (auto folder = platform::ensure_private_dir(file.parent_path()); !folder) {
        return io_failed(folder.error().message());
    }
    // Mode 0600 lets only the owning user read and write the file. The file is replaced as a
    // whole, so a failed write cannot leave half a list.
    if (auto written = platform::fs::atomic_write_bytes(file, bytes, {.mode = 0600}); !written) {
        return io_failed(storage::to_storage_error(written.error()).message());
    }
    return stored;
}

// ---- template files ----

path_guard::GuardResult guard_template_path(std::string_view path, TemplatePathUse use) {
    namespace guard = path_guard;
    // The two checks differ, so pass the use that really follows: a path that passed for reading
    // has not met the rules for writing.
    if (use == TemplatePathUse::Read) return guard::ensure_allowed_read_path(path, guard::extensions::kAlbumTemplate);
    return guard::ensure_allowed_path(path, guard::extensions::kAlbumTemplate);
}

// Checks run from cheap to costly: extension, open, capped read, UTF-8, then JSON. The text is
// returned only after passing them all, and it is never re-encoded.
std::expected<std::string, album::TemplateError> read_template_file(const path_guard::GuardedPath& path) {
    using Kind = album::TemplateError::Kind;
    CORVANE_TRY(album::ensure_extension(path.text()));
    // Only the size failure has an error of its own; any other file error becomes ReadFailed with
    // its description.
    const auto failed = [](const platform::fs::FsError& error) {
        if (error.kind() == platform::fs::FsError::Kind::TooLarge)
            return std::unexpected(album::TemplateError::too_large());
        return std::unexpected(album::TemplateError{Kind::ReadFailed, error.description()});
    };
    // The checked file itself, whatever its name or a link on the way holds now.
    auto fd = path.reopen(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // A file that was missing at the check is reported here. O_NONBLOCK keeps the open from
    // waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    if (!fd) return failed(fd.error());
    auto bytes = platform::fs::read_open_file(fd->get(), {.cap = album::kMaxTemplateBytes});
    if (!bytes) return failed(bytes.error());
    // JSON text must be UTF-8, so this comes before the JSON check. A lone byte 0xE9, which is é
    // in Latin-1, is refused.
    if (!text::is_valid_utf8(*bytes)) {
        return std::unexpected(album::TemplateError{Kind::ReadFailed, "stream did not contain valid UTF-8"});
    }
    CORVANE_TRY(album::validate_template_json(*bytes));
    // Moves the buffer out, which spares a copy of a text that may be close to the cap.
    return std::move(*bytes);
}

std::expected<void, album::TemplateError> write_template_file(const path_guard::GuardedPath& path,
                                                              std::string_view text) {
    // Extension and JSON are both checked before the disk is touched, so a refused text leaves an
    // existing template as it was.
    CORVANE_TRY(album::ensure_extension(path.text()));
    CORVANE_TRY(album::validate_template_json(text));
    const auto failed = [](const platform::fs::FsError& error) {
        return std::unexpected(
            album::TemplateError{album::TemplateError::Kind::WriteFailed, storage::to_storage_error(error).message()});
    };
    if (!path.folder_exists()) return failed(platform::fs::parent_missing(platform::fs::parent_dir_of(path.text())));
    // The temporary file and the rename go through the checked folder.
    if (auto written = platform::fs::atomic_write_bytes_at(path.dir_fd(), path.name(), text, {.mode = 0600});
        !written) {
        // A failure here means the new text is not in place under the target name.
        return failed(written.error());
    }
    return {};
}

std::expected<std::string, CommandError> read_album_template(std::string_view path) {
    // A refused path returns before any file is opened. The GuardedPath lives until the whole
    // return expression is done, so it outlasts the read.
    return read_template_file(CORVANE_TRY(guard_template_path(path, TemplatePathUse::Read)));
}

std::expected<void, CommandError> save_album_template(std::string_view path, std::string_view contents) {
    return write_template_file(CORVANE_TRY(guard_template_path(path, TemplatePathUse::Write)), contents);
}

// ---- wrappers ----

namespace {

// create_album: `settings` (AlbumSettings); the new album, or {"code":"internal","message"}.
void wrap_create_album(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, settings, args.required<album::AlbumSettings>("settings"));
    reply(invoke, album::create_album_from_settings(std::move(settings)));
}

// get_default_album: no arguments; the album of the built-in settings.
void wrap_get_default_album(Invoke& invoke) { invoke.reply.ok(album::album_to_value(album::get_default_album())); }

// list_album_presets: no arguments; the stored presets (never an error).
void wrap_list_album_presets(Invoke& invoke) {
    const auto presets = read_presets(album_presets_path(platform::PlatformPaths::from_environment()));
    invoke.reply.ok(json::to_value(presets));
}

// save_album_presets: `presets` (array of AlbumPreset); the list as stored, or an error text.
void wrap_save_album_presets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, presets, args.required<std::vector<album::AlbumPreset>>("presets"));
    // Paths are worked out from the environment on each call, as in the listing, so both commands
    // use the same file.
    reply(invoke, write_presets(album_presets_path(platform::PlatformPaths::from_environment()), std::move(presets)));
}

// read_album_template: `path`; the file's text, or an error text.
void wrap_read_album_template(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, read_album_template(path));
}

// save_album_template: `path`, `contents`; null, or an error text.
void wrap_save_album_template(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    // Both arguments are read before the save starts, so a missing one cannot lead to a partial
    // request being carried out.
    CORVANE_TRY_ARG(invoke, contents, args.required<std::string>("contents"));
    reply(invoke, save_album_template(path, contents));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"create_album", CommandMode::AtOnce, wrap_create_album},
    {"get_default_album", CommandMode::AtOnce, wrap_get_default_album},
    {"list_album_presets", CommandMode::AtOnce, wrap_list_album_presets},
    {"read_album_template", CommandMode::AtOnce, wrap_read_album_template},
    {"save_album_presets", CommandMode::AtOnce, wrap_save_album_presets},
    {"save_album_template", CommandMode::AtOnce, wrap_save_album_template},
});

}  // namespace

// The rows have static storage, so the span stays valid for the life of the program.
std::span<const CommandRow> album_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
