/*
 * Answers the interface's gallery commands: each handler reads its arguments, works on the stored
 * records, the gallery service or both, and replies with a value or an error text. Creating and
 * resuming claim the shared `running` flag, save a record as the one being sent, and hand the
 * sending to a single background thread that lowers the flag at its end. The shared `cancel` flag
 * asks that work to stop and is lowered again only by the next claimant. Handlers that rewrite a
 * record themselves read it whole and write it back under the store's lock. Handlers that need the
 * account install a session through `wire_account` before anything else.
 */
#include "commands/gallery_commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

#include "account/runtime.hpp"
#include "account/store.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_frame.hpp"
#include "commands/help_commands.hpp"
#include "commands/service_errors.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/jpeg_export.hpp"
#include "gallery/actions.hpp"
#include "gallery/commands.hpp"
#include "gallery/housekeeping.hpp"
#include "gallery/send.hpp"
#include "gallery/share.hpp"
#include "gallery/upload.hpp"
#include "json/record.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/opener/opener.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

namespace {

namespace gc = gallery::commands;

// The account area behind the galleries' view of the session.
class AccountAreaSession final : public gc::AccountSession {
public:
    // `state` may be null; signing out then clears only the keychain.
    explicit AccountAreaSession(account::runtime::AccountState* state) : state_(state) {}
    // The token is asked for at each call and not kept here, so a sign-out or a new sign-in shows
    // at the next request.
    std::expected<std::string, gallery::GalleryError> token() override {
        if (auto token = account::session_token()) return std::move(*token);
        return std::unexpected(
            gallery::GalleryError{gallery::GalleryError::Kind::SignedOut, "sign in to use the client gallery"});
    }
    std::optional<std::string> account_id() override { return account::account_id(); }
    // Clears the stored session first, then drops the running account state where the host has
    // one.
    void sign_out() override {
        account::store::clear(*platform::keychain::shared_keychain());
        if (state_ != nullptr) state_->run.reset();
    }

private:
    // Not owned; null when the host has no account state.
    account::runtime::AccountState* state_;
};

// The host's account state outlives every command.
void wire_account(const Invoke& invoke) {
    // Without an application or a registered state this is null, which `AccountAreaSession`
    // accepts. The session is installed anew by each command that calls this.
    auto* state = invoke.app != nullptr ? invoke.app->states().find<account::runtime::AccountState>() : nullptr;
    gc::set_account_session(std::make_shared<AccountAreaSession>(state));
}

// Takes the record by value so that it can be moved through `for_interface` on its way into the
// reply.
void answer_record(Invoke& invoke, std::expected<gallery::GalleryRecord, gallery::GalleryError> record) {
    if (!record) return reply_error(invoke, CommandError(reply_text(record.error())));
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(*record))));
}

// The upload goes on after the reply as a job of its own; it lowers `running` when it ends.
void upload_in_background(GalleryUploads& uploads, gallery::api::Api api, std::string token,
                          const gallery::Store& store, std::string id, Channel progress) {
    // The handler returns while this job still runs, so the job owns its connection, token, id and
    // progress channel, and has its own store handle. Only `uploads` is held by reference; that
    // holds because its destructor joins the thread.
    uploads.start([&uploads, api = std::move(api), token = std::move(token), store, id = std::move(id),
                   progress = std::move(progress)] {
        gallery::send::upload_task(
            api, token, store, id, gc::uploads_root() / id, uploads.cancel,
            [&progress](const json::Value& message) { progress.send(message); }, reply_text<gallery::GalleryError>,
            uploads.running);
    });
}

// Worker threads of a preparation: the processors, 4 when unknown, at most 8.
std::size_t copy_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    // The zero test has to come before the cap, or an unknown count would give no threads at all.
    // 16 processors give 8 threads, 2 give 2, and 0 gives 4.
    return std::min<std::size_t>(n == 0 ? 4 : n, 8);
}

// Lowers `running` when a creation ends before handing it to the upload.
struct RunningRelease {
    std::atomic<bool>& running;
    // Cleared once the upload has taken over lowering the flag. While it is set, every early
    // return and every exception frees the flag for the next creation.
    bool armed = true;
    ~RunningRelease() {
        if (armed) running.store(false);
    }
};

