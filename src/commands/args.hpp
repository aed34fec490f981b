#pragma once

// Reading a command's arguments from an invoke, in parameter order; the first failure ends
// the call with the error reply
//
//     invalid args `<key>` for command `<command>`: <reason>
//
// where the reason is the JSON reader's message, or "command <command> missing required key
// <key>" for an absent key. Keys are the camelCase names of the handler's parameters and are
// matched exactly (a snake_case key is simply absent); keys nobody reads are ignored. A body
// that is not an object, or a raw byte body, has no members.
//
//     void wrap_example(Invoke& invoke) {
//         const Args args(invoke);
//         CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPath"));
//         CORVANE_TRY_ARG(invoke, limit, args.optional<std::uint32_t>("limit"));
//         CORVANE_TRY_ARG(invoke, progress, args.channel("onProgress"));
//         CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
//         ...
//         invoke.reply.ok(json::to_value(result));
//     }

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "commands/channel.hpp"
#include "commands/invoke.hpp"
#include "commands/state_registry.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

// An argument that could not be read: the whole error reply text.
struct ArgError {
    std::string text;

    [[nodiscard]] json::Value reply_value() const { return json::Value(text); }
    friend bool operator==(const ArgError&, const ArgError&) = default;
};

// "invalid args `<key>` for command `<command>`: <reason>"
[[nodiscard]] ArgError invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// The reason of an absent required key: "command <command> missing required key <key>".
[[nodiscard]] std::string missing_key_reason(std::string_view command, std::string_view key);

class Args {
public:
    explicit Args(const Invoke& invoke) : invoke_(invoke) {}

    // The member at `key`, or nullptr when absent (or the body has no members).
    [[nodiscard]] const json::Value* member(std::string_view key) const;

    // A value: absent fails as a missing key; present is read by T's JSON reader.
    template <class T>
    [[nodiscard]] std::expected<T, ArgError> required(std::string_view key) const {
        const json::Value* value = member(key);
        if (value == nullptr)
            return std::unexpected(invalid_args(key, invoke_.command, missing_key_reason(invoke_.command, key)));
        return read_member<T>(key, *value);
    }

    // An optional value: absent or null is none.
    template <class T>
    [[nodiscard]] std::expected<std::optional<T>, ArgError> optional(std::string_view key) const {
        const json::Value* value = member(key);
        if (value == nullptr || value->is_null()) return std::optional<T>{};
        auto read = read_member<T>(key, *value);
        if (!read) return std::unexpected(std::move(read.error()));
        return std::optional<T>(std::move(*read));
    }

    // A progress channel bound to the calling view: a string holding a channel handle.
    [[nodiscard]] std::expected<Channel, ArgError> channel(std::string_view key) const;

    // A shared state object by type; `parameter` names it in the error reply when it is not
    // registered.
    template <class T>
    [[nodiscard]] std::expected<std::reference_wrapper<T>, ArgError> state(std::string_view parameter) const {
        T* found = invoke_.app != nullptr ? invoke_.app->states().template find<T>() : nullptr;
        if (found == nullptr) return std::unexpected(missing_state(parameter));
        return std::ref(*found);
    }

private:
    template <class T>
    std::expected<T, ArgError> read_member(std::string_view key, const json::Value& value) const {
        auto read = json::read_from_value<T>(value);
        if (!read) return std::unexpected(invalid_args(key, invoke_.command, read.error().message()));
        return std::move(*read);
    }

    [[nodiscard]] ArgError missing_state(std::string_view parameter) const;

    const Invoke& invoke_;
};

// Answers `invoke` with the argument error.
void reject(Invoke& invoke, const ArgError& error);

}  // namespace folio_harbor::commands

// Reads one argument into `var` (a value, or a reference for shared state) or answers the
// invoke with the argument error and returns from the wrapper.
#define CORVANE_TRY_ARG(invoke, var, expression)                            \
    auto var##_argument = (expression);                                     \
    if (!var##_argument) {                                                  \
        ::folio_harbor::commands::reject((invoke), var##_argument.error()); \
        return;                                                             \
    }                                                                       \
    auto&& var = ::folio_harbor::commands::detail::unwrap_argument(*var##_argument)

namespace folio_harbor::commands::detail {

template <class T>
T& unwrap_argument(T& value) {
    return value;
}
template <class T>
T& unwrap_argument(std::reference_wrapper<T>& ref) {
    return ref.get();
}

}  // namespace folio_harbor::commands::detail
