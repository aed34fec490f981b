#pragma once

// The two folder watchers of a live-sync session. Both watch folders one level deep (never
// recursively) and call back with the paths of files created, changed or removed there:
// InotifyWatcher through the kernel's notifications (a lost-events overflow asks for a
// rescan), PollWatcher by comparing each folder's listing and file stamps every interval,
// for folders on network volumes whose changes the kernel does not report. Each runs one
// thread of its own, ended and joined by its destructor.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace folio_harbor::live_sync {

struct WatchBatch {
    std::vector<std::filesystem::path> paths;
    bool rescan = false;  // events were lost: every watched file may have changed
};
using WatchCallback = std::function<void(const WatchBatch&)>;

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;
    // Watches `folder`; the errno of a refusal (ENOSPC when the watch limit is reached).
    [[nodiscard]] virtual std::expected<void, int> watch(const std::filesystem::path& folder) = 0;
    virtual void unwatch(const std::filesystem::path& folder) = 0;
};

class InotifyWatcher final : public FolderWatcher {
public:
    // The errno when no notification instance can be had (EMFILE at the per-user limit).
    [[nodiscard]] static std::expected<std::unique_ptr<InotifyWatcher>, int> create(WatchCallback callback);
    ~InotifyWatcher() override;
    [[nodiscard]] std::expected<void, int> watch(const std::filesystem::path& folder) override;
    void unwatch(const std::filesystem::path& folder) override;

private:
    struct State;
    explicit InotifyWatcher(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

class PollWatcher final : public FolderWatcher {
public:
    PollWatcher(std::chrono::milliseconds interval, WatchCallback callback);
    ~PollWatcher() override;
    [[nodiscard]] std::expected<void, int> watch(const std::filesystem::path& folder) override;
    void unwatch(const std::filesystem::path& folder) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace folio_harbor::live_sync