// Removes the scratch folder "new" on every path once made; after a successful opening it is
// no longer there.
struct ScratchRelease {
    std::filesystem::path path;
    ~ScratchRelease() {
        // The overload with an error code is used because a destructor must not throw; a folder
        // that cannot be removed is left behind. An empty path stands for nothing to remove.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// A full quota and a cancellation are answered as ok values, not as errors, so the interface
// receives their figures in structured form.
void reply_outcome(Invoke& invoke, const gallery::upload::Outcome& outcome) {
    invoke.reply.ok(gallery::upload::outcome_value(outcome));
}

// The order matters: request, files, shoot, album and texts are checked before the service is
// asked and before `running` is claimed, so a refused request never blocks another one. After the
// claim, guards undo the flag and the scratch folder on every return until the upload takes over.
void wrap_gallery_create(Invoke& invoke) {
    using namespace gallery::upload;
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, request, args.required<gc::CreateRequest>("request"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("onProgress"));
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));

    if (auto checked = gc::check(request, true); !checked)
        return reply_error(invoke, CommandError(reply_text(checked.error())));
    // The guard's descriptor path of the logo stays valid while `logo` lives.
    auto logo = check_export_reads(request.project_path, request.assets, request.logo_watermark);
    if (!logo) return reply_error(invoke, logo.error());

    gallery::upload::Job job;
    // Declared outside the block below because `job.photos` is still read through this folder in
    // the preparation, long after that block has ended.
    std::optional<platform::fs::HeldFolder> held_shoot;
    if (!request.frames.empty()) {
        // Asked for only when frames are requested, so a gallery made from an album alone needs no
        // culling state.
        CORVANE_TRY_ARG(invoke, cull, args.state<culling_session::CullWindowState>("cull"));
        struct Shoot {
            std::vector<culling_engine::signals::CullFrame> frames;
            std::string folder;
            std::string key;
            std::optional<platform::fs::FolderIdentity> folder_identity;
        };
        // Copies what is needed while the session is accessible, so frames, folder, key and
        // identity come from the same session and the slow work afterwards does not depend on it
        // staying open.
        auto shoot = cull.with_session([](const std::optional<culling_session::Session>& s) -> std::optional<Shoot> {
            if (!s) return std::nullopt;
            return Shoot{s->frames, s->folder, s->key, s->folder_identity};
        });
        if (!shoot) return reply_error(invoke, CommandError("gallery.no_session: no culling session is open"));
        for (const auto position : request.frames) {
            // Positions are zero-based indexes into the session's frames: with 3 frames, 2 is the
            // last one accepted and 3 is refused.
            if (position >= shoot->frames.size())
                return reply_error(invoke, CommandError("gallery.bad_request: no such frame"));
            job.photos.push_back(shoot->frames[position]);
            // Keeps `recommended` parallel to `photos`, one flag for each picture at the same
            // index. Frames {4, 7} with recommended {7} give {false, true}; a recommended position
            // that is not among the frames has no effect.
            job.recommended.push_back(std::find(request.recommended.begin(), request.recommended.end(), position) !=
                                      request.recommended.end());
        }
        job.shoot = shoot->folder;
        // A session without a key gets one computed from its folder. The original folder is used
        // here, before the photos are redirected through the held one.
        job.shoot_key = shoot->key.empty() ? culling_session::session_key(shoot->folder) : shoot->key;
        // The pictures are read through the shoot folder held until the gallery is sent.
        auto held = culling_session::hold_shoot(shoot->folder, shoot->folder_identity);
        if (!held) return reply_error(invoke, CommandError("gallery.folder: " + held.error()));
        // Must come before `held` is moved away. `job.shoot` keeps the folder as the session named
        // it; only the photos change.
        job.photos = culling_engine::through_folder(job.photos, shoot->folder, *held);
        held_shoot = std::move(*held);
    }
    auto note = gc::note_of(request);
    if (!note) return reply_error(invoke, CommandError(reply_text(note.error())));
    if (request.album) {
        // The index is built once and serves both gates below and the job itself, so the album is
        // prepared with the same index it was checked with.
        auto held = build_held_asset_index(*request.album, request.project_path, request.assets,
                                           thumbnail_lookup_of(invoke), read_roots.snapshot());
        if (!held) return reply_error(invoke, CommandError(export_engine::error_string(held.error())));
        auto index = std::move(*held);
        if (auto gate = ensure_analysed_preflight(*request.album, index, request.project_path); !gate)
            return reply_error(invoke, CommandError(export_engine::error_string(gate.error())));
        if (auto gate = export_engine::jpeg::ensure_preflight(*request.album, index); !gate)
            return reply_error(invoke, CommandError(export_engine::error_string(gate.error())));
        // Album and index are moved into the job only after both gates have read them;
        // `request.album` must not be used from here on.
        job.album.emplace(std::move(*request.album), std::move(index));
    }
    auto names = gc::one_line(request.names, 120, "names");
    if (!names) return reply_error(invoke, CommandError(reply_text(names.error())));
    auto studio = gc::one_line(request.studio, 80, "studio");
    if (!studio) return reply_error(invoke, CommandError(reply_text(studio.error())));
    auto contact = gc::one_line(request.contact, 120, "contact");
    if (!contact) return reply_error(invoke, CommandError(reply_text(contact.error())));
    {
        // Trims blanks at both ends: in "  Day \n" the first kept character is at 2 and the last
        // at 4, which gives a length of 3. A title of blanks alone has no first character and
        // becomes empty; `substr` would throw if it were called with npos as its start.
        const auto first = request.title.find_first_not_of(" \t\n\r\f\v");
        const auto last = request.title.find_last_not_of(" \t\n\r\f\v");
        job.title = first == std::string::npos ? std::string() : request.title.substr(first, last - first + 1);
    }
    job.names = std::move(*names);
    job.studio = std::move(*studio);
    job.contact = std::move(*contact);
    job.note = std::move(*note);
    job.marks = gallery::web_copy::Marks{request.logo_watermark, request.watermark};
    job.selection = request.selection;
    job.approval = request.approval;

