/*
 * Sends the web copies a stored record still owes and keeps that record in step, so that an
 * interrupted upload can go on later. upload_task marks the record and calls push, which runs up
 * to three cycles: renew permits close to expiry, let worker threads drain one shared Pass, then
 * carry refused copies into the next cycle. An item is owed as long as its `pending` is set, and
 * clearing that field is what records a finished copy. Record changes are made on a fresh read
 * under the store's lock, which is not held while copies travel.
 */
#include "gallery/send.hpp"

#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "gallery/commands.hpp"
#include "gallery/housekeeping.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::gallery::send {

namespace {

constexpr std::size_t kRenewChunk = 40;
// Measured from the start of a cycle: with now at 1000000 the horizon is 1120000, so a permit
// ending at 1119999 is renewed and one ending at 1120000 is kept.
constexpr std::int64_t kRenewAheadMs = 120000;
constexpr int kCycles = 3;
constexpr std::size_t kFlushEvery = 20;
// A web copy is at most a few MiB; the cap only guards against a file swapped for a huge one.
constexpr std::size_t kCopyCap = 256u << 20;

// One owed copy, taken from the record when push starts. `index` is the place in record.items,
// which differs from the place in the to-do list once some items are already sent.
struct Todo {
    std::string item;
    std::string file;
    std::uint64_t bytes = 0;
    std::string url;
    std::int64_t expires = 0;
    std::size_t index = 0;
};

// Accepts exactly five digits and ".webp": "00012.webp" passes, "12.webp" does not. The name comes
// from the stored record and is joined to the scratch path, so this also keeps separators and ".."
// out.
bool copy_name(std::string_view name) {
    if (name.size() != 10 || name.substr(5) != ".webp") return false;
    for (std::size_t i = 0; i < 5; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Removes `pending` from the items at the indices, on a fresh read under the lock.
std::expected<void, GalleryError> clear_pending(const Store& store, const std::string& id,
                                                const std::vector<std::size_t>& indices) {
    // Returning early spares a lock and a rewrite of the file when a flush finds nothing new.
    if (indices.empty()) return {};
    const std::lock_guard lock(store.lock());
    auto record = store.read_whole(id);
    if (!record) return std::unexpected(record.error());
    for (const std::size_t index : indices)
        if (index < record->items.size()) record->items[index].pending.reset();
    // The PIN was not changed here, so it is not stored in the keychain again.
    return store.write(*record, false);
}

struct Pass {
    const api::Api& api;
    const std::atomic<bool>& cancel;
    const std::filesystem::path& scratch;
    const Store& store;
    const std::string& id;
    const std::vector<Todo>& todos;
    // Next to-do position to hand out. It runs past the end: 3 copies and 6 workers that meet no
    // error leave it at 9, because each worker makes one last claim that finds nothing.
    std::atomic<std::size_t> claim{0};
    std::atomic<bool> stop{false};
    std::mutex finished_mutex;
    std::vector<std::size_t> finished;  // to-do positions
    // Is not emptied by flush, unlike `finished`, so that push can tell at the end which positions
    // were sent.
    std::vector<std::size_t> all_finished;
    // These two counters belong to push and carry on from one cycle to the next.
    std::atomic<std::uint64_t>& done;
    std::atomic<std::uint64_t>& bytes_sent;
    std::uint64_t total, bytes_total;
    const Report& report;
    // Counts and reports together, so the reports reach the page in the order of their counts
    // (the last one before the end reads every copy sent).
    std::mutex report_mutex;

    // Swapping the list out under the mutex gives each finished position to one flush only, and
    // lets other workers go on adding while the record is being written.
    std::expected<void, GalleryError> flush() {
        std::vector<std::size_t> taken;
        {
            const std::lock_guard lock(finished_mutex);
            taken.swap(finished);
        }
        std::vector<std::size_t> indices;
        for (const std::size_t position : taken) indices.push_back(todos[position].index);
        return clear_pending(store, id, indices);
    }

    // The loop of one worker thread. It returns nothing when the copies run out or another worker
    // has raised `stop`, and an error when its own copy failed.
    std::optional<api::ApiError> work() {
        for (;;) {
            // Looked at only between copies, so a send already under way in another worker is not
            // broken off by `stop`.
            if (stop.load()) return std::nullopt;
            const std::size_t position = claim.fetch_add(1);
            if (position >= todos.size()) return std::nullopt;
            const Todo& todo = todos[position];
            auto bytes = platform::fs::read_file(scratch / todo.file, {.cap = kCopyCap});
            if (!bytes) {
                stop = true;
                return api::ApiError::protocol("copy: " + bytes.error().description());
            }
            // The address comes from a stored record or a service reply, so it is checked before
            // any bytes go out.
            if (!api.upload_allowed(todo.url)) {
                stop = true;
                return api::ApiError::protocol("upload address");
            }
            auto sent = api.upload(todo.url, *bytes, cancel);
            if (sent) {
                bool flush_now = false;
                {
                    const std::lock_guard lock(finished_mutex);
                    finished.push_back(position);
                    all_finished.push_back(position);
                    // Decided under the same lock as the push. Several workers may see 20 or more
                    // before one of them swaps the list; the later ones then flush a short or
                    // empty list, which does no harm.
                    flush_now = finished.size() >= kFlushEvery;
                }
                if (flush_now)
                    if (auto flushed = flush(); !flushed) return api::ApiError::protocol(flushed.error().detail);
                const std::lock_guard lock(report_mutex);
                // fetch_add gives back the old count, hence the added one.
                const auto now_done = done.fetch_add(1) + 1;
                const auto now_bytes = bytes_sent.fetch_add(todo.bytes) + todo.bytes;
                report(upload_progress(id, now_done, total, now_bytes, bytes_total));
                continue;
            }
            // A 403 is taken as a refused permit, not as a failure of the upload. The position
            // stays out of `all_finished`, so push tries it again with a new permit.
            if (sent.error().kind == api::ApiError::Kind::Server && sent.error().status == 403) continue;
            stop = true;
            return sent.error();
        }
    }
};

}  // namespace

json::Value upload_progress(const std::string& gallery, std::uint64_t done, std::uint64_t total,
                            std::uint64_t bytes_done, std::uint64_t bytes_total) {
    json::Object o;
    o.insert_or_assign("phase", json::Value("upload"));
    o.insert_or_assign("gallery", json::Value(gallery));
    o.insert_or_assign("done", json::Value(done));
    o.insert_or_assign("total", json::Value(total));
    o.insert_or_assign("bytesDone", json::Value(bytes_done));
    o.insert_or_assign("bytesTotal", json::Value(bytes_total));
    return json::Value(std::move(o));
}

// The "error" key is present in either case, as null when there is nothing to tell.
json::Value finished_progress(const std::string& gallery, RecordState state, const std::optional<std::string>& error) {
    json::Object o;
    o.insert_or_assign("phase", json::Value("finished"));
    o.insert_or_assign("gallery", json::Value(gallery));
    o.insert_or_assign("state", json::to_value(state));
    o.insert_or_assign("error", error ? json::Value(*error) : json::Value(nullptr));
    return json::Value(std::move(o));
}

// Asks in chunks, so 85 items make requests of 40, 40 and 5, and joins the replies. A failure in
// one chunk discards what earlier chunks brought. An empty list sends nothing and gives an empty
// result.
std::expected<wire::Renewed, api::ApiError> renew_permits(const api::Api& api, std::string_view token,
                                                          const std::string& id, const std::vector<std::string>& items,
                                                          const std::atomic<bool>& cancel) {
    auto url = api.gallery_url(id, "/permits");
    if (!url) return std::unexpected(url.error());
    wire::Renewed all;
    for (std::size_t start = 0; start < items.size(); start += kRenewChunk) {
        const std::vector<std::string> chunk(
            items.begin() + static_cast<std::ptrdiff_t>(start),
            items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + kRenewChunk)));
        json::Array ids;
        for (const auto& item : chunk) ids.push_back(json::Value(item));
        json::Object body;
        body.insert_or_assign("items", json::Value(std::move(ids)));
        auto sent = api.send("POST", *url, token, json::write_compact(json::Value(std::move(body))),
                             api::Retry::Repeatable, cancel);
        if (!sent) return std::unexpected(sent.error());
        auto renewed = wire::read<wire::Renewed>(sent->body);
        if (!renewed) return std::unexpected(api::ApiError::protocol("answer: the reply could not be decoded"));
        // An id that was not in this request makes the whole reply invalid. An asked item that the
        // reply leaves out is not an error; it keeps its old permit.
        const std::set<std::string> asked(chunk.begin(), chunk.end());
        for (const auto& permit : renewed->permits)
            if (!asked.contains(permit.item)) return std::unexpected(api::ApiError::protocol("renewed permits"));
        for (const auto& skipped : renewed->skipped)
            if (!asked.contains(skipped)) return std::unexpected(api::ApiError::protocol("renewed permits"));
        all.permits.insert(all.permits.end(), renewed->permits.begin(), renewed->permits.end());
        all.skipped.insert(all.skipped.end(), renewed->skipped.begin(), renewed->skipped.end());
    }
    return all;
}

