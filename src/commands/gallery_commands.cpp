#include "commands/gallery_commands.hpp"

#include <array>
#include <thread>

#include "account/runtime.hpp"
#include "account/store.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "gallery/actions.hpp"
#include "gallery/commands.hpp"
#include "gallery/housekeeping.hpp"
#include "gallery/send.hpp"
#include "gallery/share.hpp"
#include "json/record.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/opener/opener.hpp"

namespace folio_harbor::commands {

namespace {

namespace gc = gallery::commands;

// The account area behind the galleries' view of the session.
class AccountAreaSession final : public gc::AccountSession {
public:
    std::expected<std::string, std::string> token() override { return account::session_token(); }
    std::optional<std::string> account_id() override { return account::account_id(); }
    void sign_out() override {
        account::store::clear(*platform::keychain::shared_keychain());
        account::runtime::reset();
    }
};

void wire_account() {
    static const bool wired = [] {
        gc::set_account_session(std::make_shared<AccountAreaSession>());
        return true;
    }();
    (void)wired;
}

void answer_record(Invoke& invoke, std::expected<gallery::GalleryRecord, std::string> record) {
    if (!record) return reply_error(invoke, CommandError(std::move(record.error())));
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(*record))));
}

void wrap_gallery_cancel(Invoke& invoke) {
    gc::CANCEL.exchange(true);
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
    if (!address) return reply_error(invoke, CommandError(std::move(address.error())));
    if (auto opened = platform::opener::open_detached(*address); !opened)
        return reply_error(invoke, CommandError("gallery.open_failed: " + opened.error()));
    invoke.reply.ok(json::Value(*address));
}

void wrap_gallery_qr(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    auto record = gc::store().load(id);
    if (!record) return reply_error(invoke, CommandError(std::move(record.error())));
    auto qr = gallery::share::qr_path(record->url);
    if (!qr) return reply_error(invoke, CommandError(std::move(qr.error())));
    invoke.reply.ok(json::to_value(*qr));
}

void wrap_gallery_list(Invoke& invoke) {
    wire_account();
    const bool running = gc::RUNNING.load();
    const auto store = gc::store();
    auto records = store.list();
    json::Array listed;
    for (auto& record : records) {
        if (record.state == gallery::RecordState::uploading && !running) {
            // The upload it describes was interrupted (the application ended during it).
            const std::lock_guard lock(gallery::store::WRITE);
            if (auto fresh = store.read_whole(record.id)) {
                fresh->state = gallery::RecordState::incomplete;
                (void)store.write(*fresh, false);
            }
            record.state = gallery::RecordState::incomplete;
        }
        record.items.clear();
        if (record.results.size() > 1) record.results.erase(record.results.begin(), record.results.end() - 1);
        listed.push_back(json::to_value(record));  // items are dropped above
    }
    invoke.reply.ok(json::Value(std::move(listed)));
}

void wrap_gallery_get(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    answer_record(invoke, gc::store().load(id));
}

enum class MarkKind { selection, approval };

const json::EnumNames<MarkKind>& json_enum(json::Tag<MarkKind>) {
    static const json::EnumNames<MarkKind> names{
        "MarkKind", {{MarkKind::selection, "selection"}, {MarkKind::approval, "approval"}}};
    return names;
}

void wrap_gallery_mark_applied(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, kind, args.required<MarkKind>("kind"));
    CORVANE_TRY_ARG(invoke, hash, args.required<std::string>("hash"));
    CORVANE_TRY_ARG(invoke, copied, args.optional<std::uint32_t>("copied"));
    CORVANE_TRY_ARG(invoke, missing, args.optional<std::uint32_t>("missing"));
    std::optional<std::pair<std::uint32_t, std::uint32_t>> counts;
    if (copied && missing) counts = std::pair{*copied, *missing};
    const auto store = gc::store();
    const std::lock_guard lock(gallery::store::WRITE);
    auto record = store.read_whole(id);
    if (!record) return reply_error(invoke, CommandError(std::move(record.error())));
    const bool marked =
        gallery::store::mark_applied_counted(*record, kind == MarkKind::approval, hash, gc::now_ms(), counts);
    if (auto written = store.write(*record, false); !written)
        return reply_error(invoke, CommandError(std::move(written.error())));
    if (!marked) return reply_error(invoke, CommandError("gallery.bad_request: no such result"));
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(*record))));
}

