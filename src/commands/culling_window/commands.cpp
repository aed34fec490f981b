/*
 * Runs the page's work on one culling session: opening a folder of shots, measuring them, deciding
 * verdicts, saving marks, suggesting frames and tending the records of earlier shoots. The open
 * session sits in the shared CullWindowState, and handlers copy what they need out of it inside
 * with_session, so that longer work runs after the lock is given back. Opening replaces the
 * session and gives it a new generation, by which saving and shot info can refuse calls meant for
 * an earlier opening. On disk a shoot goes by a key made from its folder, under which its marks,
 * decisions and raw folder choice are kept. Analysis, saving and suggesting need an open session.
 */
#include "commands/culling_window/commands.hpp"
#include "commands/offline_selection/replies.hpp"

#include <sys/stat.h>

#include <array>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "commands/args.hpp"
#include "commands/channel.hpp"
#include "commands/command_error.hpp"
#include "commands/jobs.hpp"
#include "culling_engine/frames.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/measure.hpp"
#include "culling_session/decisions.hpp"
#include "culling_session/journal.hpp"
#include "culling_session/learned.hpp"
#include "culling_session/order.hpp"
#include "culling_session/raw_source.hpp"
#include "culling_session/recent.hpp"
#include "culling_session/shot.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "project_engine/reveal.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands::culling_window {

namespace cd = culling_engine::decide;

namespace {

// The first answers a call made with no session open, the second a call that carries another
// opening's generation, the third a key that is malformed or not in the recent list.
constexpr std::string_view kNoSession = "no culling session";
constexpr std::string_view kChanged = "culling session changed";
constexpr std::string_view kUnknown = "unknown culling session";

// For functions that report plain strings: the error text becomes the reply as it stands, with no
// code put before it.
void answer(Invoke& invoke, std::expected<json::Value, std::string> result) {
    if (!result) return reply_error(invoke, CommandError(std::move(result.error())));
    invoke.reply.ok(std::move(*result));
}

void answer_void(Invoke& invoke, std::expected<void, std::string> result) {
    if (!result) return reply_error(invoke, CommandError(std::move(result.error())));
    invoke.reply.ok(json::Value());
}

// Loaded again for each analysis instead of being kept in the window's state.
std::uint64_t cache_limit_mb() {
    return preferences::application_preferences_store(platform::PlatformPaths::from_environment())
        .load()
        .preferences.performance.cache_limit_mb;
}

// Returns one slot per identity, in the same order, filled with the stored measurement of the same
// name, size and modification time. If one of the three differs the slot stays empty, which marks
// the frame as unmeasured: a.jpg stored with size 100 and found with size 120 gets no old signals.
std::vector<std::optional<FrameSignals>> reuse_signals(const std::vector<FrameIdentity>& identities, SignalsFile file) {
    std::vector<std::optional<FrameSignals>> out(identities.size());
    // Measurements of another version are not comparable with new ones, so none is reused and all
    // slots stay empty.
    if (file.version != kSignalsVersion) return out;
    // The multipliers keep equal size and time hashes from cancelling in the XOR: where std::hash
    // returns the number itself, size 7 and time 7 give 217 and 917 instead of wiping each other
    // out.
    struct IdHash {
        std::size_t operator()(const FrameIdentity& id) const {
            return std::hash<std::string>{}(id.name) ^ (std::hash<std::uint64_t>{}(id.size) * 31) ^
                   (std::hash<std::int64_t>{}(id.modified_ms) * 131);
        }
    };
    std::unordered_map<FrameIdentity, FrameSignals, IdHash> stored;
    // The key copies the name before the call begins, and std::move is only a cast until then, so
    // the name is still whole. When the file holds an identity twice, the later entry wins.
    for (auto& s : file.signals) stored.insert_or_assign(FrameIdentity{s.name, s.size, s.modified_ms}, std::move(s));
    for (std::size_t i = 0; i < identities.size(); ++i) {
        if (auto found = stored.find(identities[i]); found != stored.end()) {
            out[i] = std::move(found->second);
            // The value has been moved out, so the entry must go: a second equal identity then
            // finds nothing instead of an emptied measurement.
            stored.erase(found);
        }
    }
    return out;
}

// "index" is the position in the session's frame list, the number cull_shot_info takes back
// together with the generation.
json::Value opened_frames(const std::vector<CullFrame>& frames) {
    json::Array list;
    list.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        json::Object o;
        o.insert_or_assign("index", i);
        o.insert_or_assign("name", frame_name(frames[i]));
        o.insert_or_assign("hasRaw", frames[i].raw.has_value());
        o.insert_or_assign("hasJpeg", frames[i].jpeg.has_value());
        list.emplace_back(std::move(o));
    }
    return json::Value(std::move(list));
}

