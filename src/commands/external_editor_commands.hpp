#pragma once

// Sending a photo to an external editor: checking a desktop entry the photographer picks,
// opening a photo in the chosen editor (or the desktop's default application), and making
// an edited copy, a 16-bit TIFF in a folder beside the project, scanned into a library
// record that keeps the source's capture data, rating and colour label.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "commands/dispatcher.hpp"
#include "domain/photo/photo.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::commands::external_editor {

inline constexpr std::string_view kNotFound = "external_editor.not_found";
inline constexpr std::string_view kInvalidPath = "external_editor.invalid_path";
inline constexpr std::string_view kLaunchFailed = "external_editor.launch_failed";

// The folder for the copies of a project named `project_name` in `base`: an existing one
// named in the interface language, else one named in any other language, else the first.
[[nodiscard]] std::filesystem::path edited_copy_folder(const std::filesystem::path& base,
                                                       const std::string& project_name, std::string_view language);

struct AllocatedCopy {
    std::filesystem::path path;
    platform::fs::UniqueFd file;
};
// NAME.tif, else NAME-2.tif, NAME-3.tif, ...: the first that could be created new (never
// through a link).
[[nodiscard]] std::expected<AllocatedCopy, std::string> allocate_copy_destination(const std::filesystem::path& folder,
                                                                                  const std::string& name);

// Writes the copy of `source` into `destination` and replies its record. The source is
// never written; a failed copy leaves no file.
[[nodiscard]] std::expected<domain::photo::PhotoAsset, std::string> perform_create_edited_copy_with_cache(
    const std::filesystem::path& source, const std::filesystem::path& destination, std::string_view language,
    const image_engine::ThumbnailCache& cache);

[[nodiscard]] std::span<const CommandRow> external_editor_command_rows();

}  // namespace folio_harbor::commands::external_editor
