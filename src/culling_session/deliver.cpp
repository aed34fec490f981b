/*
 * Puts JPEGs and plain file copies into output folders without overwriting what is there.
 * deliver_jpeg picks the cheapest source that meets the request (kernel copy, bytes in memory,
 * re-rendered JPEG, developed RAW), while copy_new takes a file as it is. Both end in place, which
 * writes a temporary file through a callback and hands it to move_in, whose no-replace step has
 * the last word on whether the name was free. The earlier existence checks only save work. Calls
 * in one process share the counter that keeps temporary names apart.
 */
#include "culling_session/deliver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "culling_engine/embedded.hpp"
#include "image_io/develop.hpp"
#include "platform/fs/copy.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/fs/write.hpp"
#include "platform/test_points.hpp"

namespace folio_harbor::culling_session::deliver {

namespace fs = std::filesystem;
namespace develop = image_io::develop;
namespace embedded = culling_engine::embedded;

namespace {

// Folds ASCII letters only, so bytes of multi-byte UTF-8 characters pass unchanged and the result
// does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool exists_in(const Folder& folder, const std::string& name) {
    // Looks at the entry itself rather than where a link points, so a dangling link also counts as
    // taken. An error of any kind reads as absent, which is acceptable because move_in still
    // refuses a taken name.
    struct stat st {};
    return ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void sweep_partials(const Folder& folder, const std::string& name);

// A target already in the folder: the temporaries a killed run left for it go all the same.
bool there_already(const Folder& folder, const std::string& name) {
    if (!exists_in(folder, name)) return false;
    sweep_partials(folder, name);
    return true;
}

// A template because both outcome variants hold DiskFull and Failed. A full disk gets its own
// alternative so that callers can tell it from a failure of one file.
template <class Outcome>
Outcome failure(int error_number) {
    if (error_number == ENOSPC) return DiskFull{};
    return Failed{std::error_code(error_number, std::generic_category()).message()};
}

// Moves the finished temporary file to the target unless something is there by now.
// 0, EEXIST, or the system's error; the temporary file is gone afterwards either way.
int move_in(int dir, const std::string& temp, const std::string& target) {
    // The kernel checks for the name and renames in one step, so a file that appears after
    // exists_in is still not replaced.
    if (::renameat2(dir, temp.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Saved at once, since the later linkat and unlinkat calls may overwrite errno.
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without the no-replace rename: a hard link fails on a taken name too.
        error = ::linkat(dir, temp.c_str(), dir, target.c_str(), 0) == 0 ? 0 : errno;
    }
    ::unlinkat(dir, temp.c_str(), 0);
    return error;
}

// ".<name>.<pid>-<n>.partial" for the target's name; a name too long for that is cut as the
// atomic writer cuts its own (at a character boundary, marked by its hash) so that the whole
// fits a folder entry.
std::string partial_name(std::string_view target_name, std::string_view pid_and_counter) {
    // The target "a.jpg" with "4242-0" gives ".a.jpg.4242-0.partial". The leading dot is added
    // here, outside the helper.
    return "." + platform::fs::name_within_limit(target_name, fmt::format(".{}.partial", pid_and_counter), 1);
}

// The process id in a temporary name of the target, or 0.
pid_t partial_owner(std::string_view entry, std::string_view target_name) {
    constexpr std::string_view kEnding = ".partial";
    if (!entry.starts_with('.') || !entry.ends_with(kEnding)) return 0;
    std::string_view rest = entry.substr(0, entry.size() - kEnding.size());
    const auto dot = rest.rfind('.');
    // The bare entry ".partial" passes both tests above but leaves an empty rest without a dot, so
    // it ends here.
    if (dot == std::string_view::npos) return 0;
    const std::string_view pid_and_counter = rest.substr(dot + 1);
    const pid_t pid = platform::fs::temporary_owner(pid_and_counter);
    // The name is rebuilt and compared instead of being parsed back, because a cut name cannot be
    // turned into the full one. It also keeps "b.jpg" from claiming the temporaries of "a.jpg".
    // Any change to partial_name therefore changes what the sweep recognises.
    return pid != 0 && partial_name(target_name, pid_and_counter) == entry ? pid : 0;
}

// Removes the temporaries of the target that runs killed before their rename left behind.
void sweep_partials(const Folder& folder, const std::string& name) {
    (void)platform::fs::remove_stale_files_at(folder.fd(),
                                              [&](std::string_view entry) { return partial_owner(entry, name); });
}

// Shared by all threads of the process; the atomic increment gives two simultaneous deliveries of
// the same target different temporary names.
std::atomic<std::uint64_t> g_partial_counter{0};

std::string next_partial(std::string_view target_name) {
    return partial_name(target_name, fmt::format("{}-{}", ::getpid(), g_partial_counter.fetch_add(1)));
}

// Writes the content through `fill` into a temporary file beside the target, then moves it in.
template <class Outcome, class Fill>
Outcome place(const Folder& folder, const std::string& target, Fill&& fill, Outcome done) {
    // Swept before this call's own temporary file exists, so leftovers go even when the copy then
    // fails.
    sweep_partials(folder, target);
    const std::string temp = next_partial(target);
    // Copies beside the photographer's files: 0666 less the umask, as other programs expect.
    const int fd = ::openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Nothing was created under this name by the call, since O_EXCL refuses an entry that is
    // already there, so there is nothing to unlink.
    if (fd < 0) return failure<Outcome>(errno);
    platform::fs::UniqueFd owned(fd);
    const int written = fill(fd);
    // Closed by hand because some file systems report a failed write only at close. release()
    // gives up ownership first, otherwise the destructor would close the same number again.
    const int closed = ::close(owned.release()) == 0 ? 0 : errno;
    // The write error comes first, as it is the earlier cause; a close error counts only when the
    // writing itself succeeded.
    const int error = written != 0 ? written : closed;
    if (error != 0) {
        ::unlinkat(folder.fd(), temp.c_str(), 0);
        return failure<Outcome>(error);
    }
    if (platform::test_points::armed()) platform::test_points::reach("temporary-written:" + target);
    const int moved = move_in(folder.fd(), temp, target);
    // Someone else took the name while the content was being written. That is the same result as
    // finding the file at the start, not a failure.
    if (moved == EEXIST) return Existing{};
    if (moved != 0) return failure<Outcome>(moved);
    return done;
}

// An unknown size becomes 0, which is above no limit, so such a picture is passed on at its own
// size instead of being re-rendered.
std::uint32_t long_edge_of(const std::optional<std::pair<std::int32_t, std::int32_t>>& size) {
    if (!size) return 0;
    return static_cast<std::uint32_t>(std::max(size->first, size->second));
}

}  // namespace

std::vector<JpegName> jpeg_names(std::span<const CullFrame> frames) {
    std::set<std::string> taken;
    // Camera names are all collected before any name is made up. Otherwise a RAW-only frame early
    // in the list could take the name of a camera JPEG that comes later.
    for (const CullFrame& frame : frames)
        if (frame.jpeg) taken.insert(lower(frame.jpeg->filename().string()));
    std::vector<JpegName> names;
    names.reserve(frames.size());
    for (const CullFrame& frame : frames) {
        if (frame.jpeg) {
            names.push_back({frame.jpeg->filename().string(), false});
            continue;
        }
        std::string candidate = frame.name + ".jpg";
        bool renamed = false;
        // With "IMG_1.JPG" taken, a RAW-only frame IMG_1 tries "IMG_1.jpg", which clashes without
        // regard to case, then "IMG_1_RAW.jpg" for n = 1 and "IMG_1_RAW2.jpg" for n = 2. The
        // accepted name joins the set, so the next frame avoids it as well.
        for (std::uint64_t n = 1; taken.contains(lower(candidate)); ++n) {
            renamed = true;
            candidate = frame.name + "_RAW" + (n == 1 ? std::string() : std::to_string(n)) + ".jpg";
        }
        taken.insert(lower(candidate));
        names.push_back({std::move(candidate), renamed});
    }
    return names;
}

std::optional<std::string> check_folders(const fs::path& shoot, std::span<const fs::path> outputs) {
    // Resolves links so that two spellings of one folder compare equal. A path that cannot be
    // resolved, such as a folder not created yet, is only tidied as text.
    const auto canonical = [](const fs::path& path) {
        std::error_code error;
        fs::path resolved = fs::canonical(path, error);
        return error ? path.lexically_normal() : resolved;
    };
    const fs::path home = canonical(shoot);
    std::vector<fs::path> resolved;
    for (const fs::path& output : outputs) resolved.push_back(canonical(output));
    // Tested before the pairs, so two outputs that both point at the shoot are reported as the
    // shoot clash.
    for (const fs::path& output : resolved)
        if (output == home) return std::string("output-folder-is-shoot");
    for (std::size_t i = 0; i < resolved.size(); ++i)
        for (std::size_t j = i + 1; j < resolved.size(); ++j)
            if (resolved[i] == resolved[j]) return std::string("output-folders-same");
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> embedded_full_size(const fs::path& raw) {
    auto opened = platform::fs::open_regular_file(raw, platform::fs::FollowLinks::Yes);
    if (!opened) return std::nullopt;
    const int fd = opened->fd.get();
    const embedded::Container container = embedded::read_container(fd);
    // Walks from the back, and the first preview that reaches the size decides. If its length or
    // offset turns out to be unusable, the answer is none; smaller previews are not tried in its
    // place.
    for (auto it = container.previews.rbegin(); it != container.previews.rend(); ++it) {
        if (std::max(it->width, it->height) < 2400) continue;
        if (it->length < 1 || it->length > embedded::kMaxPreviewBytes) return std::nullopt;
        if (it->offset + it->length > opened->status.size) return std::nullopt;
        std::vector<std::uint8_t> bytes = embedded::read_up_to(fd, it->offset, it->length);
        // A short read would leave a truncated JPEG, so it counts as no preview and the caller can
        // develop the RAW instead.
        if (bytes.size() != it->length) return std::nullopt;
        return embedded::with_orientation(std::move(bytes), container.info.orientation);
    }
    return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_at(const JpegInput& source, std::uint32_t long_edge,
                                                              std::optional<std::uint32_t> limit, bool keep_gps,
                                                              double quality) {
    const auto gps = keep_gps ? image_io::metadata::GpsPolicy::Keep : image_io::metadata::GpsPolicy::Remove;
    // Strictly above the limit: an edge of 6000 with limit 2048 is rendered down, while an edge of
    // exactly 2048 keeps its own bytes and loses no quality. Quality matters only in this branch.
    if (limit && long_edge > *limit) {
        const develop::DevelopSource input =
            std::holds_alternative<fs::path>(source)
                ? develop::DevelopSource(std::get<fs::path>(source))
                : develop::DevelopSource(std::get<std::span<const std::uint8_t>>(source));
        return develop::render_jpeg(input, develop::SizeLimit::On, static_cast<std::int32_t>(*limit), gps, quality);
    }
    std::vector<std::uint8_t> bytes;
    if (const auto* path = std::get_if<fs::path>(&source)) {
        auto read = platform::fs::read_file(*path, {.cap = embedded::kMaxPreviewBytes * 4});
        if (!read) return std::unexpected(read.error().description());
        bytes.assign(read->begin(), read->end());
    } else {
        const auto& span = std::get<std::span<const std::uint8_t>>(source);
        bytes.assign(span.begin(), span.end());
    }
    // GPS removal works on the JPEG bytes already read, without a render.
    if (keep_gps) return bytes;
    return develop::without_gps(bytes);
}

JpegOutcome deliver_jpeg(const CullFrame& frame, const std::string& name, const Folder& folder, double quality,
                         std::optional<std::uint32_t> limit, bool keep_gps, bool develop_raw) {
    // Used for the reported path only; the file itself goes in through the folder's descriptor and
    // the bare name.
    const fs::path target = folder.entry(name);
    if (there_already(folder, name)) return Existing{};
    std::optional<std::expected<std::vector<std::uint8_t>, std::string>> bytes;
    JpegSource source = JpegSource::CameraJpeg;
    // A frame with its own JPEG ignores the request to develop.
    const bool developing = develop_raw && !frame.jpeg;
    if (!developing) {
        if (const fs::path* camera = frame.camera_jpeg()) {
            // The size is read only when a limit may call for a smaller picture.
            const std::uint32_t edge = limit ? long_edge_of(develop::pixel_size(develop::DevelopSource(*camera))) : 0;
            // Only an untouched picture qualifies: GPS kept and no limit exceeded. With limit
            // 3000, an edge of 2800 is copied here and an edge of 6000 goes through jpeg_at.
            if (keep_gps && !(limit && edge > *limit)) {
                // The camera's own bytes: copied inside the kernel, never read into memory.
                auto opened = platform::fs::open_regular_file(*camera, platform::fs::FollowLinks::Yes);
                if (!opened) return Failed{opened.error().description()};
                if (exists_in(folder, name)) return Existing{};
                auto placed = place<CopyOutcome>(
                    folder, name,
                    [&](int fd) {
                        // The callback returns 0 for success or an errno value. An error that
                        // carries no number becomes EIO, since passing its 0 on would move an
                        // incomplete file into place.
                        auto copied = platform::fs::copy_contents(opened->fd.get(), fd);
                        return copied ? 0 : (copied.error().error_number() != 0 ? copied.error().error_number() : EIO);
                    },
                    Copied{target});
                if (std::holds_alternative<Copied>(placed)) return Written{target, JpegSource::CameraJpeg};
                if (std::holds_alternative<Existing>(placed)) return Existing{};
                if (std::holds_alternative<DiskFull>(placed)) return DiskFull{};
                return std::get<Failed>(placed);
            }
            bytes = jpeg_at(*camera, edge, limit, keep_gps, quality);
        } else if (frame.raw) {
            if (auto preview = embedded_full_size(*frame.raw)) {
                // If the header cannot be read, the edge is 0 and the preview is delivered at its
                // own size even when a limit is set.
                const auto header = embedded::jpeg_frame(*preview);
                const std::uint32_t edge = header ? std::max(header->width, header->height) : 0;
                bytes = jpeg_at(std::span<const std::uint8_t>(*preview), edge, limit, keep_gps, quality);
                source = JpegSource::EmbeddedPreview;
            }
        }
    }
    // An empty optional means no source has been tried with a result yet. An optional that holds
    // an error is different: the camera JPEG or preview was found but could not be prepared, and
    // that is reported below without falling back to the RAW.
    if (!bytes) {
        if (!frame.raw) return Missing{};
        auto developed = develop::render_jpeg(
            develop::DevelopSource(*frame.raw), limit ? develop::SizeLimit::On : develop::SizeLimit::Off,
            limit ? static_cast<std::int32_t>(*limit) : 0,
            keep_gps ? image_io::metadata::GpsPolicy::Keep : image_io::metadata::GpsPolicy::Remove, quality);
        // A RAW that cannot be rendered ends as Missing, so the renderer's error text goes no
        // further.
        if (!developed) return Missing{};
        bytes = std::move(developed);
        source = JpegSource::DevelopedRaw;
    }
    if (!*bytes) return Failed{std::move(bytes->error())};
    // Rendering can take a while, so the name is tested again before a temporary file is written
    // for nothing.
    if (exists_in(folder, name)) return Existing{};
    const std::vector<std::uint8_t>& content = **bytes;
    return place<JpegOutcome>(
        folder, name,
        [&](int fd) {
            auto written = platform::fs::write_all(fd, std::as_bytes(std::span<const std::uint8_t>(content)));
            return written ? 0 : (written.error().error_number() != 0 ? written.error().error_number() : EIO);
        },
        Written{target, source});
}

CopyOutcome copy_new(const fs::path& source, const Folder& folder) {
    // A path ending in a slash has no last part and so gives no name for the copy.
    if (!source.has_filename()) return Failed{"file name"};
    const std::string name = source.filename().native();
    const fs::path target = folder.entry(name);
    if (there_already(folder, name)) return Existing{};
    auto opened = platform::fs::open_regular_file(source, platform::fs::FollowLinks::Yes);
    if (!opened) {
        // A system error goes through failure to get the usual message or DiskFull; one without a
        // number keeps the reader's own description.
        const int number = opened.error().error_number();
        return number != 0 ? failure<CopyOutcome>(number) : CopyOutcome(Failed{opened.error().description()});
    }
    return place<CopyOutcome>(
        folder, name,
        [&](int fd) {
            auto copied = platform::fs::copy_contents(opened->fd.get(), fd);
            return copied ? 0 : (copied.error().error_number() != 0 ? copied.error().error_number() : EIO);
        },
        Copied{target});
}

JpegOutcome deliver_jpeg(const CullFrame& frame, const std::string& name, const fs::path& folder, double quality,
                         std::optional<std::uint32_t> limit, bool keep_gps, bool develop) {
    auto held = Folder::open(folder);
    if (!held) return Failed{std::move(held.error())};
    JpegOutcome outcome = deliver_jpeg(frame, name, *held, quality, limit, keep_gps, develop);
    // The inner call reports the held folder's entry; callers of this overload get the path as
    // they spelled the folder.
    if (auto* written = std::get_if<Written>(&outcome)) written->path = folder / name;
    return outcome;
}

CopyOutcome copy_new(const fs::path& source, const fs::path& folder) {
    auto held = Folder::open(folder);
    if (!held) return Failed{std::move(held.error())};
    CopyOutcome outcome = copy_new(source, *held);
    if (auto* copied = std::get_if<Copied>(&outcome)) copied->path = folder / source.filename();
    return outcome;
}

// Only makes a name and creates nothing. Each call uses up a counter value, so two calls for one
// target return different paths.
fs::path temporary(const fs::path& target) { return target.parent_path() / next_partial(target.filename().native()); }

}  // namespace folio_harbor::culling_session::deliver