// An empty result means the error reply has already been sent, so the caller must return without
// answering again. The comma expressions send the reply first and then yield nullopt. The form of
// the key is checked before callers look it up or use it for files.
std::optional<std::string> checked_key(Invoke& invoke, const Args& args) {
    auto key = args.required<std::string>("key");
    if (!key) return reject(invoke, key.error()), std::nullopt;
    if (!is_session_key(*key)) return reply_error(invoke, CommandError(std::string(kUnknown))), std::nullopt;
    return std::move(*key);
}

// The verdict-side copies a save or a suggestion takes under the session lock.
struct SaveCopy {
    analysis::Snapshot snapshot;
    std::vector<std::string> names;
    // A copy of the frame, not its index, so the cover can be made after the lock is released;
    // empty when no frame qualifies.
    std::optional<CullFrame> cover;
    // From frame name to decision key, for frames that an event mentions but that have no signals
    // yet.
    std::unordered_map<std::string, std::string> unmeasured_keys;
    std::string folder;
    std::optional<platform::fs::FolderIdentity> folder_identity;
    std::string key;
    std::int64_t opened_ms = 0;
    std::vector<Example> examples;
};

}  // namespace

// Reads, orders and decides everything for the new session first and touches the window's state
// only afterwards, so a failed scan leaves the session that was open in place. The caller must
// have passed the folder through the path guard, since that is not done here.
std::expected<json::Value, std::string> open_session(CullWindowState& state, const std::string& folder) {
    // Taken before the scan, so it describes the folder as it stood when the listing began. It
    // goes into the session beside the path, and later reads hand both to hold_shoot.
    const auto folder_identity = platform::fs::folder_identity(folder);
    auto scanned = culling_engine::scan_folder(std::filesystem::path(folder));
    if (!scanned) return std::unexpected("culling scan: " + scanned.error().message());
    const std::string key = session_key(folder);
    std::vector<FrameIdentity> identities;
    identities.reserve(scanned->size());
    // Must run before the frames are moved away below, and in their order: identity i belongs to
    // frame i.
    for (const CullFrame& frame : *scanned) identities.push_back(identity(frame));
    SignalsFile stored = culling_session::journal::stored_signals(key);
    // True only when old measurements exist and another version made them; a first opening has no
    // signals and is not a remeasuring. It has to be worked out before `stored` is moved on the
    // next line.
    const bool remeasuring = stored.version != kSignalsVersion && !stored.signals.empty();
    auto reused = reuse_signals(identities, std::move(stored));
    // Frames, identities and signals are handed over together and come back in one common order,
    // so that an index means the same frame in all three lists.
    auto ordered = order::capture_order(std::move(*scanned), std::move(identities), std::move(reused),
                                        [](const CullFrame& f) { return culling_engine::frame_capture_time(f); });
    const auto marks_path = session_file(key, "marks.json");
    const MarksFile marks = read_marks(marks_path);
    std::int64_t opened_ms = 0;
    // A marks file that lacks the opening time leaves 0, since the shoot was opened before at a
    // time nobody recorded. With no marks file the shoot is new and the present time counts.
    // symlink_status looks at the name itself, so a dangling link counts as an existing file.
    if (marks.opened_ms) {
        opened_ms = *marks.opened_ms;
    } else {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(marks_path, error))) opened_ms = now_ms();
    }
    const learned::LearnedFile learned_file = learned::read_learned(learned::learned_path());
    // The key is passed so that this shoot's stored share can be left out: suggest() adds the
    // shoot's current decisions itself, and they would otherwise count twice.
    const Learned steps = learned::learned_elsewhere(learned_file, key);
    std::vector<Example> examples = learned::examples_elsewhere(learned_file, key);
    const std::optional<std::string> raw_folder = raw_source::stored(folder);
    const std::optional<raw_source::CullRawFolder> raw_described =
        raw_folder ? raw_source::describe(*raw_folder) : std::nullopt;

    const std::uint64_t generation = state.next_generation();
    // The reply's frames, the measured list, the names, the cover and the count are all drawn from
    // `ordered` here, because its lists are moved into the session further down.
    const json::Value frames_value = opened_frames(ordered.frames);
    // The gaps are dropped, so positions here are not frame indices: with frames 0 and 2 of three
    // measured, their signals stand at 0 and 1.
    std::vector<FrameSignals> measured;
    for (const auto& s : ordered.signals)
        if (s) measured.push_back(*s);
    const auto verdicts = cd::decide(measured, analysis::thresholds_for(marks.settings, steps));
    std::vector<std::string> names;
    names.reserve(ordered.frames.size());
    for (const CullFrame& f : ordered.frames) names.push_back(frame_name(f));
    const recent::ShootCounts counts = analysis::shoot_counts(names, measured, verdicts, marks.marks);
    const auto cover = analysis::cover_frame(ordered.frames, marks.marks);
    std::optional<CullFrame> cover_copy;
    if (cover) cover_copy = ordered.frames[*cover];
    const std::uint64_t frame_count = ordered.frames.size();

    // The run, the served count and the focus belong to the old session's frames, so they are
    // ended or cleared before the slot is filled. Left alone, an old focus would point into the
    // new list.
    state.stop_run();
    state.demand().served.store(0);
    state.set_focus(std::nullopt);
    // The new session is filled completely and put into the slot in one assignment under the lock,
    // so no other with_session call meets a half-filled one.
    state.with_session([&](std::optional<Session>& slot) {
        Session session;
        session.folder = folder;
        session.folder_identity = folder_identity;
        session.key = key;
        session.examples = std::move(examples);
        session.frames = std::move(ordered.frames);
        session.identities = std::move(ordered.identities);
        session.signals = std::move(ordered.signals);
        session.raw_folder = raw_folder;
        session.generation = generation;
        session.opened_ms = opened_ms;
        session.learned = steps;
        slot = std::move(session);
    });

    recent::RecentCounts recent_counts;
    recent_counts.review = std::make_pair(static_cast<std::uint64_t>(marks.reviewed.size()), marks.review_seconds);
    recent_counts.marks = counts;
    recent_counts.frames = frame_count;
    recent_counts.measured = measured.size();
    if (auto recorded = recent::record(key, folder, recent_counts, true); !recorded)
        return std::unexpected(recorded.error());
    // Without the covers' maker (closing, or no thread) the cover is made at the next save.
    if (cover_copy)
        (void)state.covers().start(
            key, [frame = std::move(*cover_copy), key, folder, folder_identity](const std::stop_token& stop) {
                // The job can outlast this call, so it owns copies of the frame, key, folder and
                // identity and borrows nothing from the stack.
                analysis::make_cover(frame, key, folder, folder_identity, stop);
            });

    json::Object reply;
    reply.insert_or_assign("generation", generation);
    reply.insert_or_assign("key", key);
    reply.insert_or_assign("folderName", last_name(std::filesystem::path(folder)));
    reply.insert_or_assign("frames", frames_value);
    reply.insert_or_assign("measured", measured.size());
    reply.insert_or_assign("settings", json::to_value(marks.settings));
    reply.insert_or_assign("marks", json::to_value(marks.marks));
    reply.insert_or_assign("reviewed", json::to_value(marks.reviewed));
    reply.insert_or_assign("reviewSeconds", marks.review_seconds);
    // Null both when no raw folder is stored and when describe() has nothing to tell about the
    // stored one.
    reply.insert_or_assign("rawFolder", raw_described ? json::to_value(*raw_described) : json::Value());
    reply.insert_or_assign("remeasuring", remeasuring);
    return json::Value(std::move(reply));
}