void wrap_gallery_action(Invoke& invoke) {
    wire_account();
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, raw, args.required<json::Value>("action"));
    auto action = gc::read_action(raw);
    if (!action) return invoke.reply.err(invalid_args("action", invoke.command, action.error()).reply_value());
    const auto store = gc::store();
    auto record = store.load(id);
    if (!record) return reply_error(invoke, CommandError(std::move(record.error())));
    auto connection = gc::connect(*record);
    if (!connection) return reply_error(invoke, CommandError(std::move(connection.error())));
    if (std::holds_alternative<gc::Delete>(*action) && record->state == gallery::RecordState::uploading &&
        gc::RUNNING.load())
        gc::CANCEL.exchange(true);
    answer_record(invoke, gc::act(connection->api, connection->credentials, store, id, *action));
}

void wrap_gallery_resume(Invoke& invoke) {
    wire_account();
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("onProgress"));
    const auto store = gc::store();
    auto record = store.load(id);
    if (!record) return reply_error(invoke, CommandError(std::move(record.error())));
    if (record->state != gallery::RecordState::incomplete || record->unfinished)
        return reply_error(invoke, CommandError("gallery.bad_request: nothing to resume"));
    auto connection = gc::connect(*record);
    if (!connection) return reply_error(invoke, CommandError(std::move(connection.error())));
    if (gc::RUNNING.exchange(true)) return reply_error(invoke, CommandError("gallery.busy: a gallery is being sent"));
    gc::CANCEL.exchange(false);
    gallery::GalleryRecord written;
    {
        const std::lock_guard lock(gallery::store::WRITE);
        auto fresh = store.read_whole(id);
        if (fresh) {
            fresh->state = gallery::RecordState::uploading;
            if (auto saved = store.write(*fresh, false); !saved) fresh = std::unexpected(saved.error());
        }
        if (!fresh) {
            gc::RUNNING.store(false);
            return reply_error(invoke, CommandError(std::move(fresh.error())));
        }
        written = std::move(*fresh);
    }
    // The upload goes on after the reply, on its own thread; it lowers RUNNING when it ends.
    std::thread([api = std::move(connection->api), token = connection->credentials.token, store, id,
                 progress]() mutable {
        gallery::send::upload_task(
            api, token, store, id, gc::uploads_root() / id, gc::CANCEL,
            [&progress](const json::Value& message) { progress.send(message); }, gc::RUNNING);
    }).detach();
    invoke.reply.ok(json::to_value(gallery::for_interface(std::move(written))));
}

void wrap_gallery_refresh(Invoke& invoke) {
    wire_account();
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    auto refreshed = gc::refresh(id);
    if (!refreshed) return reply_error(invoke, CommandError(std::move(refreshed.error())));
    json::Object reply;
    reply.insert_or_assign("record", json::to_value(gallery::for_interface(std::move(refreshed->record))));
    reply.insert_or_assign("newResult", json::Value(refreshed->new_result));
    invoke.reply.ok(json::Value(std::move(reply)));
}

void wrap_gallery_remove(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    auto removed = gallery::housekeeping::remove(gc::store(), gc::uploads_root(), id, gc::now_ms());
    if (!removed) return reply_error(invoke, CommandError(std::move(removed.error())));
    invoke.reply.ok(json::Value(nullptr));
}

void wrap_gallery_cleanup(Invoke& invoke) {
    wire_account();
    const auto store = gc::store();
    if (!gallery::housekeeping::clean_scratch(store, gc::uploads_root())) return invoke.reply.ok(json::Value(0));
    auto api = gc::server();
    if (!api) return reply_error(invoke, CommandError(std::move(api.error())));
    auto creds = gc::credentials();
    if (!creds) return invoke.reply.ok(json::Value(0));
    std::uint32_t deleted = 0;
    for (const auto& record : store.list()) {
        if (record.state != gallery::RecordState::incomplete || !record.unfinished || record.server != api->base())
            continue;
        if (gc::act(*api, *creds, store, record.id, gc::Delete{})) ++deleted;
    }
    invoke.reply.ok(json::Value(deleted));
}

void wrap_gallery_usage(Invoke& invoke) {
    wire_account();
    auto usage = gc::usage();
    if (!usage) return reply_error(invoke, CommandError(std::move(usage.error())));
    invoke.reply.ok(*usage ? json::to_value(**usage) : json::Value(nullptr));
}

constexpr std::array kRows = std::to_array<CommandRow>({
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
});

}  // namespace

std::span<const CommandRow> gallery_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
