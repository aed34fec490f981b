/*
 * Turns a session's measured frames into verdicts, face marks and shoot counts, and drives the run
 * that measures the frames still missing. The run copies the session, measures on a second thread
 * that feeds a channel, and drains that channel on the calling thread into the journal, its own
 * copy and the session. A second look follows, then the signals file is written and the journal's
 * name removed. Writes back to the session check its generation, so a session opened meanwhile is
 * not touched. Verdicts are worked out anew from the signals, so a change of strictness or series
 * distance needs no new measuring.
 */
#include "culling_session/analysis.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "culling_engine/hints.hpp"
#include "culling_engine/scene.hpp"
#include "culling_session/media.hpp"
#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::culling_session::analysis {

namespace cd = culling_engine::decide;
using cd::Reason;

namespace {

bool has(const std::vector<Reason>& reasons, Reason r) {
    return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
}

// An absent number becomes JSON null, so the key still appears in the object.
json::Value optional_number(const std::optional<double>& v) { return v ? json::Value(*v) : json::Value(); }

}  // namespace

const json::EnumNames<FaceMark>& json_enum(json::Tag<FaceMark>) {
    static const json::EnumNames<FaceMark> names{"FaceMark",
                                                 {{FaceMark::ok, "ok"},
                                                  {FaceMark::warn, "warn"},
                                                  {FaceMark::bad, "bad"},
                                                  {FaceMark::unjudged, "unjudged"},
                                                  {FaceMark::unmeasured, "unmeasured"}}};
    return names;
}

// The bounds for judging, preset first and learned steps on top. The run measures with a
// different, fixed set.
Thresholds thresholds_for(const CullSettings& settings, const Learned& learned) {
    return Thresholds::make(settings.strictness, settings.series_dist).with_learned(learned);
}

// Copies out the measured frames so that judging can go on after the session is let go. Unmeasured
// frames are skipped, which makes the positions dense: with frames 0 and 2 measured, indices is
// {0, 2} and signals[1] belongs to frame 2.
Snapshot snapshot(const Session& session, const CullSettings& settings) {
    Snapshot s;
    for (std::size_t i = 0; i < session.signals.size(); ++i) {
        if (!session.signals[i]) continue;
        s.indices.push_back(i);
        s.signals.push_back(*session.signals[i]);
    }
    s.thresholds = thresholds_for(settings, session.learned);
    return s;
}

// Marks the eyes, sharpness and mouth of one face by asking for its reasons twice, first with
// emptied eye readings and then with the real ones. The index must be a valid face of the frame;
// the scene reading may hold fewer faces.
FaceMarks face_marks(const FrameSignals& frame, std::size_t index, const culling_engine::scene::SceneRead& reading,
                     const Thresholds& t, std::optional<double> pitch_over_usual) {
    // The face alone, its pitch read as the frame's verdict reads it.
    culling_engine::signals::FaceSignals face = frame.faces[index];
    if (pitch_over_usual) face.pitch = pitch_over_usual;
    // The probe has zero eye sharpness and no eye openings, which should read as blur on a face
    // that the rules judge. If no blur reason comes back, the rules pass over this face, and the
    // default marks are returned instead of a claim that anything was checked.
    culling_engine::signals::FaceSignals probe = face;
    probe.eye_sharp = 0.0;
    probe.eye_left.reset();
    probe.eye_right.reset();
    probe.eye_left_preview.reset();
    probe.eye_right_preview.reset();
    FaceMarks marks;
    if (!has(media::face_reasons(frame, index, probe, reading, t), Reason::blur)) return marks;
    // A face wide enough to expect detail but smeared skips the full check: one mark is bad and
    // the other two are unmeasured. Both tests include their bound, so with the defaults a face
    // 150 pixels wide with a detail of 0.015 ends here.
    if (face.width_px >= t.min_face_px && face.detail && *face.detail <= t.smear_detail) {
        return FaceMarks{FaceMark::unmeasured, FaceMark::bad, FaceMark::unmeasured};
    }
    const auto reasons = media::face_reasons(frame, index, face, reading, t);
    // Null when the scene reading has no entry for this face; the tests below then rest on the
    // reasons and the face's own values.
    const culling_engine::scene::FaceRead* read = index < reading.faces.size() ? &reading.faces[index] : nullptr;
    using culling_engine::scene::EyeState;
    // The first match wins. Closed outranks the warnings, and a warning outranks a missing
    // measurement, so a face can warn from its context even without an eye sharpness. To end at
    // ok, it needs the eye sharpness and the opening of at least one eye.
    if (has(reasons, Reason::eyes_closed))
        marks.eyes = FaceMark::bad;
    else if (has(reasons, Reason::eyes_closed_context) || has(reasons, Reason::eyes_half_closed) ||
             (read && read->eyes == EyeState::half))
        marks.eyes = FaceMark::warn;
    else if (!face.eye_sharp || (!face.eye_left && !face.eye_right))
        marks.eyes = FaceMark::unmeasured;
    else
        marks.eyes = FaceMark::ok;
    // Here the missing value is tested first, so a blur reason on a face without eye sharpness
    // shows as unmeasured, not as bad. A ratio exactly at soft_eyes_ratio already warns.
    if (!face.eye_sharp)
        marks.sharpness = FaceMark::unmeasured;
    else if (has(reasons, Reason::blur))
        marks.sharpness = FaceMark::bad;
    else if (has(reasons, Reason::soft_face) || (read && read->sharp_ratio && *read->sharp_ratio <= t.soft_eyes_ratio))
        marks.sharpness = FaceMark::warn;
    else
        marks.sharpness = FaceMark::ok;
    // Talking is read from the scene, so it warns even when the face has no mouth value of its
    // own. The mouth has no bad mark here.
    if (read && read->talking)
        marks.mouth = FaceMark::warn;
    else if (!face.mouth)
        marks.mouth = FaceMark::unmeasured;
    else
        marks.mouth = FaceMark::ok;
    return marks;
}

