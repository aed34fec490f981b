/*
 * Decodes photos on worker threads ahead of the render that uses them. Workers take jobs from the
 * front of the queue while their index is below its limit and pass results through a channel that
 * holds one at a time. ensure receives them on the caller's thread, parks those of other photos in
 * pending_, and store raises the limit with each photo taken, which bounds the decoding ahead.
 * ensure and stop touch unlocked members, so they must not run at the same time.
 */
#include "rasterizer/prefetch.hpp"

namespace folio_harbor::rasterizer {
namespace prefetch_detail {

bool Channel::send(Result result) {
    std::unique_lock lock(mutex_);
    // A worker with a finished photo waits here until the slot is free, so it cannot start another
    // decode meanwhile.
    changed_.wait(lock, [&] { return receiver_gone_ || !slot_; });
    if (receiver_gone_) {
        return false;
    }
    slot_ = std::move(result);
    // Senders and the receiver wait on the same condition variable; waking only one could pick
    // another sender and leave the receiver asleep.
    changed_.notify_all();
    return true;
}

void Channel::sender_done() {
    std::lock_guard lock(mutex_);
    --senders_;
    changed_.notify_all();
}

std::optional<Result> Channel::receive() {
    std::unique_lock lock(mutex_);
    // A filled slot is handed over even after the last sender has left; none is returned only once
    // the slot is empty too.
    changed_.wait(lock, [&] { return slot_.has_value() || senders_ == 0; });
    if (!slot_) {
        return std::nullopt;
    }
    std::optional<Result> out = std::move(slot_);
    // A moved-from optional still holds a value, so without the reset senders would see the slot
    // as full.
    slot_.reset();
    changed_.notify_all();
    return out;
}

void Channel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    slot_.reset();
    changed_.notify_all();
}

namespace {

void work(const std::shared_ptr<Queue>& queue, const std::shared_ptr<Channel>& channel) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queue->mutex);
            // Only the front job is tested, so jobs start in index order. An empty queue does not
            // end a worker: it sleeps until the queue is closed.
            queue->wake.wait(lock, [&] {
                return queue->closed || (!queue->jobs.empty() && queue->jobs.front().index < queue->limit);
            });
            if (queue->closed) {
                break;
            }
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        // The cancelled error only fills the field; both branches below overwrite it. The queue
        // lock is already released, so the other worker can take a job during the decode.
        Result result{job.index, std::unexpected(RasterizeError::cancelled())};
        if (const auto* path = std::get_if<std::filesystem::path>(&job.work)) {
            result.photo =
                decode_source_photo(*job.source, job.photo_id, *path, std::uint8_t(job.orientation), job.need);
        } else {
            result.photo = std::unexpected(std::get<RasterizeError>(job.work));
        }
        if (!channel->send(std::move(result))) {
            break;
        }
    }
    // Both breaks lead here; receive relies on the count to stop waiting once no worker is left.
    channel->sender_done();
}

}  // namespace

void Queue::allow(std::size_t index) {
    {
        std::lock_guard lock(mutex);
        // The limit only grows, so a call with a smaller index changes nothing.
        if (index <= limit) return;
        limit = index;
    }
    wake.notify_all();
}

}  // namespace prefetch_detail

using prefetch_detail::Job;
using prefetch_detail::Result;

namespace {
// Photos decoding or decoded ahead of the last one the render took.
constexpr std::size_t kAhead = 2;
}  // namespace

