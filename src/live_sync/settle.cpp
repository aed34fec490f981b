/*
 * Decides when a watched file reported as changed has come to rest, keeping one state per path.
 * on_fs_event moves an entry to Changing and notes the time; tick then takes it through Settling
 * and, after a failed decode check, Verifying, or to Absent when the probe has no stamp for it.
 * The steps compare fresh stamps with the entry's baseline or with the stamp taken earlier. The
 * rest is the disk side: stamps, header and tail checks of images, and the test for network
 * volumes. All `now` values must come from one clock.
 */
#include "live_sync/settle.hpp"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "image_io/decode.hpp"
#include "image_io/image_file.hpp"
#include "image_io/image_format.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::live_sync {

namespace {

constexpr Millis kPendingAfter = 150;
constexpr Millis kQuietFor = 300;
constexpr Millis kStableFor = 150;
constexpr Millis kMissingAfter = 2000;
constexpr Millis kGiveUpAfter = 30000;
constexpr std::array<Millis, 3> kRetryDelays = {150, 300, 600};
// Must not exceed the length of kRetryDelays, which finish_if_decodable indexes with the number of
// failed checks.
constexpr std::uint32_t kMaxFailedChecks = 3;

// Without a baseline every stamp counts as different, so such a file goes through the full check.
bool differs_from_baseline(const SettleMachine::Entry& entry, const FileStamp& stamp) {
    return !entry.baseline || !same_stamp(*entry.baseline, stamp);
}

// The stable file: a placeholder, ready, or checked again later, or given up.
std::optional<OutcomeKind> finish_if_decodable(SettleMachine::Entry& entry, const std::filesystem::path& path,
                                               const FileStamp& stamp, std::uint32_t failed_before, Millis now,
                                               const FileProbe& probe) {
    if (probe.is_dataless(path)) {
        entry.state = SettleMachine::Idle{};
        return OutcomeKind::CloudPlaceholder;
    }
    if (probe.decode_ok(path)) {
        // Only Ready moves the baseline. After a placeholder or a failed decode the old one stays,
        // so the next notification checks the same stamp again instead of ending quietly.
        entry.baseline = stamp;
        entry.state = SettleMachine::Idle{};
        return OutcomeKind::Ready;
    }
    if (failed_before < kMaxFailedChecks) {
        // A file that fails at 550 is checked again at 700, 1000 and 1600 (ticks permitting); the
        // fourth failure arrives here with failed_before 3 and falls through to DecodeFailed.
        entry.state = SettleMachine::Verifying{stamp, now + kRetryDelays[failed_before], failed_before + 1};
        return std::nullopt;
    }
    entry.state = SettleMachine::Idle{};
    return OutcomeKind::DecodeFailed;
}

// Moves one entry by at most one step and returns at most one outcome. Absent is handled before
// the give-up test, so a file that stays away never becomes Unstable.
std::optional<OutcomeKind> advance(SettleMachine::Entry& entry, const std::filesystem::path& path, Millis now,
                                   const FileProbe& probe) {
    using M = SettleMachine;
    if (std::holds_alternative<M::Idle>(entry.state)) return std::nullopt;
    if (auto* absent = std::get_if<M::Absent>(&entry.state)) {
        if (probe.stat(path)) {
            // The file came back without a notification. Both clocks restart, so the time it was
            // away does not count towards kGiveUpAfter.
            entry.state = M::Changing{};
            entry.first_change_ms = now;
            entry.last_event_ms = now;
            return std::nullopt;
        }
        if (elapsed(now, absent->since_ms) >= kMissingAfter && !absent->reported) {
            absent->reported = true;
            return OutcomeKind::Missing;
        }
        return std::nullopt;
    }
    // Measured from the first notification of the change, whatever the state, so a file that keeps
    // restarting Settling or Verifying still ends here. The entry then rests until the next
    // notification.
    if (elapsed(now, entry.first_change_ms) > kGiveUpAfter) {
        entry.state = M::Idle{};
        return OutcomeKind::Unstable;
    }
    const auto go_absent = [&] { entry.state = M::Absent{now, false}; };
    if (std::holds_alternative<M::Changing>(entry.state)) {
        // With notifications at 0 and 100, Pending can go out from 150, this check runs from 400,
        // and the stamp taken here is compared from 550.
        if (elapsed(now, entry.last_event_ms) >= kQuietFor) {
            const auto stamp = probe.stat(path);
            if (!stamp) {
                go_absent();
            } else if (!differs_from_baseline(entry, *stamp)) {
                // The notification left size and time as they were at the baseline, for example a
                // change of permissions, so nothing is reported.
                entry.state = M::Idle{};
            } else {
                entry.state = M::Settling{*stamp, now};
            }
            return std::nullopt;
        }
        if (elapsed(now, entry.first_change_ms) >= kPendingAfter && !entry.pending_sent) {
            const auto stamp = probe.stat(path);
            if (stamp && differs_from_baseline(entry, *stamp)) {
                entry.pending_sent = true;
                return OutcomeKind::Pending;
            }
        }
        return std::nullopt;
    }
    if (auto* settling = std::get_if<M::Settling>(&entry.state)) {
        if (elapsed(now, settling->since_ms) < kStableFor) return std::nullopt;
        const auto stamp = probe.stat(path);
        if (!stamp) {
            go_absent();
            return std::nullopt;
        }
        if (same_stamp(*stamp, settling->stamp)) return finish_if_decodable(entry, path, *stamp, 0, now, probe);
        // The stamp moved although no notification came, so the wait for stability starts over.
        // first_change_ms is left alone, which keeps the give-up clock running.
        std::optional<OutcomeKind> outcome;
        if (!entry.pending_sent) {
            entry.pending_sent = true;
            outcome = OutcomeKind::Pending;
        }
        entry.state = M::Settling{*stamp, now};
        return outcome;
    }
    auto& verifying = std::get<M::Verifying>(entry.state);
    if (now < verifying.due_ms) return std::nullopt;
    const auto stamp = probe.stat(path);
    if (!stamp) {
        go_absent();
        return std::nullopt;
    }
    if (same_stamp(*stamp, verifying.stamp)) {
        // A copy, because finish_if_decodable takes the stamp by reference and replaces
        // entry.state, the variant that holds verifying.stamp.
        const FileStamp stable = verifying.stamp;
        return finish_if_decodable(entry, path, stable, verifying.attempts, now, probe);
    }
    // New contents get a new set of attempts: the count of failed checks goes away with the
    // Verifying state.
    entry.state = M::Settling{*stamp, now};
    return std::nullopt;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The extension after the last dot, or none for names without one (or only a leading one).
std::optional<std::string> extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return lower_ascii(name.substr(dot + 1));
}

image_io::ImageFormat format_of_extension(const std::optional<std::string>& ext) {
    using image_io::ImageFormat;
    if (!ext) return ImageFormat::Unknown;
    if (*ext == "jpg" || *ext == "jpe" || *ext == "jpeg") return ImageFormat::Jpeg;
    if (*ext == "png") return ImageFormat::Png;
    if (*ext == "tif" || *ext == "tiff") return ImageFormat::Tiff;
    if (*ext == "heic" || *ext == "heif") return ImageFormat::Heif;
    return ImageFormat::Unknown;
}

bool header_reads(const std::filesystem::path& path) {
    auto head = image_io::ImageFile::read(path, image_io::kHeaderReadLimit);
    if (!head) return false;
    image_io::ImageFormat format = image_io::detect_format(head->bytes());
    // The first bytes win over the name. The extension still catches a .jpg whose beginning is not
    // recognisable, which must then pass read_header rather than be waved through as unknown.
    if (format == image_io::ImageFormat::Unknown) format = format_of_extension(extension_of(path));
    // Nothing here can judge other formats, so for them a stable stamp is enough.
    if (format == image_io::ImageFormat::Unknown) return true;
    if (image_io::read_header(head->bytes())) return true;
    // A TIFF may keep its directory after the pixels, past the header read.
    if (format != image_io::ImageFormat::Tiff || head->bytes().size() < image_io::kHeaderReadLimit) return false;
    auto whole = image_io::ImageFile::read(path);
    return whole && image_io::read_header(whole->bytes()).has_value();
}

// The last `n` bytes of the file (fewer when it is shorter), and its size.
std::optional<std::pair<std::string, std::uint64_t>> read_tail(const std::filesystem::path& path, std::size_t n) {
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return std::nullopt;
    struct stat status {};
    if (::fstat(opened->fd.get(), &status) != 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, n));
    if (::lseek(opened->fd.get(), static_cast<off_t>(size - take), SEEK_SET) < 0) return std::nullopt;
    // A file of 5 bytes with n = 12 gives take = 5 and offset 0. If the file shrinks between fstat
    // and the read, fewer bytes arrive and the result is none, which decode_ok counts as a failed
    // check.
    std::string bytes(take, '\0');
    auto got = platform::fs::read_up_to(opened->fd.get(), std::as_writable_bytes(std::span(bytes.data(), take)));
    if (!got || *got != take) return std::nullopt;
    return std::pair{std::move(bytes), size};
}

}  // namespace