// A 404 gets its own kind, which tells the caller that resuming is not possible; other errors keep
// their meaning.
GalleryError renew_error(const api::ApiError& error) {
    if (error.kind == api::ApiError::Kind::Server && error.status == 404)
        return GalleryError{GalleryError::Kind::ResumeUnavailable, "the server gives no new upload permits"};
    return GalleryError(error);
}

// Works on the record as it was handed in and does not reread it; the stored one changes only
// through clear_pending. Success means that each owed copy was sent or was skipped by the service.
std::expected<void, GalleryError> push(const api::Api& api, std::string_view token, const Store& store,
                                       const GalleryRecord& record, const std::filesystem::path& scratch,
                                       const std::atomic<bool>& cancel, const Report& report, int workers) {
    std::vector<Todo> todos;
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        const auto& item = record.items[i];
        if (!item.pending) continue;
        std::error_code error;
        // All copies are checked before the first request, so a missing one fails the call before
        // anything is sent. symlink_status makes a link in place of a copy count as missing.
        if (!copy_name(item.pending->file) ||
            !std::filesystem::is_regular_file(std::filesystem::symlink_status(scratch / item.pending->file, error)))
            return std::unexpected(
                GalleryError{GalleryError::Kind::CopiesGone, "a web copy is no longer on this computer"});
        todos.push_back(
            {item.id, item.pending->file, item.pending->bytes, item.pending->url, item.pending->expires_at, i});
    }
    // The item count covers the whole gallery, the byte count only what is owed now: 50 items with
    // 12 pending start at 38 of 50, with 0 bytes done.
    const std::uint64_t total = record.items.size();
    std::atomic<std::uint64_t> done{total - todos.size()};
    std::uint64_t bytes_total = 0;
    for (const auto& todo : todos) bytes_total += todo.bytes;
    std::atomic<std::uint64_t> bytes_sent{0};
    report(upload_progress(record.id, done.load(), total, 0, bytes_total));

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (todos.empty()) return {};
        const std::int64_t horizon = commands::now_ms() + kRenewAheadMs;
        std::vector<std::string> renew;
        for (const auto& todo : todos)
            if (todo.expires < horizon) renew.push_back(todo.item);
        if (!renew.empty()) {
            auto renewed = renew_permits(api, token, record.id, renew, cancel);
            if (!renewed) return std::unexpected(renew_error(renewed.error()));
            for (const auto& permit : renewed->permits)
                for (auto& todo : todos)
                    if (todo.item == permit.item) {
                        todo.url = permit.url;
                        todo.expires = permit.expires_at;
                    }
            // Items the service skipped need no copy any more: their `pending` is cleared and they
            // count as done, so the progress can still reach the total.
            const std::set<std::string> skipped(renewed->skipped.begin(), renewed->skipped.end());
            std::vector<std::size_t> indices;
            std::vector<Todo> left;
            for (auto& todo : todos) {
                if (skipped.contains(todo.item))
                    indices.push_back(todo.index);
                else
                    left.push_back(std::move(todo));
            }
            if (auto cleared = clear_pending(store, record.id, indices); !cleared) return cleared;
            done += indices.size();
            todos = std::move(left);
        }

        Pass pass{api, cancel, scratch, store, record.id,  todos, {},          {},
                  {},  {},     {},      done,  bytes_sent, total, bytes_total, report};
        // Each thread writes only its own slot, so no lock is needed, and the slots are read after
        // the joins. A worker count of zero or less still gives one thread.
        std::vector<std::optional<api::ApiError>> results(static_cast<std::size_t>(std::max(workers, 1)));
        {
            std::vector<std::thread> threads;
            for (std::size_t w = 0; w < results.size(); ++w)
                threads.emplace_back([&pass, &results, w] { results[w] = pass.work(); });
            for (auto& thread : threads) thread.join();
        }
        // Comes before the checks for cancelling and errors, so that copies sent before a failure
        // are recorded and not sent again on resume.
        if (auto flushed = pass.flush(); !flushed) return flushed;
        // Cancelling wins over the workers' errors, since a broken-off send may have produced
        // those errors itself.
        if (cancel.load()) return std::unexpected(GalleryError(api::ApiError::cancelled()));
        for (const auto& result : results)
            if (result) return std::unexpected(GalleryError(*result));
        const std::set<std::size_t> finished(pass.all_finished.begin(), pass.all_finished.end());
        std::vector<Todo> left;
        for (std::size_t position = 0; position < todos.size(); ++position)
            if (!finished.contains(position)) {
                Todo todo = todos[position];
                todo.expires = 0;  // refused: renew before the next try
                left.push_back(std::move(todo));
            }
        todos = std::move(left);
    }
    // Reached with copies left only if the last cycle still had refusals.
    if (!todos.empty())
        return std::unexpected(GalleryError{GalleryError::Kind::ResumeUnavailable, "upload permits keep running out"});
    return {};
}

