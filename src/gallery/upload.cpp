/*
 * Turns a gallery job into web copies on disk, then into a gallery on the service with a local
 * record that lists what is to be uploaded. prepare renders photos and album spreads into a folder
 * and hands back either Copies or an Outcome that ends the job early. open takes those Copies,
 * creates the gallery, saves its record, moves the folder under the gallery's id and declares the
 * copies in batches. Each permit that comes back is stored as an item's pending upload. An index,
 * photos first and spreads after, fixes file names and item order throughout.
 */
#include "gallery/upload.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::gallery::upload {
namespace {

// Strips the six ASCII whitespace characters from both ends; text made of nothing else comes back
// empty, which couple_names treats as no names.
std::string trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::expected<void, GalleryError> write_copy(const std::filesystem::path& folder, const std::string& file,
                                             const std::vector<std::uint8_t>& bytes) {
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    // Mode 0600 keeps the client's pictures readable by the owner alone, and the atomic write
    // means a half-written copy never appears under its final name.
    if (auto written = platform::fs::atomic_write_bytes(folder / file, std::span(data, bytes.size()), {.mode = 0600});
        !written)
        return std::unexpected(GalleryError{GalleryError::Kind::Disk, written.error().message()});
    return {};
}

json::Value skipped_value(const std::vector<Skipped>& skipped) { return json::to_value(skipped); }

// Tests ASCII digits by range, so neither the locale nor a negative char value affects the result:
// "012345" passes, "12345" and "12 456" do not.
bool six_digits(std::string_view pin) {
    return pin.size() == 6 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Deletes the new gallery's traces after a failed step; the service's own failure is dropped.
void roll_back(const api::Api& api, const std::string& token, const Store& store, GalleryRecord& record,
               const std::filesystem::path& scratch) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    auto address = api.gallery_url(record.id, "");
    bool gone = false;
    if (address) {
        // Sent with NEVER rather than the job's cancel flag, so a cancelled job still cleans up
        // after itself. Repeating a DELETE is harmless, because a gallery that is already gone
        // answers 404 or 410 and both count as gone.
        auto sent = api.send("DELETE", *address, token, std::nullopt, api::Retry::Repeatable, api::NEVER);
        gone = sent.has_value() || (sent.error().kind == api::ApiError::Kind::Server &&
                                    (sent.error().status == 404 || sent.error().status == 410));
    }
    // The local record is dropped only once the service is known not to hold the gallery.
    // Otherwise, or if the removal fails, it stays as incomplete, so the id and PIN of a gallery
    // that may still exist are not lost. The save's result is ignored because the caller reports
    // the failure that led here.
    if (gone && store.remove(record.id)) return;
    record.state = RecordState::incomplete;
    (void)store.save(record);
}

}  // namespace

json::Value copies_progress(std::size_t done, std::size_t total) {
    json::Object out;
    out.insert_or_assign("phase", json::Value("copies"));
    out.insert_or_assign("done", json::Value(static_cast<std::uint64_t>(done)));
    out.insert_or_assign("total", json::Value(static_cast<std::uint64_t>(total)));
    return json::Value(std::move(out));
}

json::Value outcome_value(const Outcome& outcome) {
    json::Object out;
    std::visit(
        [&out](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            // The branches follow the alternatives of Outcome, and the last else answers
            // "cancelled" for whatever is left. A new alternative needs its own branch above it,
            // or it would be reported as a cancel.
            if constexpr (std::is_same_v<T, Created>) {
                out.insert_or_assign("outcome", json::Value("created"));
                // for_interface matters here because open leaves a pre-signed URL on each pending
                // item of the record.
                out.insert_or_assign("gallery", json::to_value(for_interface(o.gallery)));
            } else if constexpr (std::is_same_v<T, OverLimit>) {
                out.insert_or_assign("outcome", json::Value("overLimit"));
                out.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(o.items)));
                out.insert_or_assign("bytes", json::Value(o.bytes));
                out.insert_or_assign("maxItems", json::Value(static_cast<std::uint64_t>(o.max_items)));
                out.insert_or_assign("maxBytes", json::Value(o.max_bytes));
                out.insert_or_assign("skipped", skipped_value(o.skipped));
            } else if constexpr (std::is_same_v<T, MonthlyQuota>) {
                out.insert_or_assign("outcome", json::Value("monthlyQuota"));
                out.insert_or_assign("quota", json::Value(o.quota));
                out.insert_or_assign("used", json::Value(o.used));
                out.insert_or_assign("limit", json::Value(o.limit));
                out.insert_or_assign("needed", json::Value(o.needed));
                out.insert_or_assign("resetsAt", json::Value(o.resets_at));
            } else if constexpr (std::is_same_v<T, NothingToSend>) {
                out.insert_or_assign("outcome", json::Value("nothingToSend"));
                out.insert_or_assign("skipped", skipped_value(o.skipped));
            } else {
                out.insert_or_assign("outcome", json::Value("cancelled"));
            }
        },
        outcome);
    return json::Value(std::move(out));
}

