/*
 * Connects the culling window with the delivery store, where exported selection files are
 * registered by code. A command takes a copy of the open shoot where it needs one, brings the
 * typed code or key to its stored form, opens the store for that one call and looks up the
 * package. A reply is accepted when the package carries the open shoot's key; an export from
 * elsewhere can first be adopted, if enough of its names are found among the open frames. Failures
 * travel as text that starts with a code such as "storage_error".
 */
#include "commands/offline_selection/replies.hpp"

#include <sys/stat.h>

#include <array>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/delivery_packages.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "culling_session/recent.hpp"
#include "json/record.hpp"

namespace folio_harbor::commands::offline_selection {

namespace fs = std::filesystem;
namespace dp = storage::delivery_packages;
namespace sr = storage::selection_replies;
using culling_session::CullWindowState;
using culling_session::Session;

fs::path store_path() { return culling_session::culling_dir() / "delivery.sqlite"; }

// Can be called before each use of the store: create_directories reports no error for a folder
// that is already there. A path without a parent skips that step.
std::expected<storage::Connection, std::string> open_store(const fs::path& path) {
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) return std::unexpected("storage_error: " + error.message());
    }
    auto connection = sr::open_store_connection(path);
    if (!connection) return std::unexpected("storage_error: " + connection.error().message());
    return std::move(*connection);
}

// Frames with the same stem fall together in the set, so it can be smaller than the frame list.
std::set<std::string> open_stems(std::span<const culling_engine::signals::CullFrame> frames) {
    std::set<std::string> stems;
    for (const auto& frame : frames) stems.insert(culling_session::frame_stem(frame));
    return stems;
}

// Counts items and not distinct names: two items with the same id count twice, which keeps the
// result comparable with items.size().
std::size_t names_in_shoot(const dp::DeliveryPackage& package, const std::set<std::string>& stems) {
    std::size_t count = 0;
    for (const auto& item : package.items)
        if (stems.contains(item.item_id)) ++count;
    return count;
}

namespace {

// Lets callers that merely look something up leave the disk untouched, as open_store would create
// the folder. lstat does not follow links, so a symbolic link at this path counts as no store, as
// do a folder and a failed lstat.
bool store_exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// At least 90 % of the package's items are frames of the open shoot.
bool names_match(const dp::DeliveryPackage& package, const std::set<std::string>& stems) {
    // Whole-number form of the 90 % rule: 9 of 10 items give 900 >= 900 and match, 8 of 9 give 800
    // >= 810 and do not. Without the empty test a package with no items would match every shoot,
    // since 0 >= 0.
    return !package.items.empty() && names_in_shoot(package, stems) * 100 >= package.items.size() * 90;
}

// A copy of what the commands need from the session; it stays usable if the session closes or
// changes during the store work.
struct OpenShoot {
    std::vector<culling_engine::signals::CullFrame> frames;
    std::string key;
};

// Copies inside the callback and returns values, so that no reference into the session leaves
// with_session. Empty when no session is open.
std::optional<OpenShoot> open_shoot(CullWindowState& state) {
    return state.with_session([](const std::optional<Session>& s) -> std::optional<OpenShoot> {
        if (!s) return std::nullopt;
        return OpenShoot{s->frames, s->key};
    });
}

constexpr std::string_view kNoSession = "selection.no_session: no culling session is open";
constexpr std::string_view kNotACode = "selection.bad_request: not a reply code";
constexpr std::string_view kOtherShoot = "selection.other_shoot: the reply belongs to another shoot";

// The fields are handed to sr::store_reply as they came; a part count or part it refuses comes
// back as "selection.bad_request".
struct StoreReplyRequest {
    std::string code;
    std::uint32_t parts = 0;
    std::vector<sr::ReplyPart> received;
};

const json::Fields<StoreReplyRequest>& json_record(json::Tag<StoreReplyRequest>) {
    using R = StoreReplyRequest;
    // Static, because the function returns a reference that must outlive the call.
    static const json::Fields<R> fields{
        "StoreReplyRequest",
        json::field("code", &R::code),
        json::field("parts", &R::parts),
        json::field("received", &R::received),
    };
    return fields;
}

}  // namespace

std::expected<void, std::string> forget_shoot_selections(std::string_view key) {
    const fs::path path = store_path();
    // With no store there is nothing to forget, and stopping here keeps a mere cleanup from
    // creating the folder.
    if (!store_exists(path)) return {};
    auto connection = open_store(path);
    if (!connection) return std::unexpected(std::move(connection.error()));
    if (auto forgotten = sr::forget_shoot(*connection, key); !forgotten)
        return std::unexpected("culling record: " + forgotten.error().message());
    return {};
}

