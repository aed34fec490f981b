#pragma once

// Errors and replies: the one place where an error becomes what the page gets.
//
// Engines return their area's typed error. A CommandError is made from each of them in one
// way only (its constructor below names the form), so a handler may return an engine's
// result as it is, and the wrapper answers with reply(), the one reply helper:
//
//     std::expected<std::vector<SnapshotMeta>, CommandError> list_snapshots(std::string_view path) {
//         const auto project = CORVANE_TRY(checked_project(path));
//         return PersistenceService{}.list_snapshots(project);     // a StorageError converts
//     }
//     void wrap_list_snapshots(Invoke& invoke) {
//         ...
//         reply(invoke, list_snapshots(path));
//     }
//
// CORVANE_TRY(expression) takes the value of a std::expected (nothing for a void one) or
// returns its error from the handler, converted to the handler's error type. It is a
// statement expression, so it may stand inside a larger expression.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/invoke.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "project_engine/project_lock.hpp"

namespace folio_harbor::domain::album {
struct AlbumError;
struct TemplateError;
}  // namespace folio_harbor::domain::album
namespace folio_harbor::export_engine {
class ExportError;
}  // namespace folio_harbor::export_engine
namespace folio_harbor::path_guard {
class GuardError;
}  // namespace folio_harbor::path_guard
namespace folio_harbor::preferences {
class PreferencesError;
}  // namespace folio_harbor::preferences
namespace folio_harbor::project_engine::output_conflicts {
struct OutputError;
}  // namespace folio_harbor::project_engine::output_conflicts
namespace folio_harbor::project_engine::read_roots {
class RootError;
}  // namespace folio_harbor::project_engine::read_roots
namespace folio_harbor::storage {
class StorageError;
}  // namespace folio_harbor::storage
namespace folio_harbor::text_engine {
class TextShapeError;
}  // namespace folio_harbor::text_engine

namespace folio_harbor::domain::error {
struct AppError;
}  // namespace folio_harbor::domain::error

namespace folio_harbor::commands {

struct ArgError;

class CommandError {
public:
    // A reply text the command layer words itself ("relink.cancelled: ...").
    explicit CommandError(std::string text);

    // The reply forms of the areas' errors. Not explicit: a handler returns an engine's
    // result, or its error, as it is.
    //   "project_newer_version: <message>" for a newer project, else "storage_error: <message>"
    CommandError(const storage::StorageError& error);
    //   the application error object {"code": <code>, "message": <message>}
    CommandError(const domain::album::AlbumError& error);
    //   the photo library's error object {"code": <code>, "message": <message>} (no message
    //   for a cancelled scan)
    CommandError(const domain::error::AppError& error);
    //   "project.locked: {appVersion,machine,openedAtIso,pid}" (nulls when the holder is unknown)
    //   or "project.lock_failed: <lock path> (<text>)"
    CommandError(const project_engine::project_lock::LockError& error);
    //   "read_root_error: <message>"
    CommandError(const project_engine::read_roots::RootError& error);
    //   "<code>: <detail>", or the code alone without a detail ("output_conflicts.bad_name: \"..\"")
    CommandError(const project_engine::output_conflicts::OutputError& error);
    //   "<code>: <detail>" ("TEMPLATE_TOO_LARGE: template exceeds 2 MB")
    CommandError(const domain::album::TemplateError& error);
    //   "path_not_allowed: <reason>"
    CommandError(const path_guard::GuardError& error);
    //   the message ("invalid preferences value: ...")
    CommandError(const preferences::PreferencesError& error);
    //   "invalid args `<key>` for command `<command>`: <reason>"
    CommandError(const ArgError& error);
    //   "<code>: <message>" ("invalid_box: invalid text box: width=0 mm height=5 mm")
    CommandError(const text_engine::TextShapeError& error);
    //   "<code>: <message>" ("invalid_dpi: ..."), also written to the session log
    CommandError(const export_engine::ExportError& error);

    // `code` and the storage error's message, for commands whose storage failures all carry
    // one code ("culling_read_failed: <message>").
    [[nodiscard]] static CommandError coded(std::string_view code, const storage::StorageError& error);

    [[nodiscard]] const json::Value& value() const& { return value_; }
    [[nodiscard]] json::Value value() && { return std::move(value_); }
    // The reply text; empty when the reply is an object.
    [[nodiscard]] std::string_view text() const;

    friend bool operator==(const CommandError&, const CommandError&) = default;

private:
    struct Object {};
    CommandError(Object, json::Value value) : value_(std::move(value)) {}

    json::Value value_;
};

// Answers `invoke` with the error's reply form, for a handler that stops early.
inline void reply_error(Invoke& invoke, CommandError error) { invoke.reply.err(std::move(error).value()); }

// Answers `invoke` with the result: the value's JSON form (null for void), or the error's
// reply form.
template <class T, class E>
void reply(Invoke& invoke, std::expected<T, E> result) {
    if (!result) {
        reply_error(invoke, CommandError(std::move(result).error()));
        return;
    }
    if constexpr (std::is_void_v<T>) {
        invoke.reply.ok(nullptr);
    } else if constexpr (std::is_same_v<T, json::Value>) {
        invoke.reply.ok(std::move(*result));
    } else {
        invoke.reply.ok(json::to_value(*result));
    }
}

}  // namespace folio_harbor::commands

#define CORVANE_TRY(expression)                                                                 \
    ({                                                                                          \
        auto corvane_try_result = (expression);                                                 \
        if (!corvane_try_result) return std::unexpected(std::move(corvane_try_result).error()); \
        std::move(corvane_try_result).value();                                                  \
    })