// Gives the engine's measuring as the callable that analysis::run takes, with every argument
// passed straight through.
analysis::MeasureFrames engine_measure() {
    return [](const std::vector<CullFrame>& frames, const analysis::Thresholds& t, std::size_t threads,
              const std::atomic<bool>& cancel, const analysis::NextHint& hint, const analysis::FrameCallback& on_frame,
              const analysis::PictureCallback& on_picture) {
        return culling_engine::measure_frames(frames, t, threads, cancel, hint, on_frame, on_picture);
    };
}

namespace {

void wrap_cull_open_folder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, folder, args.required<std::string>("folder"));
    // open_session() does not check the folder itself, so each caller has to do it first.
    if (auto checked = path_guard::ensure_allowed_read_directory(folder); !checked)
        return reply_error(invoke, CommandError(checked.error()));
    answer(invoke, open_session(state, folder));
}

void wrap_cull_open_recent(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    const auto key = checked_key(invoke, args);
    if (!key) return;
    const auto list = recent::read(recent::recent_path());
    const auto found = std::find_if(list.begin(), list.end(), [&](const recent::Entry& e) { return e.key == *key; });
    if (found == list.end()) return reply_error(invoke, CommandError(std::string(kUnknown)));
    const std::string folder = text::utf8_lossy(found->folder);
    // Being in the recent list grants nothing: the stored path passes the guard again at each
    // opening.
    if (auto checked = path_guard::ensure_allowed_read_directory(folder); !checked)
        return reply_error(invoke, CommandError(checked.error()));
    answer(invoke, open_session(state, folder));
}

void wrap_cull_close(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    // The run works on the session's frames, so it is told to stop before the session is cleared.
    // Closing when nothing is open is answered with null as well.
    state.stop_run();
    state.with_session([](std::optional<Session>& slot) { slot.reset(); });
    invoke.reply.ok(json::Value());
}

