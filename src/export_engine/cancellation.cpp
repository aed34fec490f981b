/*
 * Tracks running jobs in a mutex-guarded list, so that one request can raise the flags of them
 * all. `begin_job` adds an entry and the JobFlag removes it when destroyed or assigned over. Flag
 * and hub are both shared pointers, so either may outlive the token.
 */
#include "export_engine/cancellation.hpp"

#include <algorithm>
#include <utility>

namespace folio_harbor::export_engine {

struct CancellationToken::Hub {
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<std::atomic<bool>> flag;
    };
    mutable std::mutex mutex;
    std::uint64_t next_id = 1;
    std::vector<Entry> entries;
};

CancellationToken::JobFlag::JobFlag(std::shared_ptr<Hub> hub, std::uint64_t id, std::shared_ptr<std::atomic<bool>> flag)
    : hub_(std::move(hub)), id_(id), flag_(std::move(flag)) {}

CancellationToken::JobFlag CancellationToken::JobFlag::detached() {
    return JobFlag(nullptr, 0, std::make_shared<std::atomic<bool>>(false));
}

// The hub pointer is moved, so the source's destructor removes nothing. The flag is copied, which
// keeps `cancelled()` usable on the moved-from handle.
CancellationToken::JobFlag::JobFlag(JobFlag&& other) noexcept
    : hub_(std::move(other.hub_)), id_(other.id_), flag_(other.flag_) {}

CancellationToken::JobFlag& CancellationToken::JobFlag::operator=(JobFlag&& other) noexcept {
    if (this != &other) {
        // The old entry must go before `id_` is overwritten, or nothing could remove it from the
        // hub.
        leave();
        hub_ = std::move(other.hub_);
        id_ = other.id_;
        flag_ = other.flag_;
    }
    return *this;
}

CancellationToken::JobFlag::~JobFlag() { leave(); }

void CancellationToken::JobFlag::leave() {
    // Detached, moved-from and already departed handles have no hub and nothing to remove.
    if (hub_ == nullptr) return;
    {
        std::lock_guard lock(hub_->mutex);
        std::erase_if(hub_->entries, [this](const Hub::Entry& entry) { return entry.id == id_; });
    }
    hub_.reset();
}

CancellationToken::CancellationToken() : hub_(std::make_shared<Hub>()) {}

CancellationToken::JobFlag CancellationToken::begin_job() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(hub_->mutex);
    const std::uint64_t id = hub_->next_id++;
    hub_->entries.push_back(Hub::Entry{id, flag});
    return JobFlag(hub_, id, flag);
}

std::size_t CancellationToken::request_cancel() {
    std::lock_guard lock(hub_->mutex);
    for (const Hub::Entry& entry : hub_->entries) entry.flag->store(true);
    return hub_->entries.size();
}

std::size_t CancellationToken::running() const {
    std::lock_guard lock(hub_->mutex);
    return hub_->entries.size();
}

}  // namespace folio_harbor::export_engine
