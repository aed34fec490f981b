/*
 * Draws cropped and turned views of photos on background threads and answers with PNG pictures. A
 * request takes a ticket from arrive, then goes with it to submit or respond; submit answers from
 * the cache of finished pictures or queues a job for render_loop. The loop takes the newest ticket
 * first, refuses jobs whose key has since been given another ticket, and lets render choose a
 * source, decode it and encode the result. The queue, the key table and the two size-limited
 * caches have separate mutexes, none of them held while a picture is drawn.
 */
#include "asset_turned/turned_views.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>

#include "image_io/probe.hpp"
#include "proof_engine/png_writer.hpp"

namespace folio_harbor::asset_turned {
namespace {

namespace fs = std::filesystem;
using rasterizer::DecodedPhoto;
using rasterizer::ScreenView;

constexpr std::string_view kInvalid = "Invalid turned view";
constexpr std::string_view kSuperseded = "Turned view superseded";
constexpr std::string_view kUnavailable = "Turned view not available";
constexpr std::string_view kPrefix = "/turned/";
// A cached picture must give this many of its pixels to each output pixel across the crop.
constexpr double kSharpness = 2.5;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool present(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// The key of the first "k=" part, whatever it holds.
std::optional<std::string_view> raw_key(std::optional<std::string_view> query) {
    if (!query) return std::nullopt;
    return query_value(*query, 'k');
}

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    [[nodiscard]] std::uint32_t long_edge() const { return std::max(width, height); }
};

// The stored size from the file's header, without decoding its pixels.
std::optional<PictureSize> header_size(const fs::path& file) {
    const auto properties = image_io::read_metadata_properties(file);
    if (!properties || !properties->pixel_size) return std::nullopt;
    const auto [w, h] = *properties->pixel_size;
    if (w <= 0 || h <= 0) return std::nullopt;
    return PictureSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace

// Parts are matched on one letter and `=`, the first match wins, and the value is returned without
// percent-decoding. In `c=1,2&d=5` the letter d gives `5`; `d=` gives an empty text, which differs
// from no part at all.
std::optional<std::string_view> query_value(std::string_view query, char letter) {
    while (true) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.size() >= 2 && part[0] == letter && part[1] == '=') return part.substr(2);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::optional<std::vector<double>> numbers(std::string_view text, std::size_t count) {
    std::vector<double> values;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view piece = trim(text.substr(0, comma));
        double value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first character it cannot use, so `5px` is caught by comparing
        // the end pointer. It also reads `inf` and `nan`, which the finite test refuses. The empty
        // last piece of `1,2,` fails here too.
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value)) {
            return std::nullopt;
        }
        values.push_back(value);
        if (values.size() > count) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

bool valid_key(std::string_view key) {
    if (key.size() > kMaxKeyBytes) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    });
}

