#pragma once

// The session key of a shoot folder and the files of a session: every file lies directly in
// the culling data folder (XDG data home / com.corvane.mac / culling, 0700), named by the
// session key, a dot and its own name. The readers never fail: a missing, oversized,
// damaged or duplicate-keyed file reads as its default. The writers create the folder and
// replace the file whole with the atomic writer (0600).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/frames.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"
#include "storage/culling.hpp"

namespace folio_harbor::culling_session {

using culling_engine::decide::Level;
using culling_engine::signals::CullFrame;
using culling_engine::signals::FrameSignals;
using culling_engine::thresholds::Strictness;

inline constexpr std::uint32_t kSignalsVersion = 23;
// Caps of the capped reader: the signals file and the learned data grow with the shoots.
inline constexpr std::size_t kLargeFileCap = 256ull * 1024 * 1024;
inline constexpr std::size_t kSmallFileCap = 16ull * 1024 * 1024;

// The culling data folder of this user.
[[nodiscard]] std::filesystem::path culling_dir();
// Tests and tools point the folder elsewhere; an empty path restores the default.
void set_culling_dir_for_testing(std::filesystem::path dir);

// 24 lower-case hexadecimal digits of SHA-256 over the canonical path (the text itself
// when it cannot be resolved).
[[nodiscard]] std::string session_key(std::string_view folder);
[[nodiscard]] bool is_session_key(std::string_view text);
[[nodiscard]] std::filesystem::path session_base(std::string_view folder);
// The session file `name` ("signals.json", ...) of the key.
[[nodiscard]] std::filesystem::path session_file(std::string_view key, std::string_view name);

// The file name of the frame's main file (its RAW, else its JPEG) as the session's files
// key it: the name itself when it is UTF-8, else its lossy form with the bytes escaped
// (text::utf8_keyed), so that two frames never share a key. Measured signals carry the
// same name.
[[nodiscard]] std::string frame_name(const CullFrame& frame);
// The stem of the same file (without its last extension), keyed the same way: the name
// selection files and their replies give the frame.
[[nodiscard]] std::string frame_stem(const CullFrame& frame);
// The last component of a path as text; empty when it has none.
[[nodiscard]] std::string last_name(const std::filesystem::path& path);

struct FrameIdentity {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    friend bool operator==(const FrameIdentity&, const FrameIdentity&) = default;
};
[[nodiscard]] FrameIdentity identity(const CullFrame& frame);

// The shoot folder held for one piece of work that reads its pictures (the frames through
// culling_engine::through_folder), checked to be the folder the session listed (`opened`,
// when known): a folder renamed, moved away or replaced since is refused. The error text
// names the folder.
[[nodiscard]] std::expected<platform::fs::HeldFolder, std::string> hold_shoot(
    const std::string& folder, const std::optional<platform::fs::FolderIdentity>& opened);

struct CullSettings {
    Strictness strictness = Strictness::balanced;
    double series_dist = culling_engine::thresholds::kDefaultSeriesDist;
    friend bool operator==(const CullSettings&, const CullSettings&) = default;
};
const json::Fields<CullSettings>& json_record(json::Tag<CullSettings>);

using storage::culling::ColorLabel;

struct CullMark {
    std::optional<Level> level;
    std::uint8_t rating = 0;
    std::optional<ColorLabel> label;
    std::optional<bool> edit;
    bool surplus = false;
    [[nodiscard]] bool empty() const { return !level && rating == 0 && !label && !edit && !surplus; }
    friend bool operator==(const CullMark&, const CullMark&) = default;
};
const json::Fields<CullMark>& json_record(json::Tag<CullMark>);
using Marks = std::map<std::string, CullMark>;

struct SignalsFile {
    std::uint32_t version = 0;
    std::vector<FrameSignals> signals;
};
const json::Fields<SignalsFile>& json_record(json::Tag<SignalsFile>);

struct MarksFile {
    std::uint32_t version = 0;
    CullSettings settings;
    Marks marks;
    std::vector<std::string> reviewed;
    double review_seconds = 0;
    std::optional<std::int64_t> opened_ms;
};
const json::Fields<MarksFile>& json_record(json::Tag<MarksFile>);

// The marks file version this build writes.
inline constexpr std::uint32_t kMarksVersion = 1;

// The marks of a session; a file of a newer version reads as the default (its keys are not
// half-applied).
[[nodiscard]] MarksFile read_marks(const std::filesystem::path& path);
// Whether the file there names a version newer than this build writes: such a file is kept.
[[nodiscard]] bool is_newer_marks(const std::filesystem::path& path);

// The whole content of a session file within the cap, or none.
[[nodiscard]] std::optional<std::string> read_capped(const std::filesystem::path& path, std::size_t cap);

// The parsed file, or T's default when it cannot be used.
template <class T>
[[nodiscard]] T read_json(const std::filesystem::path& path, std::size_t cap = kSmallFileCap) {
    auto text = read_capped(path, cap);
    if (!text) return T{};
    auto parsed = json::read_from_text<T>(*text);
    if (!parsed) return T{};
    return std::move(*parsed);
}

// Creates the culling data folder (0700) and the target's parents. Error: "culling session
// folder: <cause>".
[[nodiscard]] std::expected<void, std::string> make_session_dirs(const std::filesystem::path& path);

// Creates the culling data folder (0700) and the target's parents, then writes the bytes
// atomically (0600). Errors: "culling session folder: <cause>" or the write's text.
[[nodiscard]] std::expected<void, std::string> write_bytes(const std::filesystem::path& path, std::string_view bytes);

template <class T>
[[nodiscard]] std::expected<void, std::string> write_json(const std::filesystem::path& path, const T& value) {
    return write_bytes(path, json::write_compact(value));
}

// Milliseconds since 1970 now (0 before it).
[[nodiscard]] std::int64_t now_ms();

}  // namespace folio_harbor::culling_session