    // Server and credentials are settled before the claim, so a failure here has no flag to give
    // back.
    auto api = gc::server();
    if (!api) return reply_error(invoke, CommandError(reply_text(api.error())));
    auto creds = gc::credentials();
    if (!creds) return reply_error(invoke, CommandError(reply_text(creds.error())));
    // The exchange tests and claims in one step, so two commands arriving together cannot both
    // find the flag free. `wrap_gallery_resume` claims the same flag, which leaves one gallery
    // being sent at a time.
    if (uploads.running.exchange(true))
        return reply_error(invoke, CommandError("gallery.busy: a gallery is being sent"));
    // Must stand after the claim: built earlier, it would lower the flag of the upload in progress
    // when this creation is refused as busy.
    RunningRelease running{uploads.running};
    // Lowered only now, because before the claim it belongs to the gallery being sent. A
    // cancellation left over from earlier would otherwise stop this creation at its start.
    uploads.cancel.exchange(false);

    // The month's usage; without it the creation goes on unchecked.
    std::optional<gallery::wire::Usage> usage;
    if (auto address = api->path_url("/v1/usage")) {
        if (auto sent = api->send("GET", *address, creds->token, std::nullopt, gallery::api::Retry::Repeatable,
                                  gallery::api::NEVER)) {
            if (auto read = gallery::wire::read<gallery::wire::Usage>(sent->body)) usage = std::move(*read);
        }
    }
    // Caps the sum instead of wrapping. The largest value less 1, plus 5, would wrap to 3 and slip
    // under the limit; the test subtracts, so it cannot overflow itself.
    auto saturating = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    // The limit is inclusive: with a limit of 10, 9 used passes and 10 used is refused, since 11
    // exceeds it. Asking before the preparation spares the work of making copies that could not be
    // sent.
    if (usage && saturating(usage->galleries.used, 1) > usage->galleries.limit)
        return reply_outcome(
            invoke, MonthlyQuota{"galleries", usage->galleries.used, usage->galleries.limit, 1, usage->resets_at});