void wrap_cull_cancel(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    // Unlike cull_close this keeps the session, so the page can go on with it or start another
    // analysis.
    state.stop_run();
    invoke.reply.ok(json::Value());
}

void wrap_cull_focus(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, generation, args.required<std::uint64_t>("generation"));
    CORVANE_TRY_ARG(invoke, active, args.optional<std::uint64_t>("active"));
    CORVANE_TRY_ARG(invoke, wanted, args.optional<std::vector<std::uint64_t>>("wanted"));
    const std::vector<std::uint64_t> list = wanted.value_or(std::vector<std::uint64_t>{});
    // The queue gets the active frame and the whole list of wanted ones, the state only the active
    // frame. A missing `active` clears the state's focus, and a missing `wanted` counts as an
    // empty list. The generation goes along because an index has meaning only within one opening.
    state.queue().focus(generation, active, list);
    state.set_focus(active ? std::optional<Focus>(Focus{generation, *active}) : std::nullopt);
    invoke.reply.ok(json::Value());
}

void wrap_cull_analyze(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, settings, args.required<CullSettings>("settings"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onProgress"));
    // Only the key is copied out, so the session lock is not held during the waits below, which
    // can take seconds.
    const auto key = state.with_session(
        [](const std::optional<Session>& s) { return s ? std::optional<std::string>(s->key) : std::nullopt; });
    if (!key) return reply_error(invoke, CommandError(std::string(kNoSession)));
    // An earlier run of this shoot ends first, so the two never drop each other's frames.
    if (auto idle = wait_until_idle(*key, std::chrono::milliseconds(0)); !idle) {
        // The wait of zero above merely asks whether the shoot is idle. If it is not, its run is
        // told to stop and gets up to ten seconds; after that the page gets the wait's error and
        // no second run begins.
        state.stop_run();
        if (auto waited = wait_until_idle(*key, std::chrono::seconds(10)); !waited)
            return reply_error(invoke, CommandError(waited.error()));
    }
    analysis::RunInputs inputs;
    inputs.settings = settings;
    // Borrows the channel, which lives until the handler returns; the run is called and finished
    // within it.
    inputs.progress = [&channel](const analysis::Progress& p) { channel.send(json::to_value(p)); };
    // Taken after the stop_run() above, so that the stop meant for the earlier run does not fall
    // on this one.
    inputs.stop = state.fresh_stop_flag();
    const Job job = jobs.start(JobKind::CullMeasure);
    // Ties the registry's job to the flag the run watches, so a cancel by job kind and a
    // stop_run() both end the same work. Declared after `job`, it is destroyed before it.
    const JobFlagRelay relay(job, *inputs.stop);
    inputs.measure = engine_measure();
    inputs.look_again = [](const std::vector<CullFrame>& frames,
                           const std::vector<culling_engine::signals::FrameSignals>& signals,
                           const analysis::Thresholds& t, std::size_t threads, const std::atomic<bool>& cancel) {
        return culling_engine::look_again(frames, signals, t, threads, cancel);
    };
    if (!inputs.measure) {
        inputs.measure = [](const std::vector<CullFrame>& frames, const analysis::Thresholds&, std::size_t,
                            const std::atomic<bool>&, const analysis::NextHint&, const analysis::FrameCallback&,
                            const analysis::PictureCallback&) -> std::expected<std::vector<FrameSignals>, std::string> {
            if (frames.empty()) return std::vector<FrameSignals>{};
            return std::unexpected(std::string("culling analysis: frame measuring is not available in this build"));
        };
    }
    // The thread count is worked out from fixed default thresholds and the memory size, not from
    // the page's settings, so a change of strictness does not change how many threads measure.
    const analysis::Thresholds defaults =
        analysis::Thresholds::make(Strictness::balanced, culling_engine::thresholds::kDefaultSeriesDist);
    inputs.threads = analysis::measure_threads(analysis::memory_bytes(), defaults);
    inputs.cache_limit_mb = cache_limit_mb();
    auto results = analysis::run(state, std::move(inputs));
    if (!results) return reply_error(invoke, CommandError(std::move(results.error())));
    invoke.reply.ok(json::Value(std::move(*results)));
}

void wrap_cull_decide(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, settings, args.required<CullSettings>("settings"));
    // An empty result is taken to mean that no session is open.
    auto results = analysis::current_results(state, std::nullopt, settings);
    if (!results) return reply_error(invoke, CommandError(std::string(kNoSession)));
    invoke.reply.ok(json::Value(std::move(*results)));
}

}  // namespace

