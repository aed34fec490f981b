/*
 * Connects the crash-recovery commands to the RecoveryManager held in the application state. A
 * wrapper reads its arguments, fetches the manager and passes both to a handler, which mostly
 * forwards to the manager and lets its error become a CommandError. Two commands do more: a write
 * fills in missing culling marks before its request is read, and clearing by project puts the path
 * past the guard. The active and clean-exit marker functions belong to no command row and report
 * errors as plain text.
 */
#include "commands/recovery_commands.hpp"

#include <array>
#include <utility>

#include "commands/args.hpp"
#include "commands/project_file_commands.hpp"
#include "path_guard/path_guard.hpp"

namespace folio_harbor::commands {

namespace guard = path_guard;
namespace recovery = project_engine::recovery;
using domain::album::Album;

// The order of the fields matters as well as their names, since a request may also come as an
// array: `culling` is sixth, at index 5, which is the index wrap_write_recovery uses. Moving or
// inserting a field means changing it there too. `photoAssets` and `culling` fall back to defaults
// when left out.
const json::Fields<RecoveryWriteRequest>& json_record(json::Tag<RecoveryWriteRequest>) {
    static const json::Fields<RecoveryWriteRequest> fields{
        "RecoveryWriteRequest",
        json::field("album", &RecoveryWriteRequest::album),
        json::optional_field("projectPath", &RecoveryWriteRequest::project_path),
        json::optional_field("projectName", &RecoveryWriteRequest::project_name),
        json::optional_field("projectSaveGeneration", &RecoveryWriteRequest::project_save_generation),
        json::field_with_default("photoAssets", &RecoveryWriteRequest::photo_assets),
        json::field_with_default("culling", &RecoveryWriteRequest::culling),
    };
    return fields;
}

// The error is one line of text with the cause at its end, not a CommandError as in the handlers
// below.
std::expected<void, std::string> mark_app_active(const RecoveryManager& manager) {
    if (auto marked = manager.mark_app_active(); !marked) {
        return std::unexpected("Failed to write the crash-recovery marker: " + marked.error().message());
    }
    return {};
}

std::expected<void, std::string> mark_app_clean_exit(const RecoveryManager& manager) {
    if (auto removed = manager.mark_app_clean_exit(); !removed) {
        return std::unexpected("Failed to remove the crash-recovery marker: " + removed.error().message());
    }
    return {};
}

// The project path, name and save generation are optional in the request, so an album that was
// never saved can be written too. Whatever the manager returns on success is dropped; the caller
// learns only that it worked.
std::expected<void, CommandError> write_recovery(const RecoveryManager& manager, const RecoveryWriteRequest& request) {
    const recovery::RecoveryContext context{request.project_path, request.project_name,
                                            request.project_save_generation};
    CORVANE_TRY(manager.write_recovery_snapshot(request.album, context, request.photo_assets, request.culling));
    return {};
}

// Reads the first slot in the order the manager lists them. Having no slots is not an error: the
// result is then a success holding no album.
std::expected<std::optional<Album>, CommandError> read_recovery(const RecoveryManager& manager) {
    const auto ids = CORVANE_TRY(manager.slot_ids());
    if (ids.empty()) return std::optional<Album>{};
    return manager.read_recovery_slot(ids.front());
}

std::expected<std::optional<Album>, CommandError> read_recovery_slot(const RecoveryManager& manager,
                                                                     std::string_view slot_id) {
    return manager.read_recovery_slot(slot_id);
}

std::expected<std::optional<recovery::RecoveryBundle>, CommandError> read_recovery_slot_bundle(
    const RecoveryManager& manager, std::string_view slot_id) {
    return manager.read_recovery_slot_bundle(slot_id);
}

std::expected<std::vector<recovery::RecoverySlot>, CommandError> list_recovery_slots(const RecoveryManager& manager) {
    return manager.list_recovery_slots();
}

// Only a missing id selects the general clear. An empty string is still an id and goes to the slot
// call, so it does not widen what is cleared.
std::expected<void, CommandError> clear_recovery(const RecoveryManager& manager,
                                                 const std::optional<std::string>& slot_id) {
    if (slot_id) return manager.clear_recovery_slot(*slot_id);
    return manager.clear_recovery();
}

std::expected<void, CommandError> clear_recovery_slot(const RecoveryManager& manager, std::string_view slot_id) {
    return manager.clear_recovery_slot(slot_id);
}

// A refused path returns before the manager is called, so nothing is cleared. The manager gets the
// guard's checked path instead of the raw text, and its count is passed on.
std::expected<std::uint64_t, CommandError> clear_recovery_for_project(const RecoveryManager& manager,
                                                                      std::string_view project_path) {
    const auto checked = CORVANE_TRY(guard::ensure_allowed_path(project_path, guard::extensions::kProject));
    return manager.clear_recovery_for_project(checked);
}

// ---- wrappers ----

namespace {

// Takes the raw `request` member instead of using args.required, because the culling marks must be
// completed before the strict reader sees them. That is also why the missing-key error is built by
// hand here.
void wrap_write_recovery(Invoke& invoke) {
    const Args args(invoke);
    const json::Value* given = args.member("request");
    if (given == nullptr) {
        reject(invoke, invalid_args("request", invoke.command, missing_key_reason(invoke.command, "request")));
        return;
    }
    // The arguments are read-only, so the defaults are filled in on a copy.
    json::Value value = *given;
    // Covers both shapes a request may have. An object is patched under its `culling` key if it
    // has one; an array only if it has at least six values, so one of five is left alone and index
    // 5 is never read past the end. Any other shape goes on unchanged for the reader to refuse.
    if (json::Object* object = value.as_object()) {
        if (json::Value* culling = object->find("culling")) *culling = with_mark_defaults(std::move(*culling));
    } else if (json::Array* array = value.as_array(); array != nullptr && array->size() > 5) {
        (*array)[5] = with_mark_defaults(std::move((*array)[5]));
    }
    auto request = json::read_from_value<RecoveryWriteRequest>(value);
    if (!request) {
        reject(invoke, invalid_args("request", invoke.command, request.error().message()));
        return;
    }
    // Fetched after the request has been read, so a malformed request is reported as such first.
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, write_recovery(manager, *request));
}

void wrap_read_recovery(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, read_recovery(manager));
}