// Pads to at least five digits so names sort in index order: 7 gives "00007.webp". Larger numbers
// simply grow wider.
std::string copy_file_name(std::size_t index) { return fmt::format("{:05}.webp", index); }

// Pads to two digits: 3 gives "spread-03" and 112 gives "spread-112". The service must echo this
// name in its permit, see the match in open.
std::string spread_name(std::uint64_t spread_number) { return fmt::format("spread-{:02}", spread_number); }

// An album takes precedence: when the job has one, job.names is not consulted, even if the album
// carries no info. The view points into job, and trimmed makes the copy that is returned. Blank
// names count as none.
std::optional<std::string> couple_names(const Job& job) {
    std::optional<std::string_view> source;
    if (job.album) {
        if (job.album->first.info) source = job.album->first.info->names;
    } else if (job.names) {
        source = *job.names;
    }
    if (!source) return std::nullopt;
    std::string names = trimmed(*source);
    if (names.empty()) return std::nullopt;
    return names;
}

// Photos are rendered by parallel workers, then spreads one after another on the calling thread. A
// photo that cannot be used is listed as skipped and the rest go on, while a failed spread or disk
// write fails the whole call. Files already written stay in folder after an error, a cancel or an
// early outcome; prepare does not remove them.
std::expected<Prepared, GalleryError> prepare(const Job& job, const std::filesystem::path& folder, std::size_t threads,
                                              std::size_t max_items, std::uint64_t max_bytes,
                                              const std::atomic<bool>& cancel, const ProgressSink& progress) {
    const std::size_t photos = job.photos.size();
    const std::size_t spreads = job.album ? job.album->first.spreads.size() : 0;
    const std::size_t total = photos + spreads;
    // Checked before any rendering, so a job that is too large costs nothing. The byte size is not
    // known yet and is reported as 0, with no skipped entries.
    if (total > max_items) return Prepared{Outcome{OverLimit{total, 0, max_items, max_bytes, {}}}};

    std::mutex progress_mutex;
    std::size_t done = 0;
    // Counting and reporting happen under one lock, so the sink sees done rise by one each time
    // and is not called by two workers at once. Skipped photos count as done too.
    auto step = [&] {
        const std::lock_guard lock(progress_mutex);
        ++done;
        if (progress) progress(copies_progress(done, total));
    };
    if (progress) progress(copies_progress(0, total));

    std::atomic<std::size_t> next{0};
    std::mutex error_mutex, made_mutex, skipped_mutex;
    std::optional<GalleryError> error;
    std::vector<Made> made;
    std::vector<std::pair<std::size_t, Skipped>> skipped;
    auto failed = [&] {
        const std::lock_guard lock(error_mutex);
        return error.has_value();
    };
    auto skip = [&](std::size_t i, const web_copy::Skip& why) {
        const std::lock_guard lock(skipped_mutex);
        skipped.emplace_back(i, web_copy::skipped_entry(job.photos[i].name, why));
    };
    auto worker = [&] {
        // Cancel and errors are looked at between photos, so a photo already begun is finished
        // first. fetch_add gives each index to one worker; it may run past photos, and such a
        // worker just returns.
        while (!cancel.load() && !failed()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= photos) return;
            const auto& frame = job.photos[i];
            auto picture = web_copy::photo_canvas(frame, web_copy::kLongEdge);
            if (!picture) {
                skip(i, web_copy::Skip::unreadable());
            } else if (const auto* why = std::get_if<web_copy::Skip>(&*picture)) {
                skip(i, *why);
            } else {
                auto copy = web_copy::finish(std::move(std::get<rasterizer::RasterizedSpread>(*picture)), job.marks);
                if (!copy) {
                    skip(i, web_copy::Skip::unreadable());
                } else {
                    const std::string file = copy_file_name(i);
                    if (auto written = write_copy(folder, file, copy->webp); !written) {
                        const std::lock_guard lock(error_mutex);
                        // Setting error makes the other workers stop at their next failed() check.
                        // If two writes fail, the later one is reported.
                        error = std::move(written.error());
                        return;
                    }
                    Made entry;
                    entry.index = i;
                    entry.name = frame.name;
                    entry.file = file;
                    entry.photo = frame.name;
                    entry.bytes = copy->webp.size();
                    entry.kind = wire::ItemKind::photo;
                    // job.recommended may be shorter than the photo list; photos beyond its end
                    // are not recommended.
                    entry.recommended = i < job.recommended.size() && job.recommended[i];
                    const std::lock_guard lock(made_mutex);
                    made.push_back(std::move(entry));
                }
            }
            step();
        }
    };
    if (photos > 0) {
        // Keeps the count between 1 and 64 and no higher than the number of photos: 8 threads with
        // 3 photos give 3 workers, and 0 threads still give 1.
        const int workers = static_cast<int>(std::clamp<std::size_t>(std::min(threads, photos), 1, 64));
        oneapi::tbb::task_arena arena(workers);
        // Each parallel_for index runs a whole worker loop, not one photo. If TBB runs several on
        // one thread, the later ones find the counter used up and return. execute waits for them
        // all, so error, made and skipped can be read below without their locks.
        arena.execute([&] { oneapi::tbb::parallel_for(0, workers, [&](int) { worker(); }); });
    }
    if (error) return std::unexpected(std::move(*error));

    if (job.album) {
        const auto& album = job.album->first;
        for (std::size_t s = 0; s < spreads && !cancel.load(); ++s) {
            auto copy = web_copy::spread_copy(album, s, job.album->second, job.marks);
            if (!copy) return std::unexpected(GalleryError{GalleryError::Kind::Spread, copy.error()});
            // Spreads continue the numbering after all photos, including skipped ones. With 3
            // photos and 2 spreads, the spreads are 3 and 4, so the first is 00003.webp even if a
            // photo was left out.
            const std::size_t index = photos + s;
            const std::string file = copy_file_name(index);
            if (auto written = write_copy(folder, file, copy->webp); !written)
                return std::unexpected(std::move(written.error()));
            Made entry;
            entry.index = index;
            entry.name = spread_name(album.spreads[s].spread_number);
            entry.file = file;
            entry.boxes = std::move(copy->boxes);
            entry.spread = album.spreads[s].id;
            entry.bytes = copy->webp.size();
            entry.kind = wire::ItemKind::spread;
            made.push_back(std::move(entry));
            step();
        }
    }
    // A disk or spread error has already returned by now, so it wins over a cancel. A cancel that
    // arrives after the last copy still discards the result.
    if (cancel.load()) return Prepared{Outcome{Cancelled{}}};

    // Workers finish in any order, so sorting by index restores the job's order. Indices are
    // unique, so the result does not depend on the sort being stable.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.index < b.index; });
    std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Copies copies;
    copies.folder = folder;
    for (auto& [index, entry] : skipped) copies.skipped.push_back(std::move(entry));
    for (const Made& m : made) copies.bytes += m.bytes;
    copies.made = std::move(made);
    if (copies.made.empty()) return Prepared{Outcome{NothingToSend{std::move(copies.skipped)}}};
    // The real size is known only now. Both limits are inclusive: exactly max_bytes still passes.
    if (copies.made.size() <= max_items && copies.bytes <= max_bytes) return Prepared{std::move(copies)};
    return Prepared{
        Outcome{OverLimit{copies.made.size(), copies.bytes, max_items, max_bytes, std::move(copies.skipped)}}};
}