// Judges a snapshot and builds one JSON object per measured frame. The place in the array is the
// dense position; a reader must use the "index" key to find the frame in the session.
json::Array results(const Snapshot& snapshot) {
    const auto& signals = snapshot.signals;
    const auto& t = snapshot.thresholds;
    // Filled by decide, so that the face marks below use the same pitch as the verdict and the two
    // cannot contradict each other over it.
    cd::PitchesOverUsual pitches;
    const auto verdicts = cd::decide(signals, t, &pitches);
    const auto hints = culling_engine::hints::eye_hints(signals, verdicts, t);
    const auto readings = culling_engine::scene::scenes(signals, t);
    // The four lists are read side by side, so the shortest one sets the count.
    const std::size_t n = std::min({signals.size(), verdicts.size(), hints.size(), readings.size()});
    json::Array out;
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        const FrameSignals& s = signals[j];
        const Verdict& v = verdicts[j];
        json::Object o;
        o.reserve(19);
        o.insert_or_assign("index", snapshot.indices[j]);
        o.insert_or_assign("level", json::to_value(v.level));
        o.insert_or_assign("reasons", json::to_value(v.reasons));
        o.insert_or_assign("needsEdit", v.needs_edit);
        o.insert_or_assign("series", v.series);
        o.insert_or_assign("seriesSize", v.series_size);
        o.insert_or_assign("seriesBest", v.series_best);
        o.insert_or_assign("rank", v.rank);
        o.insert_or_assign("tier", v.tier);
        o.insert_or_assign("sharpnessUnread", v.sharpness_unread);
        o.insert_or_assign("cameraJpegUnreadable", s.camera_jpeg_unreadable);
        o.insert_or_assign("risks", json::to_value(v.risks));
        o.insert_or_assign("hints", json::to_value(hints[j]));
        o.insert_or_assign("captureTime", optional_number(s.capture_time));
        o.insert_or_assign("width", s.width);
        o.insert_or_assign("height", s.height);
        json::Array faces;
        for (std::size_t i = 0; i < s.faces.size(); ++i) {
            // The list of pitches may be shorter than the list of faces; a face without an entry
            // keeps its own pitch.
            const FaceMarks marks =
                face_marks(s, i, readings[j], t, i < pitches[j].size() ? pitches[j][i] : std::nullopt);
            json::Object face;
            face.insert_or_assign("rect", json::to_value(s.faces[i].rect));
            face.insert_or_assign("eyes", json::to_value(marks.eyes));
            face.insert_or_assign("sharpness", json::to_value(marks.sharpness));
            face.insert_or_assign("mouth", json::to_value(marks.mouth));
            face.insert_or_assign("eyeCenter",
                                  s.faces[i].eye_center ? json::to_value(*s.faces[i].eye_center) : json::Value());
            faces.emplace_back(std::move(face));
        }
        o.insert_or_assign("faces", json::Value(std::move(faces)));
        out.emplace_back(std::move(o));
    }
    return out;
}