namespace {

void fail(Invoke& invoke, std::string_view text) { reply_error(invoke, CommandError(std::string(text))); }

// Works without an open session too; sameShoot and namesMatch are then false. Text that is not a
// code, an unknown code and a package of another kind all reply null, while store failures reply
// an error.
void wrap_cull_selection_package(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, typed, args.required<std::string>("code"));
    const auto shoot = open_shoot(state);
    const auto code = delivery_packages::normalised_code(typed);
    if (!code) return invoke.reply.ok(json::Value());
    auto connection = open_store(store_path());
    if (!connection) return fail(invoke, connection.error());
    auto package = dp::find_delivery_package(*connection, *code);
    if (!package) return fail(invoke, "storage_error: " + package.error().message());
    if (!*package || (*package)->kind != "selection") return invoke.reply.ok(json::Value());
    auto section = sr::find_section(*connection, *code);
    if (!section) return fail(invoke, "storage_error: " + section.error().message());
    // shoot_key is optional, and an empty one equals no key, so a package without a shoot is not
    // the same shoot.
    const bool same_shoot = shoot && (*package)->shoot_key == shoot->key;
    // Stays null when the package has no shoot key, when no recent entry has that key, or when the
    // entry found has an empty folder name.
    json::Value folder_name;
    if ((*package)->shoot_key)
        for (const auto& recent : culling_session::recent::list_at(culling_session::recent::recent_path()))
            if (recent.key == *(*package)->shoot_key) {
                if (!recent.folder_name.empty()) folder_name = json::Value(recent.folder_name);
                break;
            }
    // Worked out just for a package of another shoot, where adopting it is a choice. For the same
    // shoot it is false even if every name matches.
    const bool match = shoot && !same_shoot && names_match(**package, open_stems(shoot->frames));
    json::Object reply;
    reply.insert_or_assign("package", json::to_value(**package));
    reply.insert_or_assign("section", *section ? json::to_value(**section) : json::Value());
    reply.insert_or_assign("sameShoot", json::Value(same_shoot));
    reply.insert_or_assign("folderName", std::move(folder_name));
    reply.insert_or_assign("namesMatch", json::Value(match));
    invoke.reply.ok(json::Value(std::move(reply)));
}

// Each check needs the one before it: a session, a well-formed code, a known package, then the
// same shoot. Nothing is written until all have passed.
void wrap_cull_store_selection_reply(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, request, args.required<StoreReplyRequest>("request"));
    const auto shoot = open_shoot(state);
    if (!shoot) return fail(invoke, kNoSession);
    const auto code = delivery_packages::normalised_code(request.code);
    if (!code) return fail(invoke, kNotACode);
    auto connection = open_store(store_path());
    if (!connection) return fail(invoke, connection.error());
    auto package = dp::find_delivery_package(*connection, *code);
    if (!package) return fail(invoke, "storage_error: " + package.error().message());
    if (!*package) return fail(invoke, "selection.unknown_code");
    // A package with no shoot key is refused here as well. An export from another key has to go
    // through cull_adopt_selection_file before its replies are taken.
    if ((*package)->shoot_key != shoot->key) return fail(invoke, kOtherShoot);
    auto outcome = sr::store_reply(*connection, *code, request.parts, request.received, culling_session::now_ms());
    if (!outcome) return fail(invoke, "selection.bad_request: " + outcome.error().message());
    invoke.reply.ok(json::Value(std::string(sr::to_word(*outcome))));
}

// Here the shoot key may differ, as changing it is the purpose; the 90 % name test takes its
// place. It measures the package of the typed code and no other section of the same export.
void wrap_cull_adopt_selection_file(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, typed, args.required<std::string>("code"));
    const auto shoot = open_shoot(state);
    if (!shoot) return fail(invoke, kNoSession);
    const auto code = delivery_packages::normalised_code(typed);
    if (!code) return fail(invoke, kNotACode);
    auto connection = open_store(store_path());
    if (!connection) return fail(invoke, connection.error());
    auto package = dp::find_delivery_package(*connection, *code);
    if (!package) return fail(invoke, "storage_error: " + package.error().message());
    if (!*package) return fail(invoke, "selection.unknown_code");
    // A package of another kind gets the same refusal as one whose names do not fit.
    if ((*package)->kind != "selection" || !names_match(**package, open_stems(shoot->frames)))
        return fail(invoke, kOtherShoot);
    auto moved = sr::adopt_selection_set(*connection, *code, shoot->key);
    if (!moved) return fail(invoke, "storage_error: " + moved.error().message());
    invoke.reply.ok(json::Value());
}

void wrap_cull_offline_picks(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, typed_key, args.required<std::string>("key"));
    // Keys are written in lower case; any other text has no picks and opens nothing.
    std::string key = typed_key;
    // Folds just the hex letters, so "3F" becomes "3f"; a letter such as 'G' is left as typed for
    // is_session_key to judge.
    for (char& c : key)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    const fs::path path = store_path();
    // Both cases reply an empty OfflinePicks and not an error, so a shoot that was never exported
    // reads as one without picks.
    if (!culling_session::is_session_key(key) || !store_exists(path))
        return invoke.reply.ok(json::to_value(sr::OfflinePicks{}));
    auto connection = open_store(path);
    if (!connection) return fail(invoke, connection.error());
    auto picks = sr::shoot_picks(*connection, key);
    if (!picks) return fail(invoke, "storage_error: " + picks.error().message());
    invoke.reply.ok(json::to_value(*picks));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"cull_selection_package", CommandMode::Task, wrap_cull_selection_package},
    {"cull_store_selection_reply", CommandMode::Task, wrap_cull_store_selection_reply},
    {"cull_adopt_selection_file", CommandMode::Task, wrap_cull_adopt_selection_file},
    {"cull_offline_picks", CommandMode::Task, wrap_cull_offline_picks},
});

}  // namespace

std::span<const CommandRow> offline_selection_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::offline_selection
