#pragma once

// Little CMS handles owned in RAII wrappers, opening profiles from memory with the fixed
// failure texts, and the silent error handler (the texts callers see are our own).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <lcms2.h>

namespace folio_harbor::color::lcms {

inline constexpr std::string_view kEmptyText = "Requested data is empty or does not exist.";
inline constexpr std::string_view kCreationFailedText =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input parameters.";

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// Installs the silent error handler once per process.
void silence_errors();

// The profile, or the failure text: kEmptyText for no bytes, kCreationFailedText for a
// length beyond 32 bits or bytes Little CMS refuses.
[[nodiscard]] std::expected<Profile, std::string> open(std::span<const std::uint8_t> bytes);

// The description Little CMS reports (no language or country asked for), up to its first
// NUL; none when the bytes do not open or carry no description.
[[nodiscard]] std::optional<std::string> description(std::span<const std::uint8_t> bytes);

// Runs body(begin, end) for consecutive chunks of `chunk` items over the shared
// data-parallel pool and returns when all are done.
void for_each_chunk(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace folio_harbor::color::lcms
