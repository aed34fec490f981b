#pragma once

// The error of album creation. Its application error kind is "internal"; the command layer
// sends it as the application error object.

#include <string>
#include <string_view>

namespace folio_harbor::domain::album {

struct AlbumError {
    std::string message;

    // Album errors are all of the application error kind "internal".
    [[nodiscard]] static constexpr std::string_view code() { return "internal"; }

    friend bool operator==(const AlbumError&, const AlbumError&) = default;
};

}  // namespace folio_harbor::domain::album