// Copies what it needs under the session lock, decides again from the measurements, and then
// writes in a fixed order: marks, decision log, recent list, cover, learned data. A failure in the
// marks, the log or the list returns at once and skips the rest. A failure in the learned data
// comes back as a warning in the result, because by then the marks are stored.
std::expected<SavedMarks, std::string> save_marks(CullWindowState& state, const CullSettings& settings, Marks marks,
                                                  const std::vector<std::string>& reviewed, double review_seconds,
                                                  const std::vector<decisions::DecisionEvent>& events,
                                                  std::optional<std::uint64_t> generation) {
    // Entries with nothing in them are dropped first, so the file, the counts and the choice of
    // cover below all see the same marks.
    std::erase_if(marks, [](const auto& item) { return item.second.empty(); });
    std::unordered_set<std::string> mentioned;
    for (const auto& e : events)
        for (const auto& f : e.frames) mentioned.insert(f.name);
    auto copy = state.with_session([&](const std::optional<Session>& session) -> std::expected<SaveCopy, std::string> {
        if (!session) return std::unexpected(std::string(kNoSession));
        // With a generation, marks meant for an earlier opening are refused before anything is
        // written. Without one they go to whichever session is open.
        if (generation && *generation != session->generation) return std::unexpected(std::string(kChanged));
        SaveCopy c;
        for (std::size_t i = 0; i < session->frames.size(); ++i) {
            // Measured frames are passed over because their signals already carry name, size and
            // time. With A measured, B unmeasured and named by an event, and C unmeasured and not
            // named, only B gets a key.
            if (session->signals[i] || !mentioned.contains(session->identities[i].name)) continue;
            const FrameIdentity& id = session->identities[i];
            c.unmeasured_keys.insert_or_assign(id.name, decisions::key_of(id.name, id.size, id.modified_ms));
        }
        if (const auto cover = analysis::cover_frame(session->frames, marks)) c.cover = session->frames[*cover];
        for (const CullFrame& f : session->frames) c.names.push_back(frame_name(f));
        c.snapshot = analysis::snapshot(*session, settings);
        c.folder = session->folder;
        c.folder_identity = session->folder_identity;
        c.key = session->key;
        c.opened_ms = session->opened_ms;
        return c;
    });
    if (!copy) return std::unexpected(copy.error());
    SaveCopy& c = *copy;
    const auto& signals = c.snapshot.signals;
    const auto& t = c.snapshot.thresholds;
    // Verdicts, counts, examples, vote and hints all come from the one snapshot, so they agree
    // with each other even if the session is replaced meanwhile.
    const auto verdicts = cd::decide(signals, t);
    const auto counts = analysis::shoot_counts(c.names, signals, verdicts, marks);
    auto examples = analysis::decisions_of(signals, verdicts, marks, reviewed);
    const auto levels = analysis::levels(signals, marks);
    const Learned vote = culling_engine::learn::vote(verdicts, levels, t);
    const auto hints = culling_engine::hints::eye_hints(signals, verdicts, t);
    const auto lines = decisions::records(events, signals, verdicts, hints, settings, c.unmeasured_keys);

    MarksFile file;
    file.version = 1;
    file.settings = settings;
    file.marks = marks;
    file.reviewed = reviewed;
    file.review_seconds = review_seconds;
    file.opened_ms = c.opened_ms;
    const auto marks_path = session_file(c.key, "marks.json");
    // A newer build's file stays whole: this build would drop what it does not know.
    if (is_newer_marks(marks_path))
        return std::unexpected("culling marks: " + text::utf8_lossy(marks_path.string()) +
                               " was saved by a newer version of Corvane; nothing was written");
    // Written before the decision log, so a failure here leaves no logged decisions for marks that
    // were not stored.
    if (auto w = write_json(marks_path, file); !w) return std::unexpected(std::move(w.error()));
    if (auto a = decisions::append(session_file(c.key, "decisions.jsonl"), lines); !a)
        return std::unexpected(std::move(a.error()));
    // Frame and measured counts stay unset, unlike at the opening: a save brings only new review
    // figures and mark counts.
    recent::RecentCounts rc;
    rc.review = std::make_pair(static_cast<std::uint64_t>(reviewed.size()), review_seconds);
    rc.marks = counts;
    if (auto r = recent::record(c.key, c.folder, rc, false); !r) return std::unexpected(std::move(r.error()));
    if (c.cover) {
        // One writer of the cover at a time: the opening's job first.
        state.covers().wait_for(c.key, std::chrono::seconds(10));
        // Made on this thread and not as a background job, so the reply waits until it is done.
        analysis::make_cover(*c.cover, c.key, c.folder, c.folder_identity);
    }
    // The marks are saved: a problem of the learned data is told beside them, not as a failure.
    SavedMarks saved;
    if (auto l = learned::record_shoot(learned::learned_path(), c.key, vote, std::move(examples)); !l)
        saved.warnings.push_back(std::move(l.error()));
    return saved;
}