// Absent options are left out rather than sent as null, while approval is always present. The
// couple's names and the shoot are not sent; open keeps them in the local record only.
std::string create_body(const Job& job) {
    json::Object body;
    body.insert_or_assign("title", json::Value(job.title));
    if (job.studio) body.insert_or_assign("studio", json::Value(*job.studio));
    if (job.contact) body.insert_or_assign("contact", json::Value(*job.contact));
    if (job.selection) body.insert_or_assign("selection", json::to_value(*job.selection));
    body.insert_or_assign("approval", json::Value(job.approval));
    if (job.note) body.insert_or_assign("note", json::Value(*job.note));
    return json::write_compact(json::Value(std::move(body)));
}

// The order of items matters, as open pairs the returned permits with the batch by position.
// recommended is written only when true and boxes only when there are some.
std::string declare_body(std::span<const Made> batch) {
    json::Array items;
    for (const Made& m : batch) {
        json::Object item;
        item.insert_or_assign("kind", json::to_value(m.kind));
        item.insert_or_assign("name", json::Value(m.name));
        item.insert_or_assign("bytes", json::Value(m.bytes));
        if (m.recommended) item.insert_or_assign("recommended", json::Value(true));
        if (!m.boxes.empty()) {
            json::Array boxes;
            for (const auto& b : m.boxes) {
                json::Object box;
                box.insert_or_assign("photoId", json::Value(b.photo_id));
                box.insert_or_assign("x", json::Value(b.x));
                box.insert_or_assign("y", json::Value(b.y));
                box.insert_or_assign("w", json::Value(b.w));
                box.insert_or_assign("h", json::Value(b.h));
                boxes.push_back(json::Value(std::move(box)));
            }
            item.insert_or_assign("boxes", json::Value(std::move(boxes)));
        }
        items.push_back(json::Value(std::move(item)));
    }
    json::Object body;
    body.insert_or_assign("items", json::Value(std::move(items)));
    return json::write_compact(json::Value(std::move(body)));
}