// Takes the snapshot inside with_session and judges afterwards on the copy. With a generation
// given, the open session must match it; without one, whichever session is open is used. A closed
// session and a replaced one return the same error.
std::expected<json::Array, std::string> current_results(CullWindowState& state, std::optional<std::uint64_t> generation,
                                                        const CullSettings& settings) {
    auto taken = state.with_session([&](const std::optional<Session>& session) -> std::optional<Snapshot> {
        if (!session || (generation && *generation != session->generation)) return std::nullopt;
        return snapshot(*session, settings);
    });
    if (!taken) return std::unexpected(std::string("culling session changed"));
    return results(*taken);
}

// Lines the marks up with the frames, one entry per frame in the same order, so the result can be
// indexed together with the verdicts. Marks are found by frame name; a frame without one keeps the
// default entry.
std::vector<culling_engine::learn::Mark> levels(std::span<const FrameSignals> frames, const Marks& marks) {
    std::vector<culling_engine::learn::Mark> out(frames.size());
    if (marks.empty()) return out;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (const auto it = marks.find(frames[i].name); it != marks.end()) out[i] = it->second.level;
    return out;
}

// Feeds the learner in one of two ways. With a list of reviewed names, it passes a flag per frame
// telling whether that frame counts as reviewed; with an empty list, it passes the frames
// themselves and no flags.
std::vector<Example> decisions_of(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                                  const Marks& marks, const std::vector<std::string>& reviewed) {
    const auto marked = levels(frames, marks);
    if (!reviewed.empty()) {
        const std::unordered_set<std::string> seen(reviewed.begin(), reviewed.end());
        std::vector<bool> flags(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto mark = marks.find(frames[i].name);
            // A frame that was seen and left unmarked is flagged, since leaving it alone is also
            // an answer to its verdict. A surplus mark takes the flag away, even from a seen
            // frame.
            flags[i] = seen.contains(frames[i].name) && (mark == marks.end() || !mark->second.surplus);
        }
        return culling_engine::learn::examples_reviewed(verdicts, marked, flags);
    }
    return culling_engine::learn::examples(frames, verdicts, marked);
}

// Counts over the names, which may include frames that have no verdict yet. Two passes are needed
// because a surplus frame can come before the frame that covers its series: the first pass finds
// the covered series, the second counts.
recent::ShootCounts shoot_counts(std::span<const std::string> names, std::span<const FrameSignals> signals,
                                 std::span<const Verdict> verdicts, const Marks& marks) {
    std::unordered_map<std::string, const Verdict*> verdict_of;
    const std::size_t n = std::min(signals.size(), verdicts.size());
    // The map points into the verdicts, which must stay in place while it is used. If two signals
    // share a name, the later verdict wins.
    for (std::size_t i = 0; i < n; ++i) verdict_of.insert_or_assign(signals[i].name, &verdicts[i]);
    enum class Effective { none, keep, review, reject, surplus };
    // A level set by hand comes first, then a surplus mark, then the computed verdict. A frame
    // marked both keep and surplus therefore counts as kept.
    const auto effective = [&](const std::string& name) {
        const auto mark = marks.find(name);
        if (mark != marks.end() && mark->second.level) {
            switch (*mark->second.level) {
                case Level::keep: return Effective::keep;
                case Level::review: return Effective::review;
                case Level::reject: return Effective::reject;
            }
        }
        if (mark != marks.end() && mark->second.surplus) return Effective::surplus;
        if (const auto v = verdict_of.find(name); v != verdict_of.end()) {
            switch (v->second->level) {
                case Level::keep: return Effective::keep;
                case Level::review: return Effective::review;
                case Level::reject: return Effective::reject;
            }
        }
        return Effective::none;
    };
    std::set<std::uint32_t> covered;
    for (const std::string& name : names) {
        const auto e = effective(name);
        const auto v = verdict_of.find(name);
        // A series is covered once one of its frames is kept or still up for review. A series of
        // one is left out, as there is no other frame for it to cover.
        if ((e == Effective::keep || e == Effective::review) && v != verdict_of.end() && v->second->series_size >= 2)
            covered.insert(v->second->series);
    }
    recent::ShootCounts counts;
    for (const std::string& name : names) {
        const auto v = verdict_of.find(name);
        switch (effective(name)) {
            case Effective::reject: ++counts.rejected; break;
            case Effective::keep: {
                ++counts.picked;
                ++counts.remaining;
                const auto mark = marks.find(name);
                bool edit = false;
                // An edit mark set by hand decides in both directions: an explicit false keeps the
                // frame out of the edit count even if its verdict asks for editing.
                if (mark != marks.end() && mark->second.edit)
                    edit = *mark->second.edit;
                else if (v != verdict_of.end())
                    edit = v->second->needs_edit;
                if (edit) ++counts.edit;
                break;
            }
            case Effective::review:
            // A frame without mark or verdict is still to be dealt with, so it remains just like
            // one under review.
            case Effective::none: ++counts.remaining; break;
            case Effective::surplus:
                // A surplus frame drops out of the remaining ones only while its series is
                // covered. In a series of three, one kept and two surplus leave 1 remaining; three
                // surplus leave 3, so the series does not vanish from the count.
                if (!(v != verdict_of.end() && v->second->series_size >= 2 && covered.contains(v->second->series)))
                    ++counts.remaining;
                break;
        }
    }
    return counts;
}