bool same_stamp(const FileStamp& a, const FileStamp& b) {
    if (a.size != b.size || a.modified_secs != b.modified_secs) return false;
    // Nanoseconds missing on either side are ignored: second 5 without nanoseconds equals second 5
    // with 700.
    return !(a.modified_nanos && b.modified_nanos) || *a.modified_nanos == *b.modified_nanos;
}

void SettleMachine::watch(const std::filesystem::path& path, std::optional<FileStamp> baseline) {
    auto [it, inserted] = entries_.try_emplace(path);
    // The state of a known path is not touched, so a change in progress carries on and is judged
    // against the new baseline.
    if (inserted || baseline) it->second.baseline = baseline;
}

void SettleMachine::unwatch(const std::filesystem::path& path) { entries_.erase(path); }

void SettleMachine::on_fs_event(const std::filesystem::path& path, Millis now) {
    const auto it = entries_.find(path);
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    // Only a resting or absent entry begins a new change. Later notifications move last_event_ms
    // alone, so Pending is sent once per change and the give-up clock is not pushed back; any
    // stamp held by Settling or Verifying is dropped.
    if (std::holds_alternative<Idle>(entry.state) || std::holds_alternative<Absent>(entry.state)) {
        entry.first_change_ms = now;
        entry.pending_sent = false;
    }
    entry.last_event_ms = now;
    entry.state = Changing{};
}

