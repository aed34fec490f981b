/*
 * Keeps the list of running jobs behind one mutex and ties each entry to a move-only Job handle.
 * Starting a job adds an entry with a stop source and returns a handle with its token; when the
 * handle ends, Job::finish has the registry erase the entry. Cancels copy the matching sources
 * under the lock and request the stops afterwards. Those copies share their stop state with the
 * entry, so they still work if the job ends in between.
 */
#include "commands/jobs.hpp"

#include <algorithm>
#include <utility>

namespace folio_harbor::commands {
namespace {

// Stops are requested after the registry's lock is given back: a stop callback runs inside
// request_stop and may itself start or end a job.
std::size_t request_stops(std::vector<std::stop_source>& sources) {
    for (std::stop_source& source : sources) source.request_stop();
    return sources.size();
}

}  // namespace

Job::Job(JobRegistry& registry, JobId id, JobKind kind, std::stop_token token)
    : registry_(&registry), id_(id), kind_(kind), token_(std::move(token)) {}

// The emptied registry pointer makes the moved-from handle's destructor do nothing, so the entry
// lives on until the new handle ends.
Job::Job(Job&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      id_(other.id_),
      kind_(other.kind_),
      token_(std::move(other.token_)) {}

Job& Job::operator=(Job&& other) noexcept {
    if (this != &other) {
        // The job held so far ends before the other is taken over; otherwise its entry would stay
        // in the registry for good.
        finish();
        registry_ = std::exchange(other.registry_, nullptr);
        id_ = other.id_;
        kind_ = other.kind_;
        token_ = std::move(other.token_);
    }
    return *this;
}

Job::~Job() { finish(); }

void Job::finish() {
    if (registry_ != nullptr) std::exchange(registry_, nullptr)->finish(id_);
}

Job JobRegistry::start(JobKind kind, std::initializer_list<JobKind> replaces) {
    std::vector<std::stop_source> replaced;
    std::stop_source source;
    JobId id = 0;
    {
        std::lock_guard lock(mutex_);
        // Sources are gathered before the new entry is added, so `replaces` may name the job's own
        // kind without stopping the job being started. Replaced jobs are not waited for and count
        // as running until their handles end.
        for (const Entry& entry : entries_) {
            if (std::ranges::find(replaces, entry.kind) != replaces.end()) replaced.push_back(entry.source);
        }
        id = next_id_++;
        entries_.push_back(Entry{id, kind, source});
    }
    request_stops(replaced);
    return Job(*this, id, kind, source.get_token());
}

std::optional<Job> JobRegistry::start_alone(JobKind kind) {
    std::stop_source source;
    JobId id = 0;
    {
        std::lock_guard lock(mutex_);
        // A job that was asked to stop still blocks a new one of its kind until its handle is
        // gone.
        if (std::ranges::any_of(entries_, [kind](const Entry& entry) { return entry.kind == kind; }))
            return std::nullopt;
        id = next_id_++;
        entries_.push_back(Entry{id, kind, source});
    }
    return Job(*this, id, kind, source.get_token());
}

std::size_t JobRegistry::cancel(JobKind kind) {
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.kind == kind) sources.push_back(entry.source);
        }
    }
    return request_stops(sources);
}

bool JobRegistry::cancel(JobId id) {
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::ranges::find(entries_, id, &Entry::id);
        if (found != entries_.end()) sources.push_back(found->source);
    }
    // Ids are handed out once each, so at most one source is found. The answer is true also for a
    // job already asked to stop but not yet ended.
    return request_stops(sources) > 0;
}

std::size_t JobRegistry::cancel_all() {
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) sources.push_back(entry.source);
    }
    return request_stops(sources);
}

std::size_t JobRegistry::running(JobKind kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(entries_, kind, &Entry::kind));
}

std::size_t JobRegistry::running() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void JobRegistry::finish(JobId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

}  // namespace folio_harbor::commands
