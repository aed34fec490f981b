/*
 * Turns each area's typed error into the value the page receives. All but the album and
 * application errors end as one JSON string, composed in a constructor that delegates to the text
 * constructor. Those two delegate through the private Object tag and store a JSON object. text()
 * gives back the string form and is empty for the objects.
 */
#include "commands/command_error.hpp"

#include <fmt/format.h>

#include "commands/args.hpp"
#include "domain/album/album_error.hpp"
#include "domain/album/template_text.hpp"
#include "domain/error/app_error.hpp"
#include "export_engine/export_error.hpp"
#include "json/write.hpp"
#include "path_guard/guard_error.hpp"
#include "path_guard/path_facts.hpp"
#include "preferences/preferences_error.hpp"
#include "project_engine/output_conflicts.hpp"
#include "project_engine/read_roots.hpp"
#include "storage/storage_error.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::commands {

CommandError::CommandError(std::string text) : value_(std::move(text)) {}

CommandError::CommandError(const storage::StorageError& error)
    : CommandError(fmt::format(
          "{}: {}",
          error.kind() == storage::StorageError::Kind::NewerProject ? "project_newer_version" : "storage_error",
          error.message())) {}

// The Object tag selects the private constructor that stores a ready JSON value instead of
// wrapping a text.
CommandError::CommandError(const domain::album::AlbumError& error)
    : CommandError(Object{},
                   json::Object{{"code", json::Value(error.code())}, {"message", json::Value(error.message)}}) {}

CommandError::CommandError(const domain::error::AppError& error) : CommandError(Object{}, error.reply_value()) {}

// A delegating constructor must hand over the finished text in its initialiser, so the steps that
// build it sit in a lambda called on the spot.
CommandError::CommandError(const project_engine::project_lock::LockError& error)
    : CommandError([&] {
          namespace lock = project_engine::project_lock;
          if (const auto* locked = std::get_if<lock::Locked>(&error)) {
              json::Object holder;
              if (locked->holder) {
                  holder.insert_or_assign("appVersion", locked->holder->app_version);
                  holder.insert_or_assign("machine", locked->holder->machine);
                  holder.insert_or_assign("openedAtIso", locked->holder->opened_at_iso);
                  holder.insert_or_assign("pid", locked->holder->pid);
              } else {
                  // An unknown holder still yields the four keys, each null, so the text after
                  // "project.locked: " has one shape in both cases.
                  for (const char* key : {"appVersion", "machine", "openedAtIso", "pid"}) {
                      holder.insert_or_assign(key, nullptr);
                  }
              }
              return "project.locked: " + json::write_compact(json::Value(std::move(holder)));
          }
          // Locked has returned above, so the visit meets another alternative and takes its path
          // and text.
          const auto [lock_path, text] = std::visit(
              [](const auto& failure) -> std::pair<std::filesystem::path, std::string> {
                  // std::visit compiles the lambda for every alternative. This branch is for
                  // Locked and is not reached at run time; a new alternative needs `lock_path` and
                  // `text`, or the other branch will not compile.
                  if constexpr (std::is_same_v<std::decay_t<decltype(failure)>, lock::Locked>) {
                      return {};
                  } else {
                      return {failure.lock_path, failure.text};
                  }
              },
              error);
          return fmt::format("project.lock_failed: {} ({})", path_guard::path_text(lock_path), text);
      }()) {}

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

CommandError::CommandError(const text_engine::TextShapeError& error) : CommandError(error.reply_text()) {}

CommandError::CommandError(const export_engine::ExportError& error)
    : CommandError(export_engine::error_string(error)) {}

CommandError::CommandError(const ArgError& error) : CommandError(error.text) {}

// The error's kind is not looked at, unlike in the StorageError constructor: a newer project is
// reported under `code` too.
CommandError CommandError::coded(std::string_view code, const storage::StorageError& error) {
    return CommandError(fmt::format("{}: {}", code, error.message()));
}

// The view looks into value_, so it must not be used after this error is destroyed or its value
// moved out.
std::string_view CommandError::text() const {
    const auto text = value_.as_str();
    return text ? *text : std::string_view();
}

}  // namespace folio_harbor::commands