void wrap_read_recovery_slot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, slot_id, args.required<std::string>("slotId"));
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, read_recovery_slot(manager, slot_id));
}

void wrap_read_recovery_slot_bundle(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, slot_id, args.required<std::string>("slotId"));
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, read_recovery_slot_bundle(manager, slot_id));
}

void wrap_list_recovery_slots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, list_recovery_slots(manager));
}

// The manager answers with a plain value and not a result that may fail, so it goes straight into
// the reply.
void wrap_is_recovery_available(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    invoke.reply.ok(manager.is_recovery_available());
}

// `slotId` may be left out, which is what separates this command from clear_recovery_slot; with an
// id, both reach the same manager call.
void wrap_clear_recovery(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, slot_id, args.optional<std::string>("slotId"));
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, clear_recovery(manager, slot_id));
}

void wrap_clear_recovery_slot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, slot_id, args.required<std::string>("slotId"));
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, clear_recovery_slot(manager, slot_id));
}

void wrap_clear_recovery_for_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, manager, args.state<RecoveryManager>("manager"));
    reply(invoke, clear_recovery_for_project(manager, project_path));
}

// The rows stand in order of command name, and all of them are answered at once, the write
// included.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"clear_recovery", CommandMode::AtOnce, wrap_clear_recovery},
    {"clear_recovery_for_project", CommandMode::AtOnce, wrap_clear_recovery_for_project},
    {"clear_recovery_slot", CommandMode::AtOnce, wrap_clear_recovery_slot},
    {"is_recovery_available", CommandMode::AtOnce, wrap_is_recovery_available},
    {"list_recovery_slots", CommandMode::AtOnce, wrap_list_recovery_slots},
    {"read_recovery", CommandMode::AtOnce, wrap_read_recovery},
    {"read_recovery_slot", CommandMode::AtOnce, wrap_read_recovery_slot},
    {"read_recovery_slot_bundle", CommandMode::AtOnce, wrap_read_recovery_slot_bundle},
    {"write_recovery", CommandMode::AtOnce, wrap_write_recovery},
});

}  // namespace

std::span<const CommandRow> recovery_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
