#pragma once

// The live-sync commands and their shared state: start_live_sync creates the one session
// and ties it to the caller's event channel, update_live_sync_assets changes what it
// watches, stop_live_sync ends it (once it returns, the session sends nothing more), and
// reconcile_assets checks a list of photos once, without a session.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "commands/dispatcher.hpp"
#include "live_sync/session.hpp"

namespace folio_harbor::commands {

// The running session, if any, with its id (1, 2, 3, ... in the order starts take them).
class LiveSyncState {
public:
    [[nodiscard]] std::uint32_t take_id() { return next_id_.fetch_add(1) + 1; }

    // Stores the new session; the one before is dropped (its ticker joined) first.
    void replace(std::uint32_t id, std::unique_ptr<live_sync::LiveSyncSession> session);
    // Drops the session when `id` is the current one.
    void stop(std::uint32_t id);
    // Runs `update` on the session when `id` is current; success when it is not.
    [[nodiscard]] std::expected<void, std::string> update(std::uint32_t id,
                                                          const std::vector<live_sync::WatchedAsset>& assets);
    [[nodiscard]] std::optional<std::uint32_t> current_id() const;

private:
    mutable std::mutex mutex_;
    std::uint32_t id_ = 0;
    std::unique_ptr<live_sync::LiveSyncSession> session_;
    std::atomic<std::uint32_t> next_id_{0};
};

[[nodiscard]] std::span<const CommandRow> live_sync_command_rows();

}  // namespace folio_harbor::commands