    auto scratch = gc::Scratch::create();
    if (!scratch) return reply_error(invoke, CommandError(reply_text(scratch.error())));
    const ScratchRelease scratch_release{scratch->path()};

    // Always replaced below, or the wrapper answers the exception.
    std::expected<Prepared, gallery::GalleryError> prepared = std::unexpected(gallery::GalleryError{});
    // An exception is answered here as an internal error; the guards above still lower the flag
    // and remove the scratch folder.
    try {
        prepared = prepare(job, scratch->path(), copy_threads(), kMaxItems, kMaxBytes, uploads.cancel,
                           [&progress](const json::Value& record) { progress.send(record); });
    } catch (const std::exception& e) {
        return reply_error(invoke, CommandError(std::string("internal: ") + e.what()));
    }
    if (!prepared) return reply_error(invoke, CommandError(reply_text(prepared.error())));
    // Without an error, the preparation yields either an outcome that ends the creation here or
    // the finished copies. `copies` refers into `prepared`, which has to outlive the opening
    // below.
    if (const auto* outcome = std::get_if<Outcome>(&*prepared)) return reply_outcome(invoke, *outcome);
    const auto& copies = std::get<Copies>(*prepared);
    // The size is known only once the copies exist, so the byte limit is checked here, apart from
    // the count of galleries.
    if (usage && saturating(usage->bytes.used, copies.bytes) > usage->bytes.limit)
        return reply_outcome(
            invoke, MonthlyQuota{"bytes", usage->bytes.used, usage->bytes.limit, copies.bytes, usage->resets_at});

    const auto store = uploads.store();
    auto opened = open(
        *api, creds->token, creds->key, store, job, copies, gc::uploads_root(), uploads.cancel,
        [] { gc::account_session()->sign_out(); }, gc::now_ms());
    if (!opened) {
        // A cancellation during the opening is an expected outcome, not an error for the interface
        // to show.
        if (opened.error().kind == gallery::GalleryError::Kind::Cancelled) return reply_outcome(invoke, Cancelled{});
        return reply_error(invoke, CommandError(reply_text(opened.error())));
    }
    // From here the upload lowers the flag. Left armed, the guard would lower it when this handler
    // returns, and a second gallery could start while the first is still being sent.
    running.armed = false;
    // Copied before `opened` is moved into the reply.
    const std::string id = opened->id;
    // The upload starts before the reply is given, so progress messages can reach the interface
    // ahead of the created record.
    upload_in_background(uploads, std::move(*api), creds->token, store, id, progress);
    reply_outcome(invoke, Created{std::move(*opened)});
}

void wrap_gallery_cancel(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    // Only raises the flag and does not wait: the reply does not mean that the sending has ended.
    // With nothing being sent it does no harm, since the next creation or resumption lowers it
    // after its claim.
    uploads.cancel.exchange(true);
    invoke.reply.ok(json::Value(nullptr));
}

void wrap_gallery_config(Invoke& invoke) {
    json::Object config;
    config.insert_or_assign("enabled", json::Value(true));
    config.insert_or_assign("staging", json::Value(!gallery::api::is_product(gc::service_address())));
    config.insert_or_assign("identityRequired", json::Value(true));
    invoke.reply.ok(json::Value(std::move(config)));
}

void wrap_gallery_share(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, kind, args.required<gallery::share::ShareKind>("kind"));
    CORVANE_TRY_ARG(invoke, message, args.required<std::string>("text"));
    CORVANE_TRY_ARG(invoke, subject, args.optional<std::string>("subject"));
    auto address =
        gallery::share::share_url(kind, message, subject ? std::optional<std::string_view>(*subject) : std::nullopt);
    if (!address) return reply_error(invoke, CommandError(reply_text(address.error())));
    if (auto opened = platform::opener::open_detached(*address); !opened)
        return reply_error(invoke, CommandError("gallery.open_failed: " + opened.error()));
    invoke.reply.ok(json::Value(*address));
}