std::optional<TurnedRequest> parse_turned_request(std::string_view path, std::optional<std::string_view> query) {
    if (!path.starts_with(kPrefix) || !query) return std::nullopt;
    const std::string_view fingerprint = path.substr(kPrefix.size());
    if (fingerprint.empty() || !std::all_of(fingerprint.begin(), fingerprint.end(), is_hex)) return std::nullopt;

    const auto c = query_value(*query, 'c');
    const auto d = query_value(*query, 'd');
    const auto s = query_value(*query, 's');
    if (!c || !d || !s) return std::nullopt;
    const auto crop = numbers(*c, 4);
    const auto angle = numbers(*d, 1);
    const auto size = numbers(*s, 2);
    if (!crop || !angle || !size) return std::nullopt;
    // Only whole numbers from 1 to the largest 32-bit value pass, since the casts below would be
    // undefined for a double outside that range.
    for (const double side : *size) {
        if (side != std::floor(side) || side < 1 || side > 4'294'967'295.0) return std::nullopt;
    }
    const std::string_view mirror = query_value(*query, 'm').value_or("00");
    if (mirror != "00" && mirror != "10" && mirror != "01" && mirror != "11") return std::nullopt;
    const std::string_view key = query_value(*query, 'k').value_or("");
    if (!valid_key(key)) return std::nullopt;

    const ScreenView view{(*crop)[0],
                          (*crop)[1],
                          (*crop)[2],
                          (*crop)[3],
                          (*angle)[0],
                          static_cast<std::uint32_t>((*size)[0]),
                          static_cast<std::uint32_t>((*size)[1]),
                          mirror[0] == '1',
                          mirror[1] == '1'};
    const auto validated = ScreenView::validated(view);
    if (!validated) return std::nullopt;
    return TurnedRequest{std::string(fingerprint), std::string(key), *validated};
}

// Leaves out the `k` part so that requests differing only in it share one picture: `c=1&k=a&s=2`
// becomes `c=1&s=2` after the path and `?`. The other parts keep their order, so the same values
// in another order make another entry.
std::string cache_key(std::string_view path, std::optional<std::string_view> query) {
    std::string key(path);
    key += '?';
    bool first = true;
    std::string_view rest = query.value_or("");
    while (query) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        if (!part.starts_with("k=")) {
            if (!first) key += '&';
            key += part;
            first = false;
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return key;
}

std::optional<std::string> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    namespace png = color::proof_engine;
    bool opaque = true;
    // Looks at the alpha bytes 3, 7, 11 and so on; when all are 255 the channel is dropped,
    // leaving three bytes a pixel to compress.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    }
    std::expected<std::string, png::PngWriteError> bytes;
    if (opaque) {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(rgba.size() / 4 * 3);
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
        bytes = png::encode_png(rgb, width, height, png::PixelKind::rgb8, std::nullopt, png::RowFilter::Sub);
    } else {
        bytes = png::encode_png(rgba, width, height, png::PixelKind::rgba8, std::nullopt, png::RowFilter::Sub);
    }
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

AssetResponse png_response(std::string png) {
    return asset_protocol::picture_response("image/png", std::move(png), asset_protocol::kImmutable);
}

AssetResponse soft_png_response(std::string png) {
    return asset_protocol::picture_response("image/png", std::move(png), asset_protocol::kNoStore);
}

template <class V>
std::shared_ptr<const V> LruCache<V>::find(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // Moves the entry to the back, the most recently used end. splice keeps list iterators valid,
    // so index_ needs no change. Since a lookup alters the list, callers must hold the cache's
    // mutex even to read.
    order_.splice(order_.end(), order_, found->second);
    return found->second->value;
}

template <class V>
void LruCache<V>::insert(const std::string& key, std::shared_ptr<const V> value, std::size_t size) {
    // The old entry goes first, so an existing key is neither counted twice nor left with its
    // former value when the new one is too big to store.
    if (const auto found = index_.find(key); found != index_.end()) {
        total_ -= found->second->size;
        order_.erase(found->second);
        index_.erase(found);
    }
    if (size > budget_) return;
    order_.push_back(Entry{key, std::move(value), size});
    index_[key] = std::prev(order_.end());
    total_ += size;
    // Drops the least recently used entries from the front. With a budget of 100 and 40 and 50
    // stored, adding 30 makes 120, so the 40 goes and 80 remain. The new entry survives, because
    // alone it fits the budget.
    while (total_ > budget_ && !order_.empty()) {
        total_ -= order_.front().size;
        index_.erase(order_.front().key);
        order_.pop_front();
    }
}

template class LruCache<DecodedPhoto>;
template class LruCache<std::string>;

TurnedViews::TurnedViews(Renderer renderer) : renderer_(std::move(renderer)) {}

TurnedViews::~TurnedViews() {
    {
        std::lock_guard lock(queue_mutex_);
        // Set under the mutex so that a thread that has just tested the wait condition cannot miss
        // the wake-up.
        stopping_ = true;
    }
    queue_changed_.notify_all();
    // A thread finishes the picture it is drawing before it ends. After the joins no render thread
    // uses waiting_, so it is read without the lock, and the callers still in it get an answer.
    for (std::thread& thread : threads_) thread.join();
    // Whatever still waits is not rendered any more.
    for (auto& [ticket, job] : waiting_) job.reply(asset_protocol::error_response(404, kUnavailable));
}

// Numbers the request and records that number for its key, which is what makes earlier requests
// with the key outdated. With a missing, empty or malformed key the request is only numbered and
// supersedes nothing.
std::uint64_t TurnedViews::arrive(std::optional<std::string_view> query) {
    const std::uint64_t ticket = tickets_.fetch_add(1) + 1;
    const auto key = raw_key(query);
    if (!key || key->empty() || !valid_key(*key)) return ticket;
    std::lock_guard lock(keys_mutex_);
    const std::string text(*key);
    // Bounds the table by emptying it. Requests forgotten this way count as current in is_current,
    // so they are drawn and not refused.
    if (newest_.size() >= kMaxKeys && !newest_.contains(text)) newest_.clear();
    newest_[text] = ticket;
    return ticket;
}

bool TurnedViews::is_current(std::string_view key, std::uint64_t ticket) const {
    if (key.empty()) return true;
    std::lock_guard lock(keys_mutex_);
    const auto found = newest_.find(std::string(key));
    return found == newest_.end() || found->second == ticket;
}

void TurnedViews::submit(std::string path, std::optional<std::string> query, std::uint64_t ticket,
                         const image_engine::ThumbnailCache& cache,
                         const project_engine::read_roots::ActiveReadRoots& roots, Reply reply) {
    auto request = parse_turned_request(path, query);
    if (!request) {
        reply(asset_protocol::error_response(400, kInvalid));
        return;
    }
    std::string key = cache_key(path, query);
    {
        // A finished picture is sent even to a superseded request, since it costs no drawing. The
        // reply runs with the mutex held, so it should be brief and must not call back into
        // submit.
        std::lock_guard lock(pictures_mutex_);
        if (const auto png = pictures_.find(key)) {
            reply(png_response(*png));
            return;
        }
    }
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) {
            reply(asset_protocol::error_response(404, kUnavailable));
            return;
        }
        // The job keeps pointers to the cache and the roots, so both must outlive its reply.
        // Tickets are the map's keys: submitting again with one that still waits would replace the
        // first job without answering it.
        waiting_.insert_or_assign(ticket, Job{std::move(*request), std::move(key), &cache, &roots, std::move(reply)});
        if (threads_.empty()) {
            for (unsigned i = 0; i < kRenderSlots; ++i) threads_.emplace_back([this] { render_loop(); });
        }
    }
    queue_changed_.notify_one();
}

