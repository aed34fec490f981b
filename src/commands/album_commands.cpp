#include "commands/album_commands.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "domain/album/template_text.hpp"
#include "json/unicode.hpp"
#include "platform/platform_paths.hpp"
#include "platform/fs/atomic_write.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::commands {

namespace album = domain::album;

namespace {

std::string system_text(int error_number) { return std::error_code(error_number, std::generic_category()).message(); }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Reads a regular file, at most `limit` bytes. The open never waits on a FIFO, and with
// `NoFollow` a symbolic link in the last component is refused. Fills `too_large` and stops
// when the file holds more than `limit` bytes, by its size or by what could be read.
enum class LinkPolicy { Follow, NoFollow };
struct CappedRead {
    std::string bytes;
    bool too_large = false;
};
std::expected<CappedRead, int> read_capped(const std::filesystem::path& file, std::size_t limit, LinkPolicy links) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == LinkPolicy::NoFollow) flags |= O_NOFOLLOW;
    const FileDescriptor fd(::open(file.c_str(), flags));
    if (fd.get() < 0) return std::unexpected(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
    if (S_ISDIR(info.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
    CappedRead result;
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        result.too_large = true;
        return result;
    }
    // One byte more than allowed tells a file that grew since fstat.
    result.bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t n = ::read(fd.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    result.bytes.resize(filled);
    result.too_large = filled > limit;
    return result;
}

// ---- the path check ----

std::unexpected<std::string> not_allowed(std::string_view reason) {
    return std::unexpected(fmt::format("path_not_allowed: {}", reason));
}

bool has_dot_dot_component(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::expected<void, std::string> check_path_syntax(std::string_view path) {
    if (json::unicode::trim_white_space(path).empty()) return not_allowed("empty path");
    if (path.find('\0') != std::string_view::npos) return not_allowed("path contains NUL");
    if (path.front() != '/') return not_allowed("path must be absolute");
    if (has_dot_dot_component(path)) return not_allowed("path must not contain `..`");
    if (!album::has_extension(path, album::kTemplateExtension)) {
        return not_allowed(fmt::format("expected a .{} file", album::kTemplateExtension));
    }
    return {};
}

// realpath(3); the error number on failure.
std::expected<std::string, int> real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::unexpected(errno);
    std::string text(resolved);
    std::free(resolved);
    return text;
}

std::expected<void, std::string> check_resolved(const std::string& resolved) {
    if (!json::unicode::is_valid_utf8(resolved)) return not_allowed("resolved path is not valid UTF-8");
    return check_path_syntax(resolved);
}

std::expected<void, std::string> guard_write_path(const std::string& path) {
    if (auto syntax = check_path_syntax(path); !syntax) return syntax;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return not_allowed("write target is a directory");
        if (S_ISLNK(info.st_mode)) return not_allowed("write target must not be a symlink");
    } else if (errno != ENOENT) {
        return not_allowed(fmt::format("path is not accessible: {}", system_text(errno)));
    }
    const std::filesystem::path target(path);
    if (!target.has_parent_path() || target.parent_path() == target) return not_allowed("path has no parent directory");
    const std::filesystem::path name = target.filename();
    if (name.empty()) return not_allowed("path has no file name");
    auto parent = real_path(target.parent_path().string());
    if (!parent) {
        if (parent.error() == ENOENT) return {};
        return not_allowed(fmt::format("parent directory is not accessible: {}", system_text(parent.error())));
    }
    return check_resolved((std::filesystem::path(*parent) / name).string());
}

std::expected<void, std::string> guard_read_path(const std::string& path) {
    if (auto syntax = check_path_syntax(path); !syntax) return syntax;
    auto resolved = real_path(path);
    if (!resolved) {
        if (resolved.error() == ENOENT) return {};
        return not_allowed(fmt::format("path is not accessible: {}", system_text(resolved.error())));
    }
    struct stat info {};
    if (::stat(resolved->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return not_allowed("path is not a file");
    return check_resolved(*resolved);
}

json::Value text_value(std::string text) { return json::Value(std::move(text)); }

constexpr std::array kRows = std::to_array<CommandRow>({
    {"create_album", CommandMode::AtOnce, wrap_create_album},
    {"get_default_album", CommandMode::AtOnce, wrap_get_default_album},
    {"list_album_presets", CommandMode::AtOnce, wrap_list_album_presets},
    {"read_album_template", CommandMode::AtOnce, wrap_read_album_template},
    {"save_album_presets", CommandMode::AtOnce, wrap_save_album_presets},
    {"save_album_template", CommandMode::AtOnce, wrap_save_album_template},
});

}  // namespace

// ---- presets ----

std::filesystem::path album_presets_path(const platform::PlatformPaths& paths) {
    return paths.app_data_dir() / std::string(album::kPresetsFileName);
}

std::vector<album::AlbumPreset> read_presets(const std::filesystem::path& file) {
    auto read = read_capped(file, kMaxPresetsFileBytes, LinkPolicy::Follow);
    if (!read || read->too_large) return {};
    return album::decode_presets_file(read->bytes);
}

std::expected<std::vector<album::AlbumPreset>, std::string> write_presets(const std::filesystem::path& file,
                                                                        std::vector<album::AlbumPreset> presets) {
    std::vector<album::AlbumPreset> stored = album::presets_as_stored(std::move(presets));
    const std::string bytes = album::encode_presets_file(stored);
    // Never store what read_presets would refuse: the list would silently read as empty.
    if (bytes.size() > kMaxPresetsFileBytes) {
        return std::unexpected(fmt::format("presets.invalid: the presets file would hold {} bytes, more than the {} it may hold",
                                           bytes.size(), kMaxPresetsFileBytes));
    }
    // On a fresh account the data folder does not exist yet; the first save makes it.
    if (auto folder = platform::ensure_private_dir(file.parent_path()); !folder) {
        return std::unexpected(fmt::format("presets.io_failed: {}", folder.error().message()));
    }
    if (auto written = platform::fs::atomic_write_bytes(file, bytes, {.mode = 0600}); !written) {
        return std::unexpected(fmt::format("presets.io_failed: {}", storage::to_storage_error(written.error()).message()));
    }
    return stored;
}

// ---- template files ----

std::expected<void, std::string> guard_template_path(std::string_view path, TemplatePathUse use) {
    const std::string owned(path);
    return use == TemplatePathUse::Read ? guard_read_path(owned) : guard_write_path(owned);
}

std::expected<std::string, std::string> read_template_file(std::string_view path) {
    if (auto extension = album::ensure_extension(path); !extension) return std::unexpected(extension.error());
    const auto failed = [](int error_number) {
        return std::unexpected(album::template_error(album::kTemplateReadFailed, system_text(error_number)));
    };
    // Open the resolved file itself, never through a link swapped in after the check.
    auto resolved = real_path(std::string(path));
    if (!resolved) return failed(resolved.error());
    auto read = read_capped(*resolved, album::kMaxTemplateBytes, LinkPolicy::NoFollow);
    if (!read) return failed(read.error());
    if (read->too_large) return std::unexpected(album::template_too_large_error());
    if (!json::unicode::is_valid_utf8(read->bytes)) {
        return std::unexpected(album::template_error(album::kTemplateReadFailed, "stream did not contain valid UTF-8"));
    }
    if (auto valid = album::validate_template_json(read->bytes); !valid) return std::unexpected(valid.error());
    return std::move(read->bytes);
}

std::expected<void, std::string> write_template_file(std::string_view path, std::string_view text) {
    if (auto extension = album::ensure_extension(path); !extension) return extension;
    if (auto valid = album::validate_template_json(text); !valid) return valid;
    const std::filesystem::path target{std::string(path)};
    if (auto written = platform::fs::atomic_write_bytes(target, text, {.mode = 0600}); !written) {
        return std::unexpected(
            album::template_error(album::kTemplateWriteFailed, storage::to_storage_error(written.error()).message()));
    }
    return {};
}

std::expected<std::string, std::string> read_album_template(std::string_view path) {
    if (auto allowed = guard_template_path(path, TemplatePathUse::Read); !allowed) {
        return std::unexpected(std::move(allowed.error()));
    }
    return read_template_file(path);
}

std::expected<void, std::string> save_album_template(std::string_view path, std::string_view contents) {
    if (auto allowed = guard_template_path(path, TemplatePathUse::Write); !allowed) return allowed;
    return write_template_file(path, contents);
}

// ---- wrappers ----

void wrap_create_album(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, settings, args.required<album::AlbumSettings>("settings"));
    auto created = album::create_album_from_settings(std::move(settings));
    if (!created) {
        invoke.reply.err(created.error().to_value());
        return;
    }
    invoke.reply.ok(album::album_to_value(*created));
}

void wrap_get_default_album(Invoke& invoke) { invoke.reply.ok(album::album_to_value(album::get_default_album())); }

void wrap_list_album_presets(Invoke& invoke) {
    const auto presets = read_presets(album_presets_path(platform::PlatformPaths::from_environment()));
    invoke.reply.ok(json::to_value(presets));
}

void wrap_save_album_presets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, presets, args.required<std::vector<album::AlbumPreset>>("presets"));
    auto stored = write_presets(album_presets_path(platform::PlatformPaths::from_environment()), std::move(presets));
    if (!stored) {
        invoke.reply.err(text_value(std::move(stored.error())));
        return;
    }
    invoke.reply.ok(json::to_value(*stored));
}

void wrap_read_album_template(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    auto text = read_album_template(path);
    if (!text) {
        invoke.reply.err(text_value(std::move(text.error())));
        return;
    }
    invoke.reply.ok(text_value(std::move(*text)));
}

void wrap_save_album_template(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, contents, args.required<std::string>("contents"));
    if (auto saved = save_album_template(path, contents); !saved) {
        invoke.reply.err(text_value(std::move(saved.error())));
        return;
    }
    invoke.reply.ok(nullptr);
}

std::span<const CommandRow> album_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