// Only web and mail addresses: a path or another scheme could make the desktop run a file.
bool openable_address(std::string_view address) {
    auto starts = [&](std::string_view prefix) {
        if (address.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://") && !starts("mailto:")) return false;
    // Refuses control characters anywhere in the address, line breaks and DEL included. Bytes from
    // 0x80 up pass, so UTF-8 text is not refused here.
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

void wrap_open_address(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, address, args.required<std::string>("address"));
    if (!openable_address(address))
        return reply_error(invoke, CommandError(std::string("address.open_failed: not a web or mail address")));
    if (auto opened = help::open_address(address); !opened) return reply_error(invoke, std::move(opened.error()));
    invoke.reply.ok(json::Value(nullptr));
}

void wrap_gallery_qr(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    auto record = uploads.store().load(id);
    if (!record) return reply_error(invoke, CommandError(reply_text(record.error())));
    auto qr = gallery::share::qr_path(record->url);
    if (!qr) return reply_error(invoke, CommandError(reply_text(qr.error())));
    invoke.reply.ok(json::to_value(*qr));
}

void wrap_gallery_list(Invoke& invoke) {
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    const bool running = uploads.running.load();
    const auto store = uploads.store();
    auto records = store.list();
    json::Array listed;
    // The trimming below changes only these listed copies. The one change written back is the
    // corrected state, and it goes through a separate full read.
    for (auto& record : records) {
        if (record.state == gallery::RecordState::uploading && !running) {
            // The upload it describes was interrupted (the application ended during it).
            const std::lock_guard lock(store.lock());
            // Corrects the record as read whole under the lock, not the listed copy, so nothing
            // else in it is lost. A failed read or write is passed over: the reply shows the
            // record as incomplete all the same, and a later listing tries again.
            if (auto fresh = store.read_whole(record.id)) {
                fresh->state = gallery::RecordState::incomplete;
                (void)store.write(*fresh, false);
            }
            record.state = gallery::RecordState::incomplete;
        }
        record.items.clear();
        // Keeps the newest entry at the end: of three results the first two go. The size test also
        // keeps `end() - 1` from being formed on an empty list.
        if (record.results.size() > 1) record.results.erase(record.results.begin(), record.results.end() - 1);
        listed.push_back(json::to_value(record));  // items are dropped above
    }
    invoke.reply.ok(json::Value(std::move(listed)));
}

void wrap_gallery_get(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    answer_record(invoke, uploads.store().load(id));
}

enum class MarkKind { selection, approval };

// Gives the spellings accepted for the `kind` argument of `wrap_gallery_mark_applied`. The table
// is static because a reference to it is returned.
const json::EnumNames<MarkKind>& json_enum(json::Tag<MarkKind>) {
    static const json::EnumNames<MarkKind> names{
        "MarkKind", {{MarkKind::selection, "selection"}, {MarkKind::approval, "approval"}}};
    return names;
}

void wrap_gallery_mark_applied(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, kind, args.required<MarkKind>("kind"));
    CORVANE_TRY_ARG(invoke, hash, args.required<std::string>("hash"));
    CORVANE_TRY_ARG(invoke, copied, args.optional<std::uint32_t>("copied"));
    CORVANE_TRY_ARG(invoke, missing, args.optional<std::uint32_t>("missing"));
    std::optional<std::pair<std::uint32_t, std::uint32_t>> counts;
    // The counts are used only as a pair; one given without the other is ignored.
    if (copied && missing) counts = std::pair{*copied, *missing};
    const auto store = uploads.store();
    // Held from the read to the write, so a change made by another holder of the lock cannot fall
    // in between and be overwritten.
    const std::lock_guard lock(store.lock());
    auto record = store.read_whole(id);
    if (!record) return reply_error(invoke, CommandError(reply_text(record.error())));
    const bool marked =
        gallery::store::mark_applied_counted(*record, kind == MarkKind::approval, hash, gc::now_ms(), counts);
    if (auto written = store.write(*record, false); !written)
        return reply_error(invoke, CommandError(reply_text(written.error())));
    if (!marked) return reply_error(invoke, CommandError("gallery.bad_request: no such result"));
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(*record))));
}