AssetResponse TurnedViews::respond(std::string path, std::optional<std::string> query, std::uint64_t ticket,
                                   const image_engine::ThumbnailCache& cache,
                                   const project_engine::read_roots::ActiveReadRoots& roots) {
    std::promise<AssetResponse> answer;
    auto future = answer.get_future();
    // The lambda refers to a local promise, which works because get() keeps this call waiting
    // until the value is set. submit must therefore answer on every path.
    submit(std::move(path), std::move(query), ticket, cache, roots,
           [&answer](AssetResponse response) { answer.set_value(std::move(response)); });
    return future.get();
}

void TurnedViews::render_loop() {
    while (true) {
        std::unique_lock lock(queue_mutex_);
        queue_changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        // Newest first: a burst of requests for one place ends with the last one drawn.
        auto newest = std::prev(waiting_.end());
        Job job = std::move(newest->second);
        const std::uint64_t ticket = newest->first;
        waiting_.erase(newest);
        lock.unlock();
        // With tickets 7, 8 and 9 waiting under one key and 9 the recorded one, 9 is drawn and 8
        // and 7 then get 410. The test is made once, so a request superseded while it is being
        // drawn still gets its picture.
        if (!is_current(job.request.key, ticket)) {
            job.reply(asset_protocol::error_response(410, kSuperseded));
            continue;
        }
        job.reply(render(job));
    }
}

