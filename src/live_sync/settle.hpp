#pragma once

// The settle machine: turns raw file-system notifications for watched files into a few
// conclusions (being written, complete and decodable, gone, not on disk, undecodable, never
// at rest). It works on paths, file stamps and milliseconds given by the caller, and asks a
// FileProbe about the disk, so tests drive it with a fake probe and a fake clock.
//
// Timing: a change is Pending 150 ms after its first notification; it is checked once 300 ms
// pass without notifications, and Ready when its stamp then stays the same for 150 ms and it
// decodes. An undecodable stable file is checked again 150, 300 and 600 ms later before it is
// DecodeFailed. A gone file is Missing after 2 s; a file still changing 30 s after its first
// notification is Unstable.
//
// No lock of its own: the session keeps it under one mutex.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace folio_harbor::live_sync {

using Millis = std::uint64_t;

// Saturating difference of two times.
[[nodiscard]] constexpr Millis elapsed(Millis now, Millis since) { return now > since ? now - since : 0; }

struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t modified_secs = 0;
    std::optional<std::uint32_t> modified_nanos;  // none in stamps built from whole seconds
};
// Size and second equal, and the nanoseconds where both have them.
[[nodiscard]] bool same_stamp(const FileStamp& a, const FileStamp& b);

class FileProbe {
public:
    virtual ~FileProbe() = default;
    [[nodiscard]] virtual std::optional<FileStamp> stat(const std::filesystem::path& path) const = 0;
    [[nodiscard]] virtual bool is_dataless(const std::filesystem::path& path) const = 0;
    [[nodiscard]] virtual bool decode_ok(const std::filesystem::path& path) const = 0;
};

// The real disk. No file system here keeps cloud placeholders, so nothing is dataless.
class RealProbe final : public FileProbe {
public:
    [[nodiscard]] std::optional<FileStamp> stat(const std::filesystem::path& path) const override;
    [[nodiscard]] bool is_dataless(const std::filesystem::path&) const override { return false; }
    [[nodiscard]] bool decode_ok(const std::filesystem::path& path) const override;
};

// The header of the file's format (by its first bytes, else its extension) reads, and a JPEG
// has its end marker in its last 2048 bytes, a PNG its end chunk as its last 8 bytes.
[[nodiscard]] bool decode_ok(const std::filesystem::path& path);

enum class OutcomeKind { Ready, Pending, Missing, CloudPlaceholder, DecodeFailed, Unstable };

struct SettleOutcome {
    OutcomeKind kind;
    std::filesystem::path path;
    friend bool operator==(const SettleOutcome&, const SettleOutcome&) = default;
};

class SettleMachine {
public:
    struct Idle {};
    struct Changing {};
    struct Settling {
        FileStamp stamp;
        Millis since_ms = 0;
    };
    struct Verifying {
        FileStamp stamp;
        Millis due_ms = 0;
        std::uint32_t attempts = 0;  // decodability checks failed so far
    };
    struct Absent {
        Millis since_ms = 0;
        bool reported = false;
    };
    using State = std::variant<Idle, Changing, Settling, Verifying, Absent>;

    struct Entry {
        std::optional<FileStamp> baseline;
        State state = Idle{};
        Millis first_change_ms = 0;
        Millis last_event_ms = 0;
        bool pending_sent = false;
    };

    // A new path starts Idle; for a known one only a given baseline is replaced.
    void watch(const std::filesystem::path& path, std::optional<FileStamp> baseline);
    void unwatch(const std::filesystem::path& path);
    void on_fs_event(const std::filesystem::path& path, Millis now);
    // The notifications were lost: every watched path gets a notification.
    void on_rescan(Millis now);
    // Advances every entry; the outcomes in path order.
    [[nodiscard]] std::vector<SettleOutcome> tick(Millis now, const FileProbe& probe);

    [[nodiscard]] const std::map<std::filesystem::path, Entry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    std::map<std::filesystem::path, Entry> entries_;
};

// Whether the volume holding `path` is local (not NFS, SMB, CIFS, 9P, Ceph or FUSE). A path
// that holds a NUL, or a failed volume query, counts as local. `fs_type` gives the volume's
// statfs type, or none when the query fails.
using FsTypeQuery = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;
[[nodiscard]] bool is_local_volume(const std::filesystem::path& path);
[[nodiscard]] bool is_local_volume(const std::filesystem::path& path, const FsTypeQuery& fs_type);
// The statfs type of the volume holding `path`.
[[nodiscard]] std::optional<std::int64_t> statfs_type(const std::filesystem::path& path);

}  // namespace folio_harbor::live_sync
