#include "commands/command_error.hpp"

#include <fmt/format.h>

#include "commands/args.hpp"
#include "domain/album/album_error.hpp"
#include "domain/album/template_text.hpp"
#include "path_guard/guard_error.hpp"
#include "preferences/preferences_error.hpp"
#include "project_engine/output_conflicts.hpp"
#include "project_engine/read_roots.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::commands {

CommandError::CommandError(std::string text) : value_(std::move(text)) {}

CommandError::CommandError(const storage::StorageError& error)
    : CommandError(fmt::format(
          "{}: {}",
          error.kind() == storage::StorageError::Kind::NewerProject ? "project_newer_version" : "storage_error",
          error.message())) {}

CommandError::CommandError(const domain::album::AlbumError& error)
    : CommandError(Object{},
                   json::Object{{"code", json::Value(error.code())}, {"message", json::Value(error.message)}}) {}

CommandError::CommandError(const project_engine::read_roots::RootError& error)
    : CommandError("read_root_error: " + error.message()) {}

CommandError::CommandError(const project_engine::output_conflicts::OutputError& error)
    : CommandError(error.detail.empty() ? std::string(error.code())
                                        : fmt::format("{}: {}", error.code(), error.detail)) {}

CommandError::CommandError(const path_guard::GuardError& error)
    : CommandError("path_not_allowed: " + error.message()) {}

CommandError::CommandError(const domain::album::TemplateError& error)
    : CommandError(fmt::format("{}: {}", error.code(), error.detail)) {}

CommandError::CommandError(const preferences::PreferencesError& error) : CommandError(error.message()) {}

CommandError::CommandError(const ArgError& error) : CommandError(error.text) {}

CommandError CommandError::coded(std::string_view code, const storage::StorageError& error) {
    return CommandError(fmt::format("{}: {}", code, error.message()));
}

std::string_view CommandError::text() const {
    const auto text = value_.as_str();
    return text ? *text : std::string_view();
}

}  // namespace folio_harbor::commands