// Any failure between the first saved record and the last declared batch goes through roll_back,
// so no half-declared gallery is left looking usable. Expects Copies from prepare whose folder
// still exists.
std::expected<GalleryRecord, GalleryError> open(const api::Api& api, const std::string& token,
                                                const std::string& account_key, const Store& store, const Job& job,
                                                const Copies& copies, const std::filesystem::path& scratch_root,
                                                const std::atomic<bool>& cancel, const SignOut& sign_out,
                                                std::int64_t now) {
    auto create_url = api.path_url("/v1/galleries");
    if (!create_url) return std::unexpected(GalleryError(create_url.error()));
    // Marked non-repeatable because a second POST could create a second gallery. It also ignores
    // cancel: stopping midway could leave a gallery on the service whose id was never received.
    auto sent = api.send("POST", *create_url, token, create_body(job), api::Retry::NonRepeatable, api::NEVER);
    if (!sent) {
        // Only a 401 signs the account out, and only when a callback was given. The error is
        // returned to the caller either way.
        if (sent.error().kind == api::ApiError::Kind::Server && sent.error().status == 401 && sign_out) sign_out();
        return std::unexpected(GalleryError(sent.error()));
    }
    auto created = wire::read<wire::CreatedGallery>(sent->body);
    if (!created)
        return std::unexpected(GalleryError(api::ApiError::protocol("answer: the reply could not be decoded")));
    // The id becomes part of file paths and request addresses below, so its form is checked before
    // first use.
    if (!api::is_gallery_id(created->id) || !six_digits(created->pin))
        return std::unexpected(GalleryError(api::ApiError::protocol("new gallery")));

    GalleryRecord record;
    record.id = created->id;
    record.server = api.base();
    record.title = job.title;
    record.names = couple_names(job);
    record.studio = job.studio;
    record.contact = job.contact;
    record.note = job.note;
    // True when a note was sent but the reply carries none; a job without a note leaves it false.
    record.note_hidden = job.note.has_value() && !created->note.has_value();
    record.url = created->url;
    record.pin = created->pin;
    record.expires_at = created->expires_at;
    record.created_at = now;
    record.selection = job.selection;
    record.approval = job.approval;
    record.state = RecordState::uploading;
    record.shoot = job.shoot;
    record.shoot_key = job.shoot ? job.shoot_key : std::nullopt;
    record.unfinished = true;
    if (job.album) record.album_id = job.album->first.id;
    record.skipped = copies.skipped;
    record.key_id = store::key_id(account_key);
    // Saved before the copies are moved or declared, with unfinished set, so an interruption after
    // this point still leaves a record of the gallery and its PIN.
    if (auto saved = store.save(record); !saved) {
        // Without a record nothing here knows the gallery: it goes from the service too.
        if (auto address = api.gallery_url(record.id, ""))
            (void)api.send("DELETE", *address, token, std::nullopt, api::Retry::Repeatable, api::NEVER);
        return std::unexpected(std::move(saved.error()));
    }

    const auto scratch = scratch_root / record.id;
    std::error_code moved;
    // Names the folder after the gallery, so the bare file names stored in pending resolve under
    // scratch_root / id. A rename does not cross filesystems, so both places must be on the same
    // one.
    std::filesystem::rename(copies.folder, scratch, moved);
    if (moved) {
        roll_back(api, token, store, record, scratch);
        return std::unexpected(GalleryError{GalleryError::Kind::Disk, moved.message()});
    }

    auto items_url = api.gallery_url(record.id, "/items");
    // Walks the copies in runs of kDeclareBatch with a shorter last one: if it were 100, then 250
    // copies would go as 100, 100 and 50.
    for (std::size_t start = 0; start < copies.made.size(); start += kDeclareBatch) {
        const std::span<const Made> batch(copies.made.data() + start,
                                          std::min(kDeclareBatch, copies.made.size() - start));
        std::optional<GalleryError> failure;
        // A placeholder that is never reported: without items_url, failure is set first, and
        // otherwise send replaces it.
        std::expected<api::Answer, api::ApiError> answer = std::unexpected(api::ApiError::protocol("no request"));
        if (!items_url)
            failure = GalleryError(items_url.error());
        else
            answer = api.send("POST", *items_url, token, declare_body(batch), api::Retry::NonRepeatable, cancel);
        if (!failure && !answer) failure = GalleryError(answer.error());
        std::optional<wire::Permits> permits;
        if (!failure) {
            auto read = wire::read<wire::Permits>(answer->body);
            if (!read)
                failure = GalleryError(api::ApiError::protocol("answer: the reply could not be decoded"));
            else
                permits = std::move(*read);
        }
        if (!failure) {
            // Permits are matched by position, so count, names and id form must all agree.
            // Otherwise a copy could be uploaded to another item's address. The size test comes
            // first and keeps the indexing within range.
            bool match = permits->items.size() == batch.size();
            for (std::size_t i = 0; match && i < batch.size(); ++i)
                match = permits->items[i].name == batch[i].name && api::is_gallery_id(permits->items[i].id);
            if (!match) failure = GalleryError(api::ApiError::protocol("upload permits"));
        }
        if (!failure) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const Made& m = batch[i];
                const wire::Permit& p = permits->items[i];
                RecordItem item;
                item.id = p.id;
                item.kind = m.kind;
                item.name = m.name;
                item.stem = m.photo;
                item.spread_id = m.spread;
                item.boxes = m.boxes;
                item.pending = PendingUpload{m.file, m.bytes, p.upload_url, p.expires_at};
                record.items.push_back(std::move(item));
            }
            // Saved after each batch, so the permits received so far are on disk before the next
            // request. A failed save undoes the whole gallery, not just this batch.
            if (auto saved = store.save_body(record); !saved) failure = std::move(saved.error());
        }
        if (failure) {
            roll_back(api, token, store, record, scratch);
            return std::unexpected(std::move(*failure));
        }
    }
    // Cleared only once every batch has its permits. The state stays uploading, because the copies
    // are declared at this point but not yet sent.
    record.unfinished = false;
    if (auto saved = store.save(record); !saved) return std::unexpected(std::move(saved.error()));
    return record;
}

}  // namespace folio_harbor::gallery::upload
