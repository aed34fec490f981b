#include "gallery/actions.hpp"

#include <fmt/format.h>

#include "gallery/housekeeping.hpp"

namespace folio_harbor::gallery::commands {

namespace {

template <class T>
std::expected<T, GalleryError> decode(const api::Answer& answer) {
    auto read = wire::read<T>(answer.body);
    // The reader's own text does not reach the user here; a short description does.
    if (!read) return std::unexpected(text(api::ApiError::protocol("answer: the reply could not be decoded")));
    return std::move(*read);
}

}  // namespace

std::expected<Action, std::string> read_action(const json::Value& value) {
    if (!value.is_object())
        return std::unexpected(std::string("invalid type: expected an object with the key `action`"));
    const json::Value* tag = value.find("action");
    if (tag == nullptr) return std::unexpected(std::string("missing field `action`"));
    if (!tag->is_string()) return std::unexpected(std::string("invalid type: expected a string for `action`"));
    const std::string& name = *tag->as_string();
    if (name == "lockEdits") {
        const json::Value* locked = value.find("locked");
        if (locked == nullptr) return std::unexpected(std::string("missing field `locked`"));
        if (!locked->as_bool()) return std::unexpected(std::string("invalid type: expected a boolean for `locked`"));
        return LockEdits{*locked->as_bool()};
    }
    if (name == "extend") {
        const json::Value* days = value.find("days");
        if (days == nullptr) return std::unexpected(std::string("missing field `days`"));
        const auto n = days->as_u64();
        if (!n || *n > 255) return std::unexpected(std::string("invalid value: expected u8 for `days`"));
        return Extend{static_cast<std::uint8_t>(*n)};
    }
    if (name == "newPin") return NewPin{};
    if (name == "unlock") return Unlock{};
    if (name == "delete") return Delete{};
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `lockEdits`, `extend`, `newPin`, `unlock`, `delete`", name));
}

std::expected<Connection, GalleryError> connect(const GalleryRecord& record) {
    auto api = server();
    if (!api) return std::unexpected(api.error());
    if (api->base() != record.server)
        return std::unexpected(GalleryError{GalleryError::Kind::OtherServer, "this gallery lives on another server"});
    auto creds = credentials();
    if (!creds) return std::unexpected(creds.error());
    return Connection{std::move(*api), std::move(*creds)};
}

std::expected<GalleryRecord, GalleryError> act(const api::Api& api, const Credentials& credentials, const Store& store,
                                               const std::string& id, const Action& action) {
    if (const auto* extend = std::get_if<Extend>(&action); extend && (extend->days < 1 || extend->days > 7))
        return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, "days"});

    std::optional<std::int64_t> new_expiry;
    std::optional<std::string> new_pin;
    bool not_found = false;
    auto url = [&](std::string_view suffix) { return api.gallery_url(id, suffix); };
    std::expected<api::Answer, api::ApiError> sent = std::unexpected(api::ApiError::protocol("no request"));
    if (const auto* lock = std::get_if<LockEdits>(&action)) {
        auto address = url("/edits");
        if (!address) return std::unexpected(text(address.error()));
        sent =
            api.send("POST", *address, credentials.token, lock->locked ? R"({"locked":true})" : R"({"locked":false})",
                     api::Retry::Repeatable, api::NEVER);
    } else if (const auto* extend = std::get_if<Extend>(&action)) {
        auto address = url("/extend");
        if (!address) return std::unexpected(text(address.error()));
        sent = api.send("POST", *address, credentials.token, fmt::format(R"({{"days":{}}})", extend->days),
                        api::Retry::NonRepeatable, api::NEVER);
    } else if (std::holds_alternative<NewPin>(action)) {
        auto address = url("/pin");
        if (!address) return std::unexpected(text(address.error()));
        sent = api.send("POST", *address, credentials.token, std::nullopt, api::Retry::NonRepeatable, api::NEVER);
    } else if (std::holds_alternative<Unlock>(action)) {
        auto address = url("/unlock");
        if (!address) return std::unexpected(text(address.error()));
        sent = api.send("POST", *address, credentials.token, std::nullopt, api::Retry::Repeatable, api::NEVER);
    } else {
        auto address = url("");
        if (!address) return std::unexpected(text(address.error()));
        sent = api.send("DELETE", *address, credentials.token, std::nullopt, api::Retry::Repeatable, api::NEVER);
        if (!sent && sent.error().kind == api::ApiError::Kind::Server && sent.error().status == 404) {
            not_found = true;
            sent = api::Answer{404, {}, {}};
        }
    }
    if (!sent) return std::unexpected(text(sent.error()));
    if (std::holds_alternative<Extend>(action)) {
        auto extended = decode<wire::Extended>(*sent);
        if (!extended) return std::unexpected(extended.error());
        new_expiry = extended->expires_at;
    } else if (std::holds_alternative<NewPin>(action)) {
        auto pin = decode<wire::Pin>(*sent);
        if (!pin) return std::unexpected(pin.error());
        new_pin = pin->pin;
    }
    const std::int64_t now = now_ms();

    const std::lock_guard lock(store.lock());
    auto record = store.read_whole(id);
    if (!record) return std::unexpected(record.error());
    const std::string old_pin = record->pin;
    if (const auto* edits = std::get_if<LockEdits>(&action)) {
        if (record->status) record->status->edits_locked = edits->locked;
    } else if (new_expiry) {
        record->expires_at = *new_expiry;
        if (record->status) {
            record->status->expires_at = *new_expiry;
            record->status->extended = true;
        }
    } else if (new_pin) {
        record->pin = *new_pin;
    } else if (std::holds_alternative<Unlock>(action)) {
        if (record->status) {
            record->status->pin_locked = false;
            record->status->pin_fails_total = 0;
        }
    } else {
        record->state = not_found ? record->missing_state(credentials.key, now) : RecordState::deleted;
        for (auto& item : record->items) item.pending.reset();
    }
    if (auto written = store.write(*record, record->pin != old_pin); !written) return std::unexpected(written.error());
    return std::move(*record);
}