namespace {

void wrap_cull_save_marks(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, settings, args.required<CullSettings>("settings"));
    CORVANE_TRY_ARG(invoke, marks, args.required<Marks>("marks"));
    CORVANE_TRY_ARG(invoke, reviewed, args.optional<std::vector<std::string>>("reviewed"));
    CORVANE_TRY_ARG(invoke, seconds, args.optional<double>("reviewSeconds"));
    CORVANE_TRY_ARG(invoke, events, args.optional<std::vector<decisions::DecisionEvent>>("events"));
    CORVANE_TRY_ARG(invoke, generation, args.optional<std::uint64_t>("generation"));
    // Missing optional arguments count as no reviewed names, 0 seconds and no events, and the
    // marks file is written with those values. A missing generation is passed on as missing, which
    // turns off the check in save_marks().
    auto saved =
        save_marks(state, settings, std::move(marks), reviewed.value_or(std::vector<std::string>{}),
                   seconds.value_or(0.0), events.value_or(std::vector<decisions::DecisionEvent>{}), generation);
    if (!saved) return reply_error(invoke, CommandError(std::move(saved.error())));
    // Null when all was saved; {"warnings": [...]} when the marks were saved and something else was not.
    if (saved->warnings.empty()) {
        invoke.reply.ok(json::Value());
        return;
    }
    json::Array warnings;
    for (auto& w : saved->warnings) warnings.push_back(json::Value(std::move(w)));
    json::Object reply;
    reply.insert_or_assign("warnings", json::Value(std::move(warnings)));
    invoke.reply.ok(json::Value(std::move(reply)));
}

}  // namespace

// Trains a model on the examples of other shoots together with this shoot's decisions and returns
// the frame indices it proposes. Nothing is stored: the model is fitted anew at each call from the
// marks passed in, so marks not yet saved count too.
std::expected<json::Value, std::string> suggest(CullWindowState& state, const Marks& marks,
                                                const std::vector<std::string>& reviewed) {
    struct Copy {
        analysis::Snapshot snapshot;
        std::vector<Example> examples;
    };
    auto copy = state.with_session([](const std::optional<Session>& session) -> std::optional<Copy> {
        if (!session) return std::nullopt;
        // Uses default settings instead of the page's, so the suggestions do not shift when the
        // photographer changes the strictness.
        return Copy{analysis::snapshot(*session, CullSettings{}), session->examples};
    });
    if (!copy) return std::unexpected(std::string(kNoSession));
    const auto& signals = copy->snapshot.signals;
    const auto& t = copy->snapshot.thresholds;
    const auto verdicts = cd::decide(signals, t);
    auto training = std::move(copy->examples);
    // These come from the marks in hand. The session's examples were read at the opening, so
    // without this step the present shoot's choices would teach the model nothing.
    const auto own = analysis::decisions_of(signals, verdicts, marks, reviewed);
    training.insert(training.end(), own.begin(), own.end());
    const auto levels = analysis::levels(signals, marks);
    const auto model = culling_engine::learn::Model::fit(training, t);
    const auto flags = culling_engine::learn::candidates(verdicts, levels, model, t);
    json::Array indices;
    // Both bounds are tested so the loop ends with the shorter list, as j indexes the flags and
    // the signals alike.
    for (std::size_t j = 0; j < flags.size() && j < signals.size(); ++j) {
        // A frame with any entry in the marks is never suggested.
        if (!flags[j] || marks.contains(signals[j].name)) continue;
        // j counts positions in the snapshot, while the page knows frames by their session index.
        // With indices 0, 2 and 5, a flag at j = 1 sends 2.
        indices.emplace_back(copy->snapshot.indices[j]);
    }
    return json::Value(std::move(indices));
}

namespace {

void wrap_cull_suggest(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, marks, args.required<Marks>("marks"));
    CORVANE_TRY_ARG(invoke, reviewed, args.optional<std::vector<std::string>>("reviewed"));
    answer(invoke, suggest(state, marks, reviewed.value_or(std::vector<std::string>{})));
}

// The shot record's keys, then the frame's own "widthPx" and "heightPx" (null when unknown).
json::Value shot_reply(const CullFrame& frame) {
    json::Value reply = json::to_value(shot::shot_of(frame));
    const auto size = shot::pixel_size_of(frame);
    // The two size keys can only be added to an object; a record of another form is returned as it
    // is.
    if (json::Object* fields = reply.as_object()) {
        fields->insert_or_assign("widthPx", size ? json::Value(size->width) : json::Value());
        fields->insert_or_assign("heightPx", size ? json::Value(size->height) : json::Value());
    }
    return reply;
}