void wrap_gallery_action(Invoke& invoke) {
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, raw, args.required<json::Value>("action"));
    auto action = gc::read_action(raw);
    // An action of the wrong shape is answered as an invalid argument, in the form for bad
    // arguments rather than as a gallery error.
    if (!action) return invoke.reply.err(invalid_args("action", invoke.command, action.error()).reply_value());
    const auto store = uploads.store();
    auto record = store.load(id);
    if (!record) return reply_error(invoke, CommandError(reply_text(record.error())));
    auto connection = gc::connect(*record);
    if (!connection) return reply_error(invoke, CommandError(reply_text(connection.error())));
    // Deleting the gallery that is being sent first asks its upload to stop. The state test is
    // needed because there is one `cancel` flag for all: deleting a finished gallery must not stop
    // the sending of another.
    if (std::holds_alternative<gc::Delete>(*action) && record->state == gallery::RecordState::uploading &&
        uploads.running.load())
        uploads.cancel.exchange(true);
    answer_record(invoke, gc::act(connection->api, connection->credentials, store, id, *action));
}

void wrap_gallery_resume(Invoke& invoke) {
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("onProgress"));
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    const auto store = uploads.store();
    auto record = store.load(id);
    if (!record) return reply_error(invoke, CommandError(reply_text(record.error())));
    // An incomplete record marked `unfinished` cannot be resumed; those are the ones
    // `wrap_gallery_cleanup` deletes.
    if (record->state != gallery::RecordState::incomplete || record->unfinished)
        return reply_error(invoke, CommandError("gallery.bad_request: nothing to resume"));
    auto connection = gc::connect(*record);
    if (!connection) return reply_error(invoke, CommandError(reply_text(connection.error())));
    // No guard object is used here: the failing branch below lowers the flag by hand, and after
    // success the upload does so.
    if (uploads.running.exchange(true))
        return reply_error(invoke, CommandError("gallery.busy: a gallery is being sent"));
    uploads.cancel.exchange(false);
    gallery::GalleryRecord written;
    {
        const std::lock_guard lock(store.lock());
        // Read again under the lock, because the record loaded above dates from before the claim
        // and may have changed. Saving it as uploading before the thread starts lets
        // `wrap_gallery_list` recognise an interrupted sending later and offer it as incomplete.
        auto fresh = store.read_whole(id);
        if (fresh) {
            fresh->state = gallery::RecordState::uploading;
            // A failed save is turned into a failed `fresh`, so the branch below handles both
            // failures.
            if (auto saved = store.write(*fresh, false); !saved) fresh = std::unexpected(saved.error());
        }
        if (!fresh) {
            // Without this, every later creation and resumption would be answered as busy.
            uploads.running.store(false);
            return reply_error(invoke, CommandError(reply_text(fresh.error())));
        }
        written = std::move(*fresh);
    }
    // Started after the block above has released the store's lock, so the lock is not held while
    // `start` waits for the thread before.
    upload_in_background(uploads, std::move(connection->api), connection->credentials.token, store, id, progress);
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(written))));
}

void wrap_gallery_refresh(Invoke& invoke) {
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    auto refreshed = gc::refresh(uploads.store(), id);
    if (!refreshed) return reply_error(invoke, CommandError(reply_text(refreshed.error())));
    json::Object reply;
    reply.insert_or_assign("record", json::to_value(gallery::for_interface(std::move(refreshed->record))));
    reply.insert_or_assign("newResult", json::Value(refreshed->new_result));
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_gallery_remove(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    // Works with the store and the uploads folder alone; unlike the delete action, it is given no
    // connection or credentials.
    auto removed = gallery::housekeeping::remove(uploads.store(), gc::uploads_root(), id, gc::now_ms());
    if (!removed) return reply_error(invoke, CommandError(reply_text(removed.error())));
    invoke.reply.ok(json::Value(nullptr));
}

void wrap_gallery_cleanup(Invoke& invoke) {
    wire_account(invoke);
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, uploads, args.state<GalleryUploads>("uploads"));
    const auto store = uploads.store();
    // When the scratch cleaning returns false the command ends quietly with 0 and does not ask the
    // service for anything.
    if (!gallery::housekeeping::clean_scratch(store, gc::uploads_root(), uploads.running))
        return invoke.reply.ok(json::Value(0));
    auto api = gc::server();
    if (!api) return reply_error(invoke, CommandError(reply_text(api.error())));
    auto creds = gc::credentials();
    // Missing credentials are no error here: the command replies that nothing was deleted.
    if (!creds) return invoke.reply.ok(json::Value(0));
    std::uint32_t deleted = 0;
    for (const auto& record : store.list()) {
        // Only records that are both incomplete and `unfinished` are deleted, and only those of
        // the server in use, since the connection and credentials belong to that one.
        if (record.state != gallery::RecordState::incomplete || !record.unfinished || record.server != api->base())
            continue;
        // A deletion that fails is not counted and does not end the loop, so one bad record does
        // not keep the others from being cleaned up.
        if (gc::act(*api, *creds, store, record.id, gc::Delete{})) ++deleted;
    }
    invoke.reply.ok(json::Value(deleted));
}