// Picks the first frame marked keep by hand, else the first frame of the shoot; computed verdicts
// play no part. An empty shoot has no cover.
std::optional<std::size_t> cover_frame(std::span<const CullFrame> frames, const Marks& marks) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto mark = marks.find(frame_name(frames[i]));
        if (mark != marks.end() && mark->second.level == Level::keep) return i;
    }
    if (frames.empty()) return std::nullopt;
    return 0;
}

// Makes the cover picture of a shoot unless it already shows this frame. Failures and stops return
// without a report, and the next call tries again.
void make_cover(const CullFrame& frame, const std::string& key, const std::string& folder,
                const std::optional<platform::fs::FolderIdentity>& opened, const std::stop_token& stop) {
    const std::string name = frame_name(frame);
    const auto text_path = session_file(key, "cover.txt");
    // The text file holds the name of the frame the cover was made from, so a match saves opening
    // the folder and decoding the picture.
    if (auto current = read_capped(text_path, 4096); current && *current == name) return;
    if (stop.stop_requested()) return;
    const auto shoot = hold_shoot(folder, opened);
    if (!shoot) return;
    const auto jpeg =
        media::preview_jpeg(culling_engine::through_folder(std::span(&frame, 1), folder, *shoot).front(), 480);
    // The stop is asked for again because making the preview can take a while, and a stopped call
    // should leave the old cover in place.
    if (jpeg.empty() || stop.stop_requested()) return;
    // The picture is written before its name. If this write fails, the name on disk is not
    // updated, so a later call for this frame does not take the cover as done.
    if (!write_bytes(session_file(key, "cover.jpg"),
                     std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())))
        return;
    (void)write_bytes(text_path, name);
}

}  // namespace folio_harbor::culling_session::analysis

#include <malloc.h>
#include <sys/sysinfo.h>

#include <deque>
#include <thread>

#include "culling_session/journal.hpp"
#include "culling_session/views.hpp"
#include "diagnostics/log.hpp"
#include "preferences/application_store.hpp"

