#pragma once

// The album editor's quick-adjust commands, all tasks on one shared tone sample per photo:
//
//   photo_histogram_sample {photoId, assets?}                 -> {width, height, rgb}
//   quick_adjust_auto      {photoId, assets?}                 -> {adjust, faces, skinLimited, balanced, millis, blank}
//   quick_adjust_match     {target, photos, assets?}          -> [{photoId, adjust, before, after, skinLimited,
//   unchanged}] straighten_auto        {photoId, flipH, flipV, assets?}   -> {kind, degrees?, confidence, evidence?}
//
// `target` and each of `photos` is {photoId, adjust?} or [photoId, adjust?].

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "auto_adjust/tone.hpp"
#include "commands/dispatcher.hpp"
#include "domain/spread/effects.hpp"
#include "json/record.hpp"

namespace folio_harbor::commands {

// The process's tone samples: at most kCapacity, keyed by preview path and the file's
// modification time when stored, evicted in order of insertion.
class ToneCache {
public:
    static constexpr std::size_t kCapacity = 48;
    using Sample = std::shared_ptr<const auto_adjust::ToneSample>;

    [[nodiscard]] Sample get(const std::filesystem::path& path) const;
    // A sample made without knowing the faces is not kept (the next request tries again).
    void put(const std::filesystem::path& path, Sample sample);
    [[nodiscard]] std::size_t size() const;

private:
    struct Entry {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;
        Sample sample;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

struct MatchInput {
    std::string photo_id;
    domain::album::ImageAdjust adjust;
};
const json::Fields<MatchInput>& json_record(json::Tag<MatchInput>);

// The most photos one match request may name.
inline constexpr std::size_t kMatchPhotoLimit = 500;

// The preview decoded into a sample, with the faces the vision provider finds on it (none,
// marked unknown, when that fails).
[[nodiscard]] std::expected<auto_adjust::ToneSample, std::string> load_tone_sample(const std::filesystem::path& path);

[[nodiscard]] std::span<const CommandRow> auto_adjust_command_rows();

}  // namespace folio_harbor::commands