std::shared_ptr<const DecodedPhoto> TurnedViews::decoded(const fs::path& file,
                                                         std::optional<std::uint16_t> source_orientation) {
    const std::string key = file.string();
    {
        // The lock covers only the lookup, not the slow decoding. Two threads may therefore decode
        // the same file at once; the later insert then replaces the earlier entry.
        std::lock_guard lock(decoded_mutex_);
        if (auto found = decoded_.find(key)) return found;
    }
    // Without a given orientation the value is 1, which means upright, so the picture is not
    // turned again.
    auto photo = rasterizer::decode_photo(file, static_cast<std::uint8_t>(source_orientation.value_or(1)));
    if (!photo) return nullptr;
    const std::uint64_t pixels = std::uint64_t(photo->width()) * photo->height();
    if (source_orientation && pixels > kMaxSourcePixels) {
        // The square root shares the reduction between both sides: at four times the limit the
        // scale is 0.5, so 8000 by 6000 becomes 4000 by 3000. The lower bound of 1 keeps a very
        // narrow photo from losing a side.
        const double scale = std::sqrt(static_cast<double>(kMaxSourcePixels) / static_cast<double>(pixels));
        const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(photo->width() * scale)));
        const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(photo->height() * scale)));
        const rasterizer::CropBox whole{0, 0, double(photo->width()), double(photo->height())};
        auto smaller = rasterizer::resize_region(*photo, whole, w, h);
        if (!smaller) return nullptr;
        auto fitted = DecodedPhoto::with_channels(w, h, std::move(*smaller), true);
        if (!fitted) return nullptr;
        photo = std::move(fitted);
    }
    auto shared = std::make_shared<const DecodedPhoto>(std::move(*photo));
    std::lock_guard lock(decoded_mutex_);
    decoded_.insert(key, shared, shared->pixels().size());
    return shared;
}

AssetResponse TurnedViews::render(const Job& job) {
    const image_engine::ThumbnailCache& cache = *job.cache;
    const std::string& fp = job.request.fingerprint;
    const ScreenView& view = job.request.view;
    // Both sides must offer 2.5 source pixels for each output pixel. A crop of half the width of a
    // 1600-pixel picture gives 800, enough for an output 320 wide but not for 321.
    const auto sharp_enough = [&](const std::optional<PictureSize>& size) {
        return size && size->width * view.crop_width >= kSharpness * view.output_width &&
               size->height * view.crop_height >= kSharpness * view.output_height;
    };

    fs::path source;
    std::optional<std::uint16_t> source_orientation;
    bool final_picture = true;
    const fs::path preview =
        asset_protocol::ensure_proxy(cache, *job.roots, fp, cache.preview_1600_path(fp), image_engine::kPreviewEdge);
    if (sharp_enough(header_size(preview))) {
        source = preview;
    } else {
        const fs::path proxy =
            asset_protocol::ensure_proxy(cache, *job.roots, fp, cache.proxy_3200_path(fp), image_engine::kProxyEdge);
        const auto proxy_size = header_size(proxy);
        const auto entry = cache.get_metadata(fp);
        // If the proxy is too small, the source file is taken only when its long edge exceeds the
        // proxy's, as it could add no detail otherwise; a missing proxy counts as 0. Failing that,
        // the proxy is used as it is.
        if (sharp_enough(proxy_size)) {
            source = proxy;
        } else if (entry && present(entry->last_known_source_path) &&
                   job.roots->is_allowed(entry->last_known_source_path) &&
                   std::max(entry->metadata.oriented_width_px, entry->metadata.oriented_height_px) >
                       (proxy_size ? proxy_size->long_edge() : 0)) {
            source = entry->last_known_source_path;
            source_orientation = entry->metadata.exif_orientation;
        } else if (proxy_size) {
            source = proxy;
        } else if (present(preview)) {
            source = preview;
            // The preview is too small and nothing better could be had, so the view is sent as
            // no-store and kept out of pictures_; a later request can then get a sharper one.
            final_picture = false;
        } else {
            return asset_protocol::error_response(404, kUnavailable);
        }
    }

    const auto photo = decoded(source, source_orientation);
    if (!photo) return asset_protocol::error_response(404, kUnavailable);
    const auto pixels = renderer_(*photo, view);
    if (!pixels) return asset_protocol::error_response(404, kUnavailable);
    auto png = encode_png(*pixels, view.output_width, view.output_height);
    if (!png) return asset_protocol::error_response(404, kUnavailable);
    if (!final_picture) return soft_png_response(std::move(*png));
    auto shared = std::make_shared<const std::string>(std::move(*png));
    {
        std::lock_guard lock(pictures_mutex_);
        pictures_.insert(job.cache_key, shared, shared->size());
    }
    return png_response(*shared);
}

}  // namespace folio_harbor::asset_turned
