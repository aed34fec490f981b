// The gallery's pictures for the interface: the photo items of a gallery record that have a
// source in the shoot, and why the others have none.

#include <array>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/culling_window/gallery_pictures_commands.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/gallery_pictures.hpp"

namespace folio_harbor::commands::culling_window::gallery_pictures {

using namespace folio_harbor::culling_session;
using namespace folio_harbor::culling_session::gallery_pictures;

namespace {

void wrap_gallery_pictures(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    // A malformed id is refused here, before load sees it, so the interface can tell bad text
    // (gallery.bad_id) from a well-formed id that load finds nothing for (gallery.not_found).
    if (!is_gallery_id(id)) return reply_error(invoke, CommandError(std::string("gallery.bad_id: not a gallery id")));
    const auto pictures = load(id, state.views());
    if (!pictures) return reply_error(invoke, CommandError(std::string("gallery.not_found: no such gallery here")));
    json::Array items;
    // Walking ids rather than sources keeps the record's order: ids a, b, c with sources for c and
    // a only give [a, c]. With no sources the reply is an empty array, not an error.
    for (const std::string& picture : pictures->ids)
        if (pictures->sources.contains(picture)) items.emplace_back(picture);
    json::Object reply;
    reply.insert_or_assign("items", json::Value(std::move(items)));
    // One status covers the whole gallery; the key is present even without one, holding null.
    reply.insert_or_assign("missing",
                           pictures->status ? json::Value(std::string(status_name(*pictures->status))) : json::Value());
    invoke.reply.ok(json::Value(std::move(reply)));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"gallery_pictures", CommandMode::Task, wrap_gallery_pictures},
});

}  // namespace

// The span doesn't own the rows; it stays valid because kRows has static storage.
std::span<const CommandRow> gallery_picture_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::culling_window::gallery_pictures