void wrap_cull_shot_info(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, generation, args.required<std::uint64_t>("generation"));
    CORVANE_TRY_ARG(invoke, index, args.required<std::uint64_t>("index"));
    struct Copy {
        CullFrame frame;
        std::string folder;
        std::optional<platform::fs::FolderIdentity> folder_identity;
    };
    // Copies the frame with its folder and identity, so its file is read outside the lock. The
    // generation is compared before the index, since an index from another opening could be in
    // range and name a different photo.
    auto copy = state.with_session([&](const std::optional<Session>& s) -> std::expected<Copy, std::string> {
        if (!s) return std::unexpected(std::string(kNoSession));
        if (s->generation != generation) return std::unexpected(std::string(kChanged));
        if (index >= s->frames.size()) return std::unexpected(std::string("no such frame"));
        return Copy{s->frames[index], s->folder, s->folder_identity};
    });
    if (!copy) return reply_error(invoke, CommandError(std::move(copy.error())));
    // Read through the shoot folder the session listed, never one put at its path since.
    auto shoot = culling_session::hold_shoot(copy->folder, copy->folder_identity);
    if (!shoot) return reply_error(invoke, CommandError("culling session folder: " + shoot.error()));
    // through_folder takes a list, so the one frame goes in as a span of length one and comes back
    // as the front element. `shoot` has to stay alive until shot_reply() has finished reading.
    invoke.reply.ok(
        shot_reply(culling_engine::through_folder(std::span(&copy->frame, 1), copy->folder, *shoot).front()));
}

// Stores or clears the folder that holds the shoot's raw files. A call without `folder` is the
// clearing: the file is still written, with an empty value, and the reply is null.
void wrap_cull_set_raw_folder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, folder, args.optional<std::string>("folder"));
    if (folder) {
        if (auto checked = path_guard::ensure_allowed_read_directory(*folder); !checked)
            return reply_error(invoke, CommandError(checked.error()));
    }
    const auto shoot = state.with_session(
        [](const std::optional<Session>& s) { return s ? std::optional<std::string>(s->folder) : std::nullopt; });
    if (!shoot) return reply_error(invoke, CommandError(std::string(kNoSession)));
    if (folder) {
        std::error_code e1, e2;
        // canonical() resolves links and dots, so the shoot's own folder is recognised under
        // another spelling as well: a link to /shoots/day1 compares equal to /shoots/day1. If
        // either path cannot be resolved the comparison is skipped.
        const auto a = std::filesystem::canonical(*folder, e1);
        const auto b = std::filesystem::canonical(*shoot, e2);
        if (!e1 && !e2 && a == b) return reply_error(invoke, CommandError(std::string("raw-folder-is-shoot")));
    }
    raw_source::RawFolderFile file{folder};
    // Written before the session is changed, so after a failed write the open session still has
    // its former raw folder.
    if (auto w = write_json(session_file(session_key(*shoot), "raw.json"), file); !w)
        return reply_error(invoke, CommandError(std::move(w.error())));
    const auto described = folder ? raw_source::describe(*folder) : std::nullopt;
    state.with_session([&](std::optional<Session>& s) {
        // The lock was free while the file was written, so another shoot may be open by now, or
        // none. The value is set only if the session is still on the same folder.
        if (s && std::filesystem::path(s->folder).compare(std::filesystem::path(*shoot)) == 0) s->raw_folder = folder;
    });
    invoke.reply.ok(described ? json::to_value(*described) : json::Value());
}

void wrap_cull_learned(Invoke& invoke) {
    const auto file = learned::read_learned(learned::learned_path());
    // No key is given, unlike at an opening, so no shoot's share is left out of the steps shown.
    json::Value reply = json::to_value(learned::learned_elsewhere(file, std::nullopt));
    // Beside the steps, what is kept: so the photographer sees what a reset would forget.
    const auto stored = learned::stored_counts(file);
    if (auto* object = reply.as_object()) {
        object->insert_or_assign("examples", stored.examples);
        object->insert_or_assign("shoots", stored.shoots);
    }
    invoke.reply.ok(std::move(reply));
}

void wrap_cull_reset_learned(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    // The open session holds its own copies of the steps and examples, taken at the opening.
    // Resetting the file alone would leave them in use until the next opening.
    state.with_session([](std::optional<Session>& s) {
        if (!s) return;
        s->learned = Learned{};
        s->examples.clear();
    });
    if (auto w = learned::reset(learned::learned_path()); !w)
        return reply_error(invoke, CommandError(std::move(w.error())));
    // The decision logs are forgotten only after the learned file was reset, so a null reply means
    // that both steps succeeded.
    answer_void(invoke, decisions::forget_all(culling_dir()));
}

