#pragma once

// The colour layer's error value. The export layer wraps `icc_profile` as its ICC profile
// error and `io` as its I/O error; the message is the text those show after their prefix.

#include <string>

namespace folio_harbor::color {

struct ColorError {
    enum class Kind { icc_profile, io };
    Kind kind = Kind::icc_profile;
    std::string message;

    static ColorError icc(std::string message) { return {Kind::icc_profile, std::move(message)}; }
    static ColorError io(std::string message) { return {Kind::io, std::move(message)}; }
};

}  // namespace folio_harbor::color