// Takes the store's lock twice, for the first and the last change of state, and releases it in
// between because push takes it for each flush. A failure here is not returned; it reaches the
// caller only through the "finished" report.
void upload_task(const api::Api& api, const std::string& token, const Store& store, const std::string& id,
                 const std::filesystem::path& scratch, const std::atomic<bool>& cancel, const Report& report,
                 const ErrorText& error_text, std::atomic<bool>& done_flag) {
    std::optional<GalleryError> error;
    std::optional<RecordState> final_state;
    std::optional<GalleryRecord> started;
    {
        const std::lock_guard lock(store.lock());
        auto record = store.read_whole(id);
        if (!record) {
            error = record.error();
        } else {
            record->state = RecordState::uploading;
            if (auto written = store.write(*record, false); !written)
                error = written.error();
            else
                started = std::move(*record);
        }
    }
    if (started) {
        auto pushed = push(api, token, store, *started, scratch, cancel, report);
        if (!pushed) error = pushed.error();
        const std::lock_guard lock(store.lock());
        // The record is read again because the flushes changed the stored one; writing `started`
        // back would bring the cleared `pending` entries back.
        auto record = store.read_whole(id);
        if (!record) {
            error = record.error();
        } else {
            // A state that something else stored during the upload is kept, not overwritten.
            if (record->state == RecordState::uploading)
                record->state = pushed ? RecordState::open : RecordState::incomplete;
            if (auto written = store.write(*record, false); !written)
                error = written.error();
            else if (pushed)
                final_state = record->state;
        }
        // The copies go only once the stored record says they are no longer needed; after a failed
        // write they stay for another try.
        if (pushed && final_state) housekeeping::remove_tree(scratch);
    }
    const std::optional<std::string> text = error ? std::optional<std::string>(error_text(*error)) : std::nullopt;
    report(finished_progress(id, final_state.value_or(RecordState::incomplete), text));
    // Lowered last, so whoever sees it down finds the record, the scratch folder and the report
    // settled.
    done_flag.store(false);
}

}  // namespace folio_harbor::gallery::send
