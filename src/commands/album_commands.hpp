#pragma once

// The album document commands: creating albums, the photographer's album size presets and
// album template files. All are answered at once on the calling thread.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "domain/album/presets.hpp"
#include "domain/album/template_text.hpp"
#include "path_guard/guarded_path.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::commands {

// ---- album size presets ----

// Presets files larger than this are not read (the list then reads as empty); a file
// written by this program is far smaller.
inline constexpr std::size_t kMaxPresetsFileBytes = 1'048'576;

// "album-presets.json" in the application's data folder.
[[nodiscard]] std::filesystem::path album_presets_path(const platform::PlatformPaths& paths);

// The stored presets; any failure (no file, unreadable, too large, malformed) is an empty list.
[[nodiscard]] std::vector<domain::album::AlbumPreset> read_presets(const std::filesystem::path& file);

// Stores the last 50 presets with names cut to 120 characters and returns them as stored;
// or "presets.io_failed: <storage error>", the previous file left intact. A list whose file
// would pass kMaxPresetsFileBytes is refused ("presets.invalid: ...") and nothing is written.
[[nodiscard]] std::expected<std::vector<domain::album::AlbumPreset>, CommandError> write_presets(
    const std::filesystem::path& file, std::vector<domain::album::AlbumPreset> presets);

// ---- album template files ----

enum class TemplatePathUse { Read, Write };

// The path guard's check of a template path from the interface. Reading: a missing file passes (the read reports it);
// an existing one must resolve to a regular file whose resolved name still has the template extension. Writing: the
// target must be missing or a regular file that is not a symbolic link, and its resolved folder joined with its name
// must still be an absolute template path.
[[nodiscard]] path_guard::GuardResult guard_template_path(std::string_view path, TemplatePathUse use);

// The checked file's text exactly as stored, or a template error. Reads at most 2 MB + 1
// byte of the file the guard held, whatever its name holds by now.
[[nodiscard]] std::expected<std::string, domain::album::TemplateError> read_template_file(
    const path_guard::GuardedPath& path);
// Writes the text byte for byte through a temporary file in the checked folder renamed
// over the target; the target changes only when the whole text is in place.
[[nodiscard]] std::expected<void, domain::album::TemplateError> write_template_file(const path_guard::GuardedPath& path,
                                                                                    std::string_view text);

// The handlers of the two template commands: the path check, then the file operation.
[[nodiscard]] std::expected<std::string, CommandError> read_album_template(std::string_view path);
[[nodiscard]] std::expected<void, CommandError> save_album_template(std::string_view path, std::string_view contents);

[[nodiscard]] std::span<const CommandRow> album_command_rows();

}  // namespace folio_harbor::commands