void wrap_gallery_usage(Invoke& invoke) {
    wire_account(invoke);
    auto usage = gc::usage();
    if (!usage) return reply_error(invoke, CommandError(reply_text(usage.error())));
    // An empty usage without an error is replied as null, so the interface can tell it from a
    // failure.
    invoke.reply.ok(*usage ? json::to_value(**usage) : json::Value(nullptr));
}

// The array's size is taken from the rows, so a new command needs only its row here.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"gallery_create", CommandMode::Task, wrap_gallery_create},
    {"gallery_cancel", CommandMode::AtOnce, wrap_gallery_cancel},
    {"gallery_config", CommandMode::AtOnce, wrap_gallery_config},
    {"gallery_share", CommandMode::AtOnce, wrap_gallery_share},
    {"gallery_qr", CommandMode::Task, wrap_gallery_qr},
    {"gallery_list", CommandMode::Task, wrap_gallery_list},
    {"gallery_get", CommandMode::Task, wrap_gallery_get},
    {"gallery_mark_applied", CommandMode::Task, wrap_gallery_mark_applied},
    {"gallery_action", CommandMode::Task, wrap_gallery_action},
    {"gallery_resume", CommandMode::Task, wrap_gallery_resume},
    {"gallery_refresh", CommandMode::Task, wrap_gallery_refresh},
    {"gallery_remove", CommandMode::Task, wrap_gallery_remove},
    {"gallery_cleanup", CommandMode::Task, wrap_gallery_cleanup},
    {"gallery_usage", CommandMode::Task, wrap_gallery_usage},
    {"open_address", CommandMode::Task, wrap_open_address},
});

}  // namespace

// The returned span stays valid because `kRows` has static storage.
std::span<const CommandRow> gallery_command_rows() { return kRows; }

GalleryUploads::GalleryUploads(std::shared_ptr<JobRegistry> jobs) : jobs_(std::move(jobs)) {}

// Builds a new handle at each call, all of them over the same `records_lock_`, so handlers can
// each make their own and still exclude one another.
gallery::Store GalleryUploads::store() const { return gallery::commands::store(records_lock_); }

// The flag is raised before the join so that a running upload can stop early instead of being
// waited for to its end. The join itself is required: destroying a joinable `std::thread` ends the
// program.
GalleryUploads::~GalleryUploads() {
    if (thread_.joinable()) cancel.store(true);
    join();
}

// Expects the caller to have claimed `running`. The mutex keeps `start` and `join` from touching
// `thread_` at the same time.
void GalleryUploads::start(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    // The thread before has lowered `running` already; it only has to be reaped.
    if (thread_.joinable()) thread_.join();
    // Registered before the thread exists, so the job is already known to the registry when this
    // returns.
    Job job = jobs_->start(JobKind::GalleryUpload);
    thread_ = std::thread([this, job = std::move(job), work = std::move(work)]() mutable {
        {
            // Ties the job to `cancel` while the work runs. The inner block ends the relay before
            // the job it was given is moved away.
            const JobFlagRelay relay(job, cancel);
            work();
        }
        // Moving the job into a local ends it when the thread's function returns, not when the
        // closure is destroyed.
        Job ended = std::move(job);
    });
}

// Waits for the upload to end but does not ask it to stop; a caller in a hurry has to raise
// `cancel` first, as the destructor does.
void GalleryUploads::join() {
    const std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
}

}  // namespace folio_harbor::commands