std::unique_ptr<PhotoPrefetcher> PhotoPrefetcher::start(const std::vector<std::string>& photo_ids,
                                                        const PhotoSource& photos,
                                                        const std::unordered_map<std::string, DecodeNeed>* needs) {
    std::unique_ptr<PhotoPrefetcher> p(new PhotoPrefetcher());
    p->queue_ = std::make_shared<prefetch_detail::Queue>();
    for (const std::string& id : photo_ids) {
        if (p->index_by_id_.contains(id)) {
            continue;
        }
        // The index counts distinct ids in order of first use: A, B, A, C gives 0, 1 and 2. It
        // serves as job order, place in delivered_ and key in pending_.
        const std::size_t index = p->index_by_id_.size();
        p->index_by_id_.emplace(id, index);
        // The job starts as a missing-asset error and becomes a decode only if a path is found
        // below. It keeps a pointer to the photo source, which must outlive the workers.
        Job job{RasterizeError::missing_asset(id), &photos, id, index, photos.exif_orientation(id), {}};
        if (needs != nullptr) {
            if (const auto need = needs->find(id); need != needs->end()) job.need = need->second;
        }
        if (auto path = photos.resolved_path(id)) {
            job.work = std::move(*path);
        }
        p->queue_->jobs.push_back(std::move(job));
    }
    constexpr std::size_t kWorkers = 2;
    p->delivered_.assign(p->index_by_id_.size(), false);
    p->queue_->limit = kAhead;
    // The channel counts every planned worker from the start, so one that fails to launch must be
    // signed off or receive could wait forever.
    p->channel_ = std::make_shared<prefetch_detail::Channel>(kWorkers);
    for (std::size_t i = 0; i < kWorkers; ++i) {
        try {
            p->workers_.emplace_back(prefetch_detail::work, p->queue_, p->channel_);
        } catch (const std::system_error&) {
            // Without a thread the photos are decoded on the render's own thread when reached.
            p->channel_->sender_done();
        }
    }
    return p;
}

PhotoPrefetcher::~PhotoPrefetcher() { stop(); }

void PhotoPrefetcher::stop() {
    // Both ends are closed before the joins: this wakes a worker blocked in send, and closing the
    // queue wakes one waiting for a job. Joining earlier could hang.
    if (receiver_open_) {
        receiver_open_ = false;
        channel_->close_receiver();
    }
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
    }
    queue_->wake.notify_all();
    for (std::thread& t : workers_) {
        if (t.joinable()) {
            t.join();
        }
    }
    // With the list empty, the destructor can call stop again after an explicit call.
    workers_.clear();
}

std::expected<void, RasterizeError> PhotoPrefetcher::store(Result result, const std::string& photo_id,
                                                           PhotoCache& cache) {
    // Counts failed photos too, so decoding moves on after an error. Once the first photo is taken
    // the limit is 3 and index 2 may start.
    queue_->allow(++taken_ + kAhead);
    if (result.index < delivered_.size()) delivered_[result.index] = true;
    if (!result.photo) {
        return std::unexpected(std::move(result.photo.error()));
    }
    cache.insert_or_assign(photo_id, std::make_shared<const DecodedPhoto>(std::move(*result.photo)));
    return {};
}

std::expected<void, RasterizeError> PhotoPrefetcher::ensure(const std::string& photo_id, PhotoCache& cache) {
    // Success does not promise a cached photo: an unknown id, an earlier delivery, a stopped
    // prefetcher or a lack of workers also returns it.
    if (cache.contains(photo_id)) {
        return {};
    }
    const auto it = index_by_id_.find(photo_id);
    if (it == index_by_id_.end()) {
        return {};
    }
    const std::size_t index = it->second;
    // Each index is sent once. Waiting for it again would block, since idle workers stay signed
    // on; this also means a decode error is returned only the first time.
    if (index < delivered_.size() && delivered_[index]) {
        return {};
    }
    // A photo asked for out of turn may start at once.
    queue_->allow(index + 1);
    for (;;) {
        // Looked up before receiving, because an earlier call may have parked this photo. If index
        // 0 arrives while 1 is wanted, it is kept here until it is asked for.
        if (auto waiting = pending_.find(index); waiting != pending_.end()) {
            Result result = std::move(waiting->second);
            pending_.erase(waiting);
            return store(std::move(result), photo_id, cache);
        }
        if (!receiver_open_) {
            return {};
        }
        std::optional<Result> result = channel_->receive();
        if (!result) {
            return {};
        }
        if (result->index == index) {
            return store(std::move(*result), photo_id, cache);
        }
        const std::size_t other = result->index;
        pending_.insert_or_assign(other, std::move(*result));
    }
}

}  // namespace folio_harbor::rasterizer
