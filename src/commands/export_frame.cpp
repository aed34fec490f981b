/*
 * Checks the files an export will read and prepares its colour pipeline and output target. The
 * functions reply to no invoke; a failure comes back as a value, and the calling command turns it
 * into its one reply. check_export_reads belongs before any reading, since it also swaps the logo
 * path for one tied to the guard it returns. That guard and the output's guard must both outlive
 * the write.
 */
#include "commands/export_frame.hpp"

#include "color/profiles.hpp"
#include "commands/command_error.hpp"
#include "export_engine/export_error.hpp"
#include "image_engine/file_classification.hpp"
#include "platform/platform_paths.hpp"
#include "text/ascii_case.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::commands {

namespace guard = path_guard;

namespace {

// Logos are PNG or JPEG pictures.
bool is_logo_name(std::string_view name) {
    return text::ends_with_ignoring_ascii_case(name, ".png") || text::ends_with_ignoring_ascii_case(name, ".jpg") ||
           text::ends_with_ignoring_ascii_case(name, ".jpeg");
}

// Only an io failure stays an io error; every other colour error is reported as a profile error.
export_engine::ExportError pipeline_error(const color::ColorError& error) {
    return error.kind == color::ColorError::Kind::io ? export_engine::ExportError::io_text(error.message)
                                                     : export_engine::ExportError::icc_profile(error.message);
}

}  // namespace

std::expected<std::optional<guard::GuardedPath>, guard::GuardError> check_export_reads(
    const std::optional<std::string>& project_path,
    const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
    std::optional<export_engine::watermark_logo::LogoWatermark>& logo) {
    if (project_path) {
        // This guard and those of the assets below serve the check alone and are dropped at once;
        // the logo's is the one kept.
        auto project = guard::ensure_allowed_read_path(*project_path, guard::extensions::kProject);
        if (!project) return std::unexpected(std::move(project.error()));
    }
    if (assets) {
        for (const preflight::assets::ExportAsset& asset : *assets) {
            if (!asset.absolute_path) continue;
            auto checked = guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name);
            if (!checked) return std::unexpected(std::move(checked.error()));
        }
    }
    std::optional<guard::GuardedPath> held;
    // A logo whose path is empty or all white space leaves `held` empty and its path as given.
    if (logo && !text::trim_white_space(logo->image_path).empty()) {
        auto checked = guard::ensure_image_read_path(logo->image_path, is_logo_name);
        if (!checked) return std::unexpected(std::move(checked.error()));
        // The logo is read through the folder the check holds.
        logo->image_path = checked->descriptor_path();
        // The move comes last because the descriptor path is read from `checked` first. Without it
        // the guard would end with this block, while the new logo path still depends on it.
        held.emplace(std::move(*checked));
    }
    // An empty optional is a success: there was no logo to hold.
    return held;
}

std::expected<color::OutputPipeline, std::string> export_output_pipeline(
    const std::optional<color::OutputColorSpec>& color_spec) {
    const auto store =
        color::profiles::ProfileStore::in_data_dir(platform::PlatformPaths::from_environment().app_data_dir());
    auto pipeline = color::OutputPipeline::create(color::BuiltInProfile::srgb, color_spec, store);
    // The error takes two steps to become reply text: first an export error of the matching kind,
    // then its string form.
    if (!pipeline) return std::unexpected(export_engine::error_string(pipeline_error(pipeline.error())));
    return std::move(*pipeline);
}

export_engine::OutputTarget output_of(const path_guard::GuardedPath& target) {
    if (!target.folder_exists()) return {target.text()};
    // The descriptor comes from `target`, so keep that guard alive for as long as the result is in
    // use.
    return {target.text(), target.dir_fd(), target.name()};
}

}  // namespace folio_harbor::commands
