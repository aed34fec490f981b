/*
 * Imports, lists and resolves the client notes of a saved project. Each command wrapper reads its
 * arguments and calls the matching plain function, which checks its limits, opens the project and
 * runs one store operation on its connection. Failures travel back as text and are turned into an
 * error reply only in the wrappers.
 */
#include "commands/client_notes.hpp"

#include <array>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/delivery_packages.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands::client_notes {

namespace store = storage::client_notes;

// Shares the opening rules of the delivery packages and differs only in the message passed for a
// project that is not saved.
std::expected<storage::SqliteStorage, std::string> open_saved_project(std::string_view path) {
    return delivery_packages::open_saved_project(path, kNotSaved);
}

namespace {

// Opens the project for this one call; the storage object is a local and goes when the function
// returns. An opening error is passed on unchanged, while a failure of the operation gets the
// "storage_error: " prefix, so the two can be told apart.
template <class T, class Operation>
std::expected<T, std::string> on_project(std::string_view path, Operation&& operation) {
    auto database = open_saved_project(path);
    if (!database) return std::unexpected(std::move(database.error()));
    auto result = database->with_connection(operation);
    if (!result) return std::unexpected("storage_error: " + result.error().message());
    return std::move(*result);
}

}  // namespace

std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> import_notes(std::string_view path,
                                                                                 std::span<const ClientNoteRow> notes) {
    // Both limits are checked before the project is opened, so a refused import writes nothing,
    // even if only the last note has a bad id. The limits themselves are allowed values.
    if (notes.size() > kMaxImportNotes)
        return std::unexpected(fmt::format("client_notes.too_many: at most {} notes at once", kMaxImportNotes));
    for (const ClientNoteRow& note : notes)
        if (note.id.size() > kMaxNoteIdBytes)
            return std::unexpected(fmt::format("client_notes.bad_id: a note id is at most {} bytes", kMaxNoteIdBytes));
    auto inserted = on_project<std::uint64_t>(
        path, [&](storage::Connection& connection) { return store::insert_client_notes(connection, notes); });
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    // The first number is the store's count and the second the number of notes sent. If the store
    // reports 3 for a list of 5, the reply is inserted 3, total 5.
    return std::pair<std::uint64_t, std::uint64_t>(*inserted, notes.size());
}

std::expected<std::vector<ClientNoteRow>, std::string> list_notes(std::string_view path) {
    return on_project<std::vector<ClientNoteRow>>(
        path, [](storage::Connection& connection) { return store::list_client_notes(connection); });
}

std::expected<bool, std::string> set_client_note_resolved(std::string_view path, std::string_view id, bool resolved) {
    return on_project<bool>(path, [&](storage::Connection& connection) {
        return store::set_client_note_resolved(connection, id, resolved);
    });
}

namespace {

template <class T>
void answer(Invoke& invoke, std::expected<T, std::string> result) {
    // Tests whether there is a result, not what it holds. A `false` from
    // set_client_note_resolved() therefore still goes out as a successful reply.
    if (!result) {
        reply_error(invoke, CommandError(std::move(result.error())));
        return;
    }
    invoke.reply.ok(json::to_value(*result));
}

void wrap_import_client_notes(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, notes, args.required<std::vector<ClientNoteRow>>("notes"));
    // Not passed through answer(), because the pair has to become an object with named members.
    auto imported = import_notes(path, notes);
    if (!imported) {
        reply_error(invoke, CommandError(std::move(imported.error())));
        return;
    }
    json::Object reply;
    reply.insert_or_assign("inserted", json::Value(static_cast<std::uint64_t>(imported->first)));
    reply.insert_or_assign("total", json::Value(static_cast<std::uint64_t>(imported->second)));
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_list_client_notes(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    answer(invoke, list_notes(path));
}

void wrap_set_client_note_resolved(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, resolved, args.required<bool>("resolved"));
    answer(invoke, set_client_note_resolved(path, id, resolved));
}

// Opening a project runs its migrations and may wait on its lock: off the dispatcher thread.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"import_client_notes", CommandMode::Task, wrap_import_client_notes},
    {"list_client_notes", CommandMode::Task, wrap_list_client_notes},
    {"set_client_note_resolved", CommandMode::Task, wrap_set_client_note_resolved},
});

}  // namespace

std::span<const CommandRow> client_note_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::client_notes