namespace folio_harbor::culling_session::analysis {

const json::Fields<Progress>& json_record(json::Tag<Progress>) {
    static const json::Fields<Progress> fields{
        "Progress",
        json::field("done", &Progress::done),
        json::field("total", &Progress::total),
        json::field("shown", &Progress::shown),
    };
    return fields;
}

std::optional<std::uint64_t> memory_bytes() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return std::nullopt;
    // sysinfo counts memory in units of mem_unit bytes. Widening before the multiplication keeps
    // the product from overflowing where totalram has 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

// Unknown memory is treated like little memory. The comparison is strict: exactly 8 GiB gets the
// small count, 2 by default, and anything above it the large one, 4.
std::size_t measure_threads(std::optional<std::uint64_t> memory, const Thresholds& t) {
    constexpr std::uint64_t kEightGiB = 8ull * 1024 * 1024 * 1024;
    return memory && *memory > kEightGiB ? t.measure_threads_large : t.measure_threads_small;
}

namespace {

// How often a run writes the shoot's numbers to the recent list while it measures, so the
// shoots home reads them even after the program was killed mid-run. The first record comes
// once a few frames are in, so a run killed within its first seconds is not read as untouched.
constexpr std::chrono::seconds kRecordEvery{2};
constexpr std::uint64_t kFirstRecordAfter = 8;

// The shoot's numbers in the recent list: the frames measured so far and the marks counted
// against the verdicts they give now, as the studio counts them.
std::expected<void, std::string> record_numbers(const std::string& key, const std::string& folder,
                                                std::span<const std::string> names,
                                                std::span<const std::optional<FrameSignals>> signals,
                                                const CullSettings& settings, const Learned& learned) {
    // Verdicts are worked out over the measured frames alone, while the names cover the whole
    // shoot, so an unmeasured and unmarked frame counts as remaining.
    std::vector<FrameSignals> measured;
    measured.reserve(signals.size());
    for (const auto& s : signals)
        if (s) measured.push_back(*s);
    // Read from disk on each call, so marks saved while the run is measuring enter the next
    // record.
    const MarksFile marks = read_marks(session_file(key, "marks.json"));
    const auto verdicts = cd::decide(measured, thresholds_for(settings, learned));
    recent::RecentCounts counts;
    counts.measured = measured.size();
    counts.marks = shoot_counts(names, measured, verdicts, marks.marks);
    return recent::record(key, folder, counts, false);
}

// The pairs the measuring threads hand to the run, unbounded.
class Channel {
public:
    void send(std::size_t position, FrameSignals signals) {
        {
            std::lock_guard lock(mutex_);
            items_.emplace_back(position, std::move(signals));
        }
        // Notified after the lock is released, so that the woken receiver does not run straight
        // into a held mutex.
        ready_.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so a receiver cannot check the flag, miss the change and then
            // sleep through the notification.
            closed_ = true;
        }
        ready_.notify_all();
    }
    // The next pair; none once the channel is closed and empty, or when `until` passes first
    // (`timed_out` tells which).
    std::optional<std::pair<std::size_t, FrameSignals>> receive(
        std::optional<std::chrono::steady_clock::time_point> until, bool& timed_out) {
        std::unique_lock lock(mutex_);
        // Tested before sleeping and after each wake-up, which covers spurious wake-ups as well as
        // a pair sent before the wait began.
        const auto ready = [this] { return !items_.empty() || closed_; };
        timed_out = false;
        if (until) {
            // The condition is tested even when the deadline has already passed, so a waiting pair
            // is handed out rather than reported as a timeout.
            if (!ready_.wait_until(lock, *until, ready)) {
                timed_out = true;
                return std::nullopt;
            }
        } else {
            ready_.wait(lock, ready);
        }
        // Being ready with an empty queue means closed. Pairs sent before the close are handed out
        // first, so no measured frame is lost at the end.
        if (items_.empty()) return std::nullopt;
        auto item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<std::size_t, FrameSignals>> items_;
    bool closed_ = false;
};

// Holds the caller back while picture requests are pending, looking again every 4 ms. The limit
// keeps a steady stream of requests from halting the run.
void pause_while_pending(const Demand& demand, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (demand.pending.load() > 0 && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

// Three parallel lists of the frames still to measure: one position means the same frame in each.
// The indices are that frame's places in the session and must ascend, as the focus hint searches
// them by halves.
struct ToMeasure {
    std::vector<std::size_t> indices;
    std::vector<CullFrame> frames;
    std::vector<FrameIdentity> identities;
};

// Gives the pages the run's threads freed last (their working buffers, freed as each thread
// ends) back to the system once the run is over; otherwise the process keeps its peak of
// measuring, well over a hundred megabytes, for as long as it lives.
struct ReturnFreedPages {
    ReturnFreedPages() = default;
    ReturnFreedPages(const ReturnFreedPages&) = delete;
    ReturnFreedPages& operator=(const ReturnFreedPages&) = delete;
    // A glibc call; the 0 asks it to leave no spare room at the top of the heap. Its result only
    // tells whether memory was released, so it is dropped.
    ~ReturnFreedPages() { (void)::malloc_trim(0); }
};

}  // namespace

// Measures what the session still lacks and returns the results of the whole session. It blocks
// until the measuring thread has ended. With nothing left to measure, it finishes a leftover
// journal if there is one and goes straight to the results.
std::expected<json::Array, std::string> run(CullWindowState& state, RunInputs inputs) {
    // First made, last gone: after every buffer of the run below.
    const ReturnFreedPages return_freed_pages;
    // The run's own state, taken in one with_session call. Arriving signals go here as well as to
    // the session, and the files are written from here, so a session closed midway does not cost
    // the work already done.
    struct Copy {
        std::uint64_t generation;
        std::string folder;
        std::optional<platform::fs::FolderIdentity> folder_identity;
        std::string key;
        std::vector<std::optional<FrameSignals>> signals;
        ToMeasure list;
        std::vector<std::string> names;
        Learned learned;
        std::vector<CullFrame> frames;
    };
    auto copied = state.with_session([](const std::optional<Session>& session) -> std::optional<Copy> {
        if (!session) return std::nullopt;
        Copy c{session->generation, session->folder, session->folder_identity, session->key, session->signals, {}, {},
               session->learned};
        c.names.reserve(session->frames.size());
        for (const CullFrame& f : session->frames) c.names.push_back(frame_name(f));
        c.frames = session->frames;
        for (std::size_t i = 0; i < session->signals.size(); ++i) {
            // Frames that already have signals are left out, so a resumed run measures just the
            // gaps. Walking upwards gives the ascending order the list needs.
            if (session->signals[i]) continue;
            c.list.indices.push_back(i);
            c.list.frames.push_back(session->frames[i]);
            c.list.identities.push_back(session->identities[i]);
        }
        return c;
    });
    if (!copied) return std::unexpected(std::string("no culling session"));
    const Running running(copied->key);
    const std::filesystem::path journal_path = session_file(copied->key, journal::kJournalName);
    // Every picture of the run is read through the shoot folder held from here to its end.
    std::optional<platform::fs::HeldFolder> shoot;
    {
        std::error_code error;
        // The folder is opened only when there are frames to measure or a journal to finish;
        // otherwise stored results can be shown while the shoot's folder is out of reach.
        // symlink_status does not follow links, so even a dangling link counts as a journal.
        if (!copied->list.indices.empty() ||
            std::filesystem::exists(std::filesystem::symlink_status(journal_path, error))) {
            auto held = hold_shoot(copied->folder, copied->folder_identity);
            if (!held) return std::unexpected("culling session folder: " + held.error());
            shoot = std::move(*held);
            copied->frames = culling_engine::through_folder(copied->frames, copied->folder, *shoot);
            copied->list.frames = culling_engine::through_folder(copied->list.frames, copied->folder, *shoot);
        }
    }
    // Measuring uses fixed bounds rather than the user's settings, so the stored signals do not
    // depend on them and can be judged again under others.
    const Thresholds measuring = Thresholds::make(Strictness::balanced, culling_engine::thresholds::kDefaultSeriesDist);
    // The second look over every measured frame of the shoot, those a killed run's journal
    // held too, so that a resumed run ends as one never killed. Each frame it measures anew
    // goes to the journal when there is one, and to the session.
    const auto second_look = [&](Copy& c, journal::Writer* writer) -> std::expected<void, std::string> {
        // Without a second look to run, or after a stop, this counts as success, so the caller
        // goes on to save what it has.
        if (!inputs.look_again || inputs.stop->load()) return {};
        std::vector<CullFrame> frames;
        std::vector<FrameSignals> signals;
        // Maps the dense positions given to look_again back to session places. With frames 0 and 3
        // measured, a returned k of 1 means frame 3.
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < c.signals.size() && i < c.frames.size(); ++i) {
            if (!c.signals[i]) continue;
            frames.push_back(c.frames[i]);
            signals.push_back(*c.signals[i]);
            at.push_back(i);
        }
        auto looked = inputs.look_again(frames, signals, measuring, inputs.threads, *inputs.stop);
        if (!looked) return std::unexpected(looked.error());
        for (auto& [k, s] : *looked) {
            if (k >= at.size()) continue;
            const std::size_t i = at[k];
            // Appended before the copies in memory change, so a failed append ends the look with
            // this frame's earlier signals still in place.
            if (writer != nullptr)
                if (auto appended = writer->append(s); !appended) return std::unexpected(appended.error());
            c.signals[i] = s;
            state.with_session([&](std::optional<Session>& session) {
                // Another session may have been opened since the copy was taken; its generation
                // differs, and the same index would then name an unrelated frame.
                if (session && session->generation == c.generation && i < session->signals.size())
                    session->signals[i] = std::move(s);
            });
        }
        return {};
    };
    if (copied->list.indices.empty()) {
        // Every frame came from the journal of a run that was killed before its signals file:
        // that file is written now, and the journal removed.
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(journal_path, error))) {
            if (auto looked = second_look(*copied, nullptr); !looked) return std::unexpected(looked.error());
            SignalsFile file;
            file.version = kSignalsVersion;
            for (auto& s : copied->signals)
                if (s) file.signals.push_back(std::move(*s));
            // Written before the journal is removed: the other way round, a failed write would
            // lose the measurements.
            if (auto w = write_json(session_file(copied->key, "signals.json"), file); !w)
                return std::unexpected(w.error());
            journal::remove(journal_path);
            if (auto r = record_numbers(copied->key, copied->folder, copied->names, copied->signals, inputs.settings,
                                        copied->learned);
                !r)
                return std::unexpected(r.error());
        }
    } else {
        Copy& c = *copied;
        const std::uint64_t total = c.list.indices.size();
        std::uint64_t done = 0;
        // A first report with nothing done gives the listener the total before any frame is ready.
        if (inputs.progress) inputs.progress(Progress{0, total, false});
        // Each frame's signals go to the journal as they arrive; without one (its folder
        // cannot be made) the run measures as before and only the final write reports.
        std::optional<journal::Writer> journal;
        if (auto dir = make_session_dirs(journal_path); !dir) {
            diagnostics::log::record(diagnostics::log::LogLevel::Warn, "culling", "no journal: " + dir.error());
        } else if (auto opened = journal::Writer::open(
                       journal_path, kSignalsVersion,
                       inputs.journal_files ? *inputs.journal_files : platform::fs::default_file_system())) {
            journal.emplace(std::move(*opened));
        } else {
            diagnostics::log::record(diagnostics::log::LogLevel::Warn, "culling", "no journal: " + opened.error());
        }
        std::optional<std::string> journal_error;
        auto last_sync = std::chrono::steady_clock::now();
        // The first journal error sticks: later appends and syncs are skipped, and the error is
        // returned once the measuring thread has been joined.
        const auto sync_journal = [&] {
            if (!journal || journal_error) return;
            if (auto synced = journal->sync(); !synced) journal_error = synced.error();
            last_sync = std::chrono::steady_clock::now();
        };
        Channel channel;
        const views::Views views = state.views();
        const std::shared_ptr<Demand> demand = state.demand_handle();
        // Set by the measuring thread and read here only after the join, so it needs no lock.
        std::expected<std::vector<FrameSignals>, std::string> measured;
        // Measuring has its own thread so that this one can write the journal and report progress
        // meanwhile. It captures locals by reference, which holds because the join comes before
        // any return below.
        std::thread task([&] {
            views::prune(views, c.key, inputs.cache_limit_mb);
            const auto wait_start = std::chrono::steady_clock::now();
            // Lets the first requested pictures through before measuring takes up the processor.
            // It goes on once at least one has been served and none is pending, or when the wait
            // runs out, as when no picture is asked for.
            while (!(demand->served.load() > 0 && demand->pending.load() == 0) &&
                   std::chrono::steady_clock::now() - wait_start < inputs.first_pictures_wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            // Turns the focused frame into a position in the list to measure. If that frame is
            // already measured, the next missing one is named: with indices {2, 5, 9} and focus on
            // 6 the hint is 2, frame 9. Past the last missing frame it equals the size of the list
            // and so names no entry.
            const NextHint hint = [&]() -> std::optional<std::size_t> {
                const auto focus = state.focus();
                if (!focus || focus->generation != c.generation) return std::nullopt;
                return static_cast<std::size_t>(
                    std::lower_bound(c.list.indices.begin(), c.list.indices.end(), focus->frame) -
                    c.list.indices.begin());
            };
            // The studio's view of each frame: made from the picture the frame was measured on
            // when the engine hands it over, else decoded again.
            const auto view_missing = [&](std::size_t position) {
                // The position also indexes the identities, so it is checked before use.
                if (position >= c.list.frames.size()) return false;
                const auto file = views::path(views, c.key, c.list.identities[position]);
                std::error_code error;
                // The form with an error code does not throw: a file that cannot be examined
                // counts as missing and is written again. Without a path there is nothing to
                // write.
                return file && !std::filesystem::is_regular_file(*file, error);
            };
            const PictureCallback on_picture = [&](std::size_t position, const culling_engine::FramePicture& picture) {
                if (view_missing(position))
                    views::write(views, c.key, c.list.identities[position],
                                 media::picture_jpeg(picture.image, picture.orientation));
            };
            const FrameCallback on_frame = [&](std::size_t position, const FrameSignals& signals) {
                // Reached after on_picture may have written the view, hence the second look for
                // the file; a frame with an error gets no view here. Writing before the send means
                // the view has been dealt with by the time the run reports the frame.
                if (!signals.error && view_missing(position))
                    views::write(views, c.key, c.list.identities[position],
                                 media::preview_jpeg(c.list.frames[position], culling_engine::kViewLongEdge));
                channel.send(position, signals);
                // Gives way to pending picture requests between frames, for one second at most.
                pause_while_pending(*demand, std::chrono::seconds(1));
            };
            measured =
                inputs.measure(c.list.frames, measuring, inputs.threads, *inputs.stop, hint, on_frame, on_picture);
            // The receiving loop ends on this close; without it, the loop would wait forever once
            // the last pair was taken.
            channel.close();
        });
        std::optional<std::string> vision_error;
        auto last_record = std::chrono::steady_clock::now();
        for (;;) {
            // Records wait at most the sync period of measuring before they are synced.
            const bool waiting = journal && !journal_error && journal->unsynced();
            bool timed_out = false;
            // A deadline is set only while records are waiting to be synced. Otherwise the loop
            // sleeps until a pair arrives or the channel closes.
            auto item = channel.receive(waiting ? std::optional(last_sync + journal::Writer::kSyncEvery) : std::nullopt,
                                        timed_out);
            if (timed_out) {
                sync_journal();
                continue;
            }
            if (!item) break;
            auto& [position, signals] = *item;
            // Counted before the signals are looked at, so a frame with an error moves the
            // progress on too.
            ++done;
            if (position >= c.list.indices.size()) continue;
            const std::size_t i = c.list.indices[position];
            // Signals with this kind of error are not stored, so the frame stays unmeasured for a
            // later run; the first message is kept and returned at the end. Signals with another
            // error are stored like a measurement, and such a frame is not measured again.
            if (signals.error && signals.error->starts_with("vision:")) {
                if (!vision_error) vision_error = *signals.error;
            } else {
                if (journal && !journal_error) {
                    if (auto appended = journal->append(signals); !appended) {
                        // A full disk: the run stops; what the journal holds stays for the next.
                        journal_error = appended.error();
                        // The loop does not break here: it keeps draining the channel until the
                        // measuring thread has seen the flag and closed it.
                        inputs.stop->store(true);
                    } else if (std::chrono::steady_clock::now() - last_sync >= journal::Writer::kSyncEvery) {
                        sync_journal();
                    }
                }
                // Copied for the run first, because the move into the session below leaves the
                // local signals without their content.
                c.signals[i] = signals;
                state.with_session([&](std::optional<Session>& session) {
                    if (session && session->generation == c.generation && i < session->signals.size())
                        session->signals[i] = std::move(signals);
                });
            }
            // Tested when a frame arrives, so no record is written while measuring is stuck on a
            // long one.
            if (done == kFirstRecordAfter || std::chrono::steady_clock::now() - last_record >= kRecordEvery) {
                // A failure here is told by the final record; the run goes on.
                (void)record_numbers(c.key, c.folder, c.names, c.signals, inputs.settings, c.learned);
                last_record = std::chrono::steady_clock::now();
            }
            const auto focus = state.focus();
            const bool shown = focus && focus->generation == c.generation && focus->frame == i;
            // The focused frame is reported at once, the others at each fourth and at the last: of
            // 10 frames without a focus, 4, 8 and 10 are reported.
            if (inputs.progress && (shown || done % 4 == 0 || done == total))
                inputs.progress(Progress{done, total, shown});
        }
        task.join();
        // Syncs what measuring left in the journal before any of the returns below, so an error
        // there does not cost the records.
        sync_journal();
        // Tested before the measuring result, because a failed append sets the stop flag itself
        // and an error from the measuring may just be its consequence.
        if (journal_error) return std::unexpected(*journal_error);
        if (!measured) return std::unexpected(measured.error());
        // After a vision error the second look is skipped, but the frames that were measured are
        // still saved below.
        if (!vision_error)
            if (auto looked = second_look(c, journal && !journal_error ? &*journal : nullptr); !looked)
                return std::unexpected(looked.error());
        // Covers the records the second look appended.
        sync_journal();
        if (journal_error) return std::unexpected(*journal_error);
        SignalsFile file;
        file.version = kSignalsVersion;
        // Frames without signals are left out, so after a stop the file may hold just part of the
        // shoot.
        for (const auto& s : c.signals)
            if (s) file.signals.push_back(*s);
        if (auto w = write_json(session_file(c.key, "signals.json"), file); !w) return std::unexpected(w.error());
        // Reached only once the signals file stands; a failed write returns above and leaves the
        // journal under its name. The writer itself is closed by the reset that follows.
        if (journal) journal->remove_name(journal_path);
        journal.reset();
        if (auto r = record_numbers(c.key, c.folder, c.names, c.signals, inputs.settings, c.learned); !r)
            return std::unexpected(r.error());
        // Returned last, so the signals and the shoot's numbers are already on disk when the
        // caller learns of it.
        if (vision_error) return std::unexpected(*vision_error);
    }
    // Judges the live session rather than the run's copy. If another session was opened during the
    // run, the generation check turns that into an error instead of returning the wrong shoot's
    // results.
    return current_results(state, copied->generation, inputs.settings);
}

}  // namespace folio_harbor::culling_session::analysis