void SettleMachine::on_rescan(Millis now) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(entries_.size());
    for (const auto& [path, entry] : entries_) paths.push_back(path);
    // Files that still match their baseline fall back to Idle in a later tick without an outcome.
    for (const auto& path : paths) on_fs_event(path, now);
}

std::vector<SettleOutcome> SettleMachine::tick(Millis now, const FileProbe& probe) {
    std::vector<SettleOutcome> outcomes;
    // The map is in path order already, so the list needs no sort.
    for (auto& [path, entry] : entries_) {
        if (auto kind = advance(entry, path, now, probe)) outcomes.push_back({*kind, path});
    }
    return outcomes;
}

std::optional<FileStamp> RealProbe::stat(const std::filesystem::path& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    // FileStamp holds unsigned seconds, so a time before 1970 has no stamp and the machine treats
    // the file as absent.
    if (status.st_mtim.tv_sec < 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_mtim.tv_sec),
                     static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
}

bool RealProbe::decode_ok(const std::filesystem::path& path) const { return live_sync::decode_ok(path); }

bool decode_ok(const std::filesystem::path& path) {
    if (!header_reads(path)) return false;
    const auto ext = extension_of(path);
    if (!ext) return true;
    const bool jpeg = *ext == "jpg" || *ext == "jpe" || *ext == "jpeg";
    const bool png = *ext == "png";
    if (!jpeg && !png) return true;
    // The tail test goes by extension, not by the detected format. The 12 bytes for a PNG cover
    // the 8 compared below.
    const auto tail = read_tail(path, jpeg ? 2048 : 12);
    if (!tail) return false;
    const std::string_view bytes = tail->first;
    if (png) {
        // Without this, bytes.size() - 8 would wrap round and substr would throw.
        if (tail->second < 8) return false;
        return bytes.substr(bytes.size() - 8) == std::string_view("IEND\xAE\x42\x60\x82", 8);
    }
    // Searched for rather than expected at the very end, so a JPEG with some bytes after its
    // marker still passes.
    return bytes.find("\xFF\xD9") != std::string_view::npos;
}

std::optional<std::int64_t> statfs_type(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.f_type);
}

bool is_local_volume(const std::filesystem::path& path, const FsTypeQuery& fs_type) {
    // c_str() would end at the NUL and the query would be about a different path.
    if (path.native().find('\0') != std::string::npos) return true;
    const auto type = fs_type(path);
    if (!type) return true;
    // NFS, SMB, CIFS, SMB2, 9P, Ceph, FUSE.
    constexpr std::array<std::uint32_t, 7> kRemote = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                                      0x01021997, 0x00C36400, 0x65735546};
    // Where f_type is a signed 32-bit field, values such as 0xFF534D42 arrive negative; the low 32
    // bits match the table either way.
    const auto magic = static_cast<std::uint32_t>(*type);
    return std::find(kRemote.begin(), kRemote.end(), magic) == kRemote.end();
}

bool is_local_volume(const std::filesystem::path& path) { return is_local_volume(path, statfs_type); }

}  // namespace folio_harbor::live_sync
