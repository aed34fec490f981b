#pragma once

// The error of album creation, sent to the interface as the application error object
// {"code": "internal", "message": <text>}.

#include <string>
#include <string_view>
#include <utility>

#include "json/value.hpp"

namespace folio_harbor::domain::album {

struct AlbumError {
    std::string message;

    // Album errors are all of the application error kind "internal".
    [[nodiscard]] static constexpr std::string_view code() { return "internal"; }

    [[nodiscard]] json::Value to_value() const {
        return json::Object{{"code", json::Value(code())}, {"message", json::Value(message)}};
    }

    friend bool operator==(const AlbumError&, const AlbumError&) = default;
};

}  // namespace folio_harbor::domain::album
