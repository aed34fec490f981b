#pragma once

// The measuring run's journal: each frame's signals appended as they are measured, so that
// a run killed part-way loses nothing it has measured. The file lies beside the session's
// signals file and is removed once that file is written. It is a header ("CVSJ" and the
// signals version, 4 bytes little-endian) and then records of a 4-byte length, a 4-byte
// CRC-32 of the payload and the payload, the frame's signals as compact JSON. A record that
// is cut short, fails its checksum or does not parse ends the journal there.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/signals.hpp"
#include "culling_session/files.hpp"
#include "platform/fs/file_system.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::culling_session::journal {

using culling_engine::signals::FrameSignals;

inline constexpr std::string_view kJournalName = "signals.journal";
// A longer record is taken as damage (a frame's signals are a few kilobytes).
inline constexpr std::uint32_t kMaxRecordBytes = 16u * 1024 * 1024;

struct Contents {
    std::vector<FrameSignals> signals;  // in the order they were measured
    std::uint64_t valid_bytes = 0;      // header and whole records
    bool damaged = false;               // something followed the last good record
};

// The records of journal bytes written for signals version `version`; none when the
// header is missing or foreign.
[[nodiscard]] std::optional<Contents> parse(std::string_view bytes, std::uint32_t version);

// The journal at `path`; none when there is no such file. A foreign or damaged journal
// is logged; a foreign one gives none.
[[nodiscard]] std::optional<Contents> read(const std::filesystem::path& path, std::uint32_t version);

// Appends records; the data are synced by `sync`, which the run calls at least every
// `kSyncEvery` of measuring while records wait.
class Writer {
public:
    static constexpr std::chrono::seconds kSyncEvery{2};

    // Opens the journal for appending. The good records of a journal already there are
    // kept (a torn end is cut off); a foreign or unreadable one is started afresh. Errors
    // are the system's texts (as the atomic write gives them).
    [[nodiscard]] static std::expected<Writer, std::string> open(
        const std::filesystem::path& path, std::uint32_t version,
        platform::fs::FileSystem& files = platform::fs::default_file_system());

    [[nodiscard]] std::expected<void, std::string> append(const FrameSignals& signals);
    // Syncs the records appended since the last sync; nothing to do when there are none.
    [[nodiscard]] std::expected<void, std::string> sync();
    [[nodiscard]] bool unsynced() const { return unsynced_; }
    // Removes the journal's name when it still holds this writer's file.
    void remove_name(const std::filesystem::path& path);

private:
    Writer(platform::fs::UniqueFd fd, platform::fs::FileSystem& files) : fd_(std::move(fd)), files_(&files) {}
    platform::fs::UniqueFd fd_;
    platform::fs::FileSystem* files_;
    bool unsynced_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Removes the journal: only a regular file with no other name; a missing one is no error.
void remove(const std::filesystem::path& path);

// The signals stored for the session of `key`: its signals file and, when a run ended
// before writing it (a kill, a crash, a full disk), the frames of its journal after those.
[[nodiscard]] SignalsFile stored_signals(std::string_view key);

}  // namespace folio_harbor::culling_session::journal