void wrap_cull_recent(Invoke& invoke) { invoke.reply.ok(json::to_value(recent::list_at(recent::recent_path()))); }

void wrap_cull_forget_recent(Invoke& invoke) {
    const Args args(invoke);
    const auto key = checked_key(invoke, args);
    if (!key) return;
    // Takes the shoot off the recent list and leaves its files alone; delete_record() is the one
    // that removes those too.
    answer_void(invoke, recent::forget_at(recent::recent_path(), *key));
}

void wrap_cull_reveal_recent(Invoke& invoke) {
    const Args args(invoke);
    const auto key = checked_key(invoke, args);
    if (!key) return;
    const auto list = recent::read(recent::recent_path());
    const auto found = std::find_if(list.begin(), list.end(), [&](const recent::Entry& e) { return e.key == *key; });
    if (found == list.end()) return reply_error(invoke, CommandError(std::string(kUnknown)));
    struct stat st {};
    // Asked with the stored path before the guard runs, so a folder that was moved or deleted gets
    // this plain text and not the guard's.
    if (::stat(found->folder.c_str(), &st) != 0)
        return reply_error(invoke, CommandError(std::string("culling folder not found")));
    auto checked =
        path_guard::ensure_allowed_read_entry(text::utf8_lossy(found->folder), path_guard::extensions::kNone);
    if (!checked) return reply_error(invoke, CommandError(checked.error()));
    auto revealed = project_engine::reveal::reveal_in_file_manager(*checked);
    if (!revealed) return reply_error(invoke, CommandError("could not open the file manager: " + revealed.error()));
    invoke.reply.ok(json::Value());
}

// Removes what is kept for one shoot: its list entry, files, offline selections, learned share and
// views. An open shoot is refused, because its next save would write the record again. A step that
// fails returns its error, and the steps after it are not done.
std::expected<void, std::string> delete_record(CullWindowState& state, const std::string& key) {
    const bool open = state.with_session([&](const std::optional<Session>& s) { return s && s->key == key; });
    if (open) return std::unexpected(std::string("culling session open"));
    const views::Views views = state.views();
    // A measuring run or a cover job still at work could write files after they were deleted, so
    // both are waited for before anything is removed. A run that is not idle after ten seconds
    // ends the call with nothing deleted.
    if (auto idle = wait_until_idle(key, std::chrono::seconds(10)); !idle) return idle;
    state.covers().wait_for(key, std::chrono::seconds(10));
    if (auto f = recent::forget_at(recent::recent_path(), key); !f) return f;
    if (auto d = recent::delete_files(culling_dir(), key); !d) return d;
    if (auto s = offline_selection::forget_shoot_selections(key); !s) return s;
    // Recording an empty vote and no examples under the key takes the place of what this shoot had
    // taught.
    if (auto l = learned::record_shoot(learned::learned_path(), key, Learned{}, {}); !l) return l;
    views::forget(views, key);
    return {};
}

void wrap_cull_delete_record(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    const auto key = checked_key(invoke, args);
    if (!key) return;
    answer_void(invoke, delete_record(state, *key));
}

// Close, cancel and focus only touch state in memory and must get through while an analysis is
// running, so they are answered at once. The others read files or compute and are tasks.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cull_open_folder", CommandMode::Task, wrap_cull_open_folder},
    {"cull_open_recent", CommandMode::Task, wrap_cull_open_recent},
    {"cull_close", CommandMode::AtOnce, wrap_cull_close},
    {"cull_cancel", CommandMode::AtOnce, wrap_cull_cancel},
    {"cull_focus", CommandMode::AtOnce, wrap_cull_focus},
    {"cull_analyze", CommandMode::Task, wrap_cull_analyze},
    {"cull_decide", CommandMode::Task, wrap_cull_decide},
    {"cull_save_marks", CommandMode::Task, wrap_cull_save_marks},
    {"cull_suggest", CommandMode::Task, wrap_cull_suggest},
    {"cull_shot_info", CommandMode::Task, wrap_cull_shot_info},
    {"cull_set_raw_folder", CommandMode::Task, wrap_cull_set_raw_folder},
    {"cull_learned", CommandMode::Task, wrap_cull_learned},
    {"cull_reset_learned", CommandMode::Task, wrap_cull_reset_learned},
    {"cull_recent", CommandMode::Task, wrap_cull_recent},
    {"cull_forget_recent", CommandMode::Task, wrap_cull_forget_recent},
    {"cull_reveal_recent", CommandMode::Task, wrap_cull_reveal_recent},
    {"cull_delete_record", CommandMode::Task, wrap_cull_delete_record},
});

}  // namespace

std::span<const CommandRow> culling_window_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::culling_window