std::expected<Refresh, GalleryError> refresh(const Store& records, const std::string& id) {
    auto loaded = records.load(id);
    if (!loaded) return std::unexpected(loaded.error());
    auto connection = connect(*loaded);
    if (!connection) return std::unexpected(connection.error());
    const api::Api& api = connection->api;
    const auto root = uploads_root();
    auto status_url = api.gallery_url(id, "");
    if (!status_url) return std::unexpected(text(status_url.error()));
    auto status_answer =
        api.send("GET", *status_url, connection->credentials.token, std::nullopt, api::Retry::Repeatable, api::NEVER);
    if (!status_answer) {
        const auto& error = status_answer.error();
        if (error.kind != api::ApiError::Kind::Server || (error.status != 404 && error.status != 410))
            return std::unexpected(text(error));
        // The service no longer has the gallery: settle its final state.
        const std::lock_guard lock(records.lock());
        auto record = records.read_whole(id);
        if (!record) return std::unexpected(record.error());
        record->state =
            error.status == 410 ? RecordState::expired : record->missing_state(connection->credentials.key, now_ms());
        for (auto& item : record->items) item.pending.reset();
        if (auto written = records.write(*record, false); !written) return std::unexpected(written.error());
        housekeeping::remove_tree(root / id);
        return Refresh{std::move(*record), false};
    }
    auto status = decode<wire::GalleryStatus>(*status_answer);
    if (!status) return std::unexpected(status.error());
    auto result_url = api.gallery_url(id, "/result");
    auto result_answer =
        api.send("GET", *result_url, connection->credentials.token, std::nullopt, api::Retry::Repeatable, api::NEVER);
    if (!result_answer) return std::unexpected(text(result_answer.error()));
    auto result = decode<wire::GalleryResult>(*result_answer);
    if (!result) return std::unexpected(result.error());

    const std::lock_guard lock(records.lock());
    auto record = records.read_whole(id);
    if (!record) return std::unexpected(record.error());
    record->key_id = store::key_id(connection->credentials.key);
    record->expires_at = status->expires_at;
    if (status->note) record->note_hidden = false;
    record->status = std::move(*status);
    const bool added = store::add_result(*record, *result, now_ms());
    if (auto written = records.write(*record, false); !written) return std::unexpected(written.error());
    return Refresh{std::move(*record), added};
}

std::expected<std::optional<wire::Usage>, GalleryError> usage() {
    auto api = server();
    if (!api) return std::unexpected(api.error());
    auto creds = credentials();
    if (!creds) return std::optional<wire::Usage>{};
    auto address = api->path_url("/v1/usage");
    auto sent = api->send("GET", *address, creds->token, std::nullopt, api::Retry::Repeatable, api::NEVER);
    if (!sent) return std::unexpected(text(sent.error()));
    auto read = decode<wire::Usage>(*sent);
    if (!read) return std::unexpected(read.error());
    return std::optional<wire::Usage>(std::move(*read));
}

}  // namespace folio_harbor::gallery::commands
