/*
 * Locates, reads and writes the files that hold a culling session's state, and derives the
 * identities they are stored under. A shoot folder is hashed into a key, the key names files
 * inside one application data folder, and writes create that folder before replacing a file
 * atomically. The record tables near the middle fix the JSON names of those files. Marks carry a
 * version that is looked at before the full record is read, so data from a newer layout is not
 * misread.
 */
#include "culling_session/files.hpp"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <span>

#include <fmt/format.h>

#include "color/digest.hpp"
#include "json/parse.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/platform_paths.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session {

namespace {

// A static inside a function is built on first use, so the lock is ready even if another file's
// static initialisation asks for the folder.
std::mutex& dir_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::filesystem::path& dir_override() {
    static std::filesystem::path dir;
    return dir;
}

// Keeps 24 of the 64 hex digits, that is the first 12 bytes of the hash.
std::string hex24(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return color::sha256_hex(std::span<const std::uint8_t>(data, bytes.size())).substr(0, 24);
}

}  // namespace

std::filesystem::path culling_dir() {
    {
        // The override is copied out while the lock is held, since another thread may be replacing
        // it. The block ends the lock before the environment is consulted.
        std::lock_guard lock(dir_mutex());
        if (!dir_override().empty()) return dir_override();
    }
    return platform::PlatformPaths::from_environment().app_data_dir() / "culling";
}

// An empty path removes the override and brings the normal folder back.
void set_culling_dir_for_testing(std::filesystem::path dir) {
    std::lock_guard lock(dir_mutex());
    dir_override() = std::move(dir);
}

std::string session_key(std::string_view folder) {
    std::string text(folder);
    // c_str() would end at an embedded NUL and resolve a different, shorter path, so such text is
    // hashed as it stands.
    if (text.find('\0') == std::string::npos) {
        // Resolving links and ".." lets different spellings of one folder share a session. If the
        // folder does not exist the given text is hashed, so the key can change once the path
        // resolves.
        if (char* resolved = ::realpath(text.c_str(), nullptr)) {
            text = resolved;
            // realpath allocates this buffer with malloc, so it has to go back through free.
            std::free(resolved);
        }
    }
    return hex24(text::utf8_lossy(text));
}

// Accepts just the shape session_key is cut to, 24 digits in lower case. With no dots or slashes
// possible, a key that passes cannot lead out of the folder when it is built into a file name.
bool is_session_key(std::string_view text) {
    if (text.size() != 24) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path session_base(std::string_view folder) { return culling_dir() / session_key(folder); }

std::filesystem::path session_file(std::string_view key, std::string_view name) {
    return culling_dir() / fmt::format("{}.{}", key, name);
}

std::string last_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // A path such as "/shoots/day1/" has an empty last part, so it gives an empty name rather than
    // "day1".
    if (name.empty() || name == "." || name == "..") return {};
    return text::utf8_lossy(name.native());
}

std::string frame_name(const CullFrame& frame) {
    // The RAW stands for the frame when there is one. A frame must have at least one of the two
    // files, because the JPEG is dereferenced without a test; frame_stem and identity rely on the
    // same rule.
    const std::filesystem::path& main = frame.raw ? *frame.raw : *frame.jpeg;
    const std::filesystem::path name = main.filename();
    if (name.empty() || name == "." || name == "..") return {};
    return text::utf8_keyed(name.native());
}

std::string frame_stem(const CullFrame& frame) {
    const std::filesystem::path& main = frame.raw ? *frame.raw : *frame.jpeg;
    return text::utf8_keyed(main.filename().stem().native());
}

FrameIdentity identity(const CullFrame& frame) {
    FrameIdentity id;
    id.name = frame_name(frame);
    const std::filesystem::path& main = frame.raw ? *frame.raw : *frame.jpeg;
    struct stat st {};
    // A file that cannot be examined still yields its name, with size and time left at their
    // defaults.
    if (::stat(main.c_str(), &st) != 0) return id;
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds and nanoseconds join into milliseconds: 12 s and 345678901 ns give 12000 + 345
    // = 12345. Times before 1970 are not stored.
    if (st.st_mtim.tv_sec >= 0)
        id.modified_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return id;
}

