#pragma once

// The actions on a gallery that is online (lock or unlock the client's answers, extend, new
// PIN, lift the PIN lock, delete), the step every service call about a record starts with, and
// the usage of the month.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "gallery/api.hpp"
#include "gallery/commands.hpp"
#include "gallery/store.hpp"
#include "json/value.hpp"

namespace folio_harbor::gallery::commands {

struct LockEdits {
    bool locked = false;
};
struct Extend {
    std::uint8_t days = 0;
};
struct NewPin {};
struct Unlock {};
struct Delete {};
using Action = std::variant<LockEdits, Extend, NewPin, Unlock, Delete>;

// Reads {"action": "<tag>", ...}; the error is the reader's message.
[[nodiscard]] std::expected<Action, std::string> read_action(const json::Value& value);

struct Connection {
    api::Api api;
    Credentials credentials;
};
// The service client for a record, refused when the record lives on another service.
[[nodiscard]] std::expected<Connection, GalleryError> connect(const GalleryRecord& record);

// Sends the action and brings the record in line with what the service did.
[[nodiscard]] std::expected<GalleryRecord, GalleryError> act(const api::Api& api, const Credentials& credentials,
                                                             const Store& store, const std::string& id,
                                                             const Action& action);

struct Refresh {
    GalleryRecord record;
    bool new_result = false;
};
// Brings the record up to date with the service's status and the client's answer, or settles
// its final state when the service reports it gone.
[[nodiscard]] std::expected<Refresh, GalleryError> refresh(const Store& records, const std::string& id);

// The month's usage; none when nobody is signed in.
[[nodiscard]] std::expected<std::optional<wire::Usage>, GalleryError> usage();

}  // namespace folio_harbor::gallery::commands
