#pragma once

// Decoding a render's photos ahead of its painting. Two worker threads take decode jobs in
// the order the render will use the photos and hand each result over a channel that holds a
// single result. A job starts only when it is one of the next two after the photos the
// render has taken (or the render asks for it), so at most two photos are decoding or
// waiting beside the ones the render holds, however many photos a spread has. The render asks
// for a photo with `ensure` just before the element that shows it; results that overtook
// each other wait in a pending map.
//
// Dropping the prefetcher closes the channel, sets the queue's closed flag and joins both
// workers; a worker that is decoding finishes that photo first, and queued jobs never run.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "rasterizer/decode.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

namespace prefetch_detail {

struct Job {
    // The file to decode, or the failure to hand over instead (MissingAsset).
    std::variant<std::filesystem::path, RasterizeError> work;
    // The source that opens the file, and the photo's id in it.
    const PhotoSource* source = nullptr;
    std::string photo_id;
    std::size_t index = 0;
    std::uint16_t orientation = 1;
    DecodeNeed need;
};

struct Result {
    std::size_t index = 0;
    std::expected<DecodedPhoto, RasterizeError> photo;
};

// The jobs, queued before the workers start, the flag set when the owner stops, and the
// first job index that may not start yet.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::size_t limit = 0;
    bool closed = false;

    // Lets the jobs below `index` start.
    void allow(std::size_t index);
};

// A channel of capacity one with many senders and one receiver.
class Channel {
public:
    explicit Channel(std::size_t senders) : senders_(senders) {}
    // Waits while a result is waiting; false (the result dropped) once the receiver is gone.
    bool send(Result result);
    void sender_done();
    // Waits for a result; none when every sender is done and nothing is left.
    std::optional<Result> receive();
    void close_receiver();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Result> slot_;
    std::size_t senders_;
    bool receiver_gone_ = false;
};

}  // namespace prefetch_detail

class PhotoPrefetcher {
public:
    // Gives each distinct id (first use decides its place) a job: decode the file the source
    // resolves, or a ready MissingAsset failure; then starts the two workers.
    // With `needs`, a photo listed there is decoded no larger than its need allows.
    [[nodiscard]] static std::unique_ptr<PhotoPrefetcher> start(
        const std::vector<std::string>& photo_ids, const PhotoSource& photos,
        const std::unordered_map<std::string, DecodeNeed>* needs = nullptr);
    ~PhotoPrefetcher();
    PhotoPrefetcher(const PhotoPrefetcher&) = delete;
    PhotoPrefetcher& operator=(const PhotoPrefetcher&) = delete;

    // Puts the photo into the cache: at once when the cache holds it, otherwise by waiting for
    // its result. An id the prefetcher was not given, one whose result was already handed to
    // an earlier render sharing the prefetcher, or a channel already closed, succeeds with
    // nothing added (the caller then decodes the photo itself). A failed result is returned
    // as it is.
    [[nodiscard]] std::expected<void, RasterizeError> ensure(const std::string& photo_id, PhotoCache& cache);

    // Stops the workers (idempotent; the destructor calls it).
    void stop();

private:
    PhotoPrefetcher() = default;
    std::expected<void, RasterizeError> store(prefetch_detail::Result result, const std::string& photo_id,
                                              PhotoCache& cache);

    std::shared_ptr<prefetch_detail::Queue> queue_;
    std::shared_ptr<prefetch_detail::Channel> channel_;
    std::vector<std::thread> workers_;
    std::unordered_map<std::string, std::size_t> index_by_id_;
    std::map<std::size_t, prefetch_detail::Result> pending_;
    std::size_t taken_ = 0;        // results handed to the render
    std::vector<bool> delivered_;  // by job index
    bool receiver_open_ = true;
};

}  // namespace folio_harbor::rasterizer