std::expected<platform::fs::HeldFolder, std::string> hold_shoot(
    const std::string& folder, const std::optional<platform::fs::FolderIdentity>& opened) {
    auto held = platform::fs::HeldFolder::open(folder);
    if (!held) return std::unexpected(fmt::format("{}: {}", folder, held.error()));
    // Compared on the folder already held open, so the folder that passes is the very one
    // returned. Without an earlier identity any folder that opens is accepted.
    if (opened && held->identity() != opened)
        return std::unexpected(fmt::format("{} is no longer the folder this session opened", folder));
    return std::move(*held);
}

// The quoted names here and in the tables below are the stored format; renaming one cuts off the
// values in files already saved. The table is static because callers receive a reference to it.
const json::Fields<CullSettings>& json_record(json::Tag<CullSettings>) {
    static const json::Fields<CullSettings> fields{
        "CullSettings",
        json::field("strictness", &CullSettings::strictness),
        json::field("seriesDist", &CullSettings::series_dist),
    };
    return fields;
}

const json::Fields<CullMark>& json_record(json::Tag<CullMark>) {
    static const json::Fields<CullMark> fields{
        "CullMark",
        json::field_with_default("level", &CullMark::level),
        json::field_with_default("rating", &CullMark::rating),
        json::field_with_default("label", &CullMark::label),
        json::optional_field("edit", &CullMark::edit).omit_when_none(),
        json::field_with_default("surplus", &CullMark::surplus).omit_when_default(),
    };
    return fields;
}

const json::Fields<SignalsFile>& json_record(json::Tag<SignalsFile>) {
    static const json::Fields<SignalsFile> fields{
        "SignalsFile",
        json::field("version", &SignalsFile::version),
        json::field("signals", &SignalsFile::signals),
    };
    return fields;
}

const json::Fields<MarksFile>& json_record(json::Tag<MarksFile>) {
    static const json::Fields<MarksFile> fields{
        "MarksFile",
        json::field_with_default("version", &MarksFile::version),
        json::field_with_default("settings", &MarksFile::settings),
        json::field_with_default("marks", &MarksFile::marks),
        json::field_with_default("reviewed", &MarksFile::reviewed),
        json::field_with_default("reviewSeconds", &MarksFile::review_seconds),
        json::field_with_default("openedMs", &MarksFile::opened_ms),
    };
    return fields;
}

namespace {

// The "version" of a JSON object file, none when it is missing, unreadable or has none.
std::optional<double> stored_version(const std::filesystem::path& path) {
    // Only the version is taken from the parsed JSON, without binding the whole record, so a file
    // whose other fields have changed shape can still be recognised as newer.
    const auto text = read_capped(path, kSmallFileCap);
    if (!text) return std::nullopt;
    const auto value = json::parse(*text);
    if (!value) return std::nullopt;
    const json::Object* object = value->as_object();
    const json::Value* version = object ? object->find("version") : nullptr;
    if (!version) return std::nullopt;
    return version->as_f64();
}

}  // namespace

MarksFile read_marks(const std::filesystem::path& path) {
    // A newer file gives the same result as an empty one. Code about to save has to ask
    // is_newer_marks itself, or it would write defaults over marks it could not read.
    if (is_newer_marks(path)) return MarksFile{};
    return read_json<MarksFile>(path);
}

bool is_newer_marks(const std::filesystem::path& path) {
    const auto version = stored_version(path);
    // An absent or unreadable version counts as not newer, and so does one equal to kMarksVersion.
    return version && *version > kMarksVersion;
}

std::optional<std::string> read_capped(const std::filesystem::path& path, std::size_t cap) {
    platform::fs::ReadOptions options;
    options.cap = cap;
    auto text = platform::fs::read_file(path, options);
    // The reason is dropped here, so callers cannot tell a missing file from one that failed to
    // read.
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::expected<void, std::string> make_session_dirs(const std::filesystem::path& path) {
    const std::filesystem::path dir = culling_dir();
    // The private folder comes first; creating a nested parent before it would make this folder
    // too, without the private handling.
    if (auto made = platform::ensure_private_dir(dir); !made)
        return std::unexpected("culling session folder: " + made.error().message());
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != dir) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return std::unexpected("culling session folder: " + error.message());
    }
    return {};
}

std::expected<void, std::string> write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    // The folders must exist before the atomic write, which needs a place for its file.
    if (auto dirs = make_session_dirs(path); !dirs) return dirs;
    if (auto written = platform::fs::atomic_write_bytes(path, bytes); !written)
        return std::unexpected(written.error().message());
    return {};
}

std::int64_t now_ms() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A clock set before 1970 gives 0 instead of a negative time.
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace folio_harbor::culling_session
