/*
 * Turns the photographer's decisions into JSON lines and keeps them in log files. records joins
 * each event with the frames, verdicts and hints, which are parallel by position, and writes one
 * line for each frame it can identify. Frames appear under a hash made by key_of, which also links
 * a line to its series members and neighbours. append then adds finished lines to a log, and
 * forget_all deletes the logs of a folder.
 */
#include "culling_session/decisions.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "color/digest.hpp"
#include "json/write.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/platform_paths.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::decisions {

namespace {

// Seconds for ordering: the capture time when there is one, else the file's modification time, so
// 1500 ms gives 1.5.
double frame_seconds(const FrameSignals& s) {
    return s.capture_time ? *s.capture_time : static_cast<double>(s.modified_ms) / 1000.0;
}

// An absent measurement is written as null rather than left out, so each face read has the same
// members.
json::Value read_value(const culling_engine::scene::FaceRead& read) {
    json::Object o;
    o.insert_or_assign("judged", read.judged);
    o.insert_or_assign("eyes", read.eyes ? json::to_value(*read.eyes) : json::Value());
    o.insert_or_assign("eyeRatio", read.eye_ratio ? json::Value(*read.eye_ratio) : json::Value());
    o.insert_or_assign("sharpRatio", read.sharp_ratio ? json::Value(*read.sharp_ratio) : json::Value());
    o.insert_or_assign("qualityRatio", read.quality_ratio ? json::Value(*read.quality_ratio) : json::Value());
    o.insert_or_assign("talking", read.talking);
    return json::Value(std::move(o));
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

const json::Fields<EventFrame>& json_record(json::Tag<EventFrame>) {
    static const json::Fields<EventFrame> fields{
        "EventFrame",
        json::field("name", &EventFrame::name),
        json::field_with_default("candidate", &EventFrame::candidate),
    };
    return fields;
}

const json::Fields<DecisionEvent>& json_record(json::Tag<DecisionEvent>) {
    static const json::Fields<DecisionEvent> fields{
        "DecisionEvent",
        json::field("atMs", &DecisionEvent::at_ms),
        json::field("action", &DecisionEvent::action),
        json::optional_field("value", &DecisionEvent::value),
        json::optional_field("view", &DecisionEvent::view),
        json::field("frames", &DecisionEvent::frames),
    };
    return fields;
}

// The zero bytes keep the parts apart: without them size 12 with time 3 and size 1 with time 23
// would both add "123" to the name. A file that is changed and gets a new size or time also gets a
// new key. The folder plays no part, and the cut leaves 24 hex digits, or 96 bits, of the hash.
std::string key_of(std::string_view name, std::uint64_t size, std::int64_t modified_ms) {
    std::string text(name);
    text.push_back('\0');
    text += std::to_string(size);
    text.push_back('\0');
    text += std::to_string(modified_ms);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return color::sha256_hex(std::span<const std::uint8_t>(data, text.size())).substr(0, 24);
}

std::vector<std::string> records(std::span<const DecisionEvent> events, std::span<const FrameSignals> frames,
                                 std::span<const Verdict> verdicts, std::span<const std::vector<Hint>> hints,
                                 const CullSettings& settings,
                                 const std::unordered_map<std::string, std::string>& unmeasured_keys) {
    std::vector<std::string> out;
    if (events.empty()) return out;
    // Spans of unequal length are cut to the shortest, so one index is valid in all three. A frame
    // beyond that has no position here and can only be found through unmeasured_keys.
    const std::size_t n = std::min({frames.size(), verdicts.size(), hints.size()});
    std::vector<std::string> keys(n);
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t w = 0; w < n; ++w) {
        keys[w] = key_of(frames[w].name, frames[w].size, frames[w].modified_ms);
        // emplace keeps the first position when a name occurs twice.
        position.emplace(frames[w].name, w);
    }
    std::vector<std::size_t> sorted(n);
    for (std::size_t w = 0; w < n; ++w) sorted[w] = w;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        // strong_order is a total order even when a time is NaN, where a plain `<` would break
        // what the sort requires. Equal times fall back to the name.
        if (const auto c = std::strong_order(frame_seconds(frames[a]), frame_seconds(frames[b])); c != 0) return c < 0;
        return frames[a].name < frames[b].name;
    });
    // The inverse of `sorted`: with sorted = {2, 0, 1}, place is {1, 2, 0}, so frame 0 stands
    // second in time.
    std::vector<std::size_t> place(n);
    for (std::size_t p = 0; p < n; ++p) place[sorted[p]] = p;
    // Converted once, as every line carries the same settings.
    const json::Value settings_value = json::to_value(settings);

    for (const DecisionEvent& event : events) {
        // An event over three known frames gives three lines that repeat its time, action, value
        // and view.
        for (const EventFrame& item : event.frames) {
            json::Object o;
            o.insert_or_assign("v", 3);
            o.insert_or_assign("atMs", event.at_ms);
            o.insert_or_assign("action", event.action);
            o.insert_or_assign("value", event.value ? json::Value(*event.value) : json::Value());
            o.insert_or_assign("view", event.view ? json::Value(*event.view) : json::Value());
            // The measured frames are asked first, so a name that is also in unmeasured_keys still
            // gets the full record.
            if (const auto found = position.find(item.name); found != position.end()) {
                const std::size_t w = found->second;
                const Verdict& verdict = verdicts[w];
                o.insert_or_assign("frame", keys[w]);
                o.insert_or_assign("candidate", item.candidate);
                o.insert_or_assign("settings", settings_value);
                json::Object engine;
                engine.insert_or_assign("level", json::to_value(verdict.level));
                engine.insert_or_assign("reasons", json::to_value(verdict.reasons));
                engine.insert_or_assign("needsEdit", verdict.needs_edit);
                engine.insert_or_assign("rank", verdict.rank);
                engine.insert_or_assign("score", verdict.score);
                engine.insert_or_assign("seriesBest", verdict.series_best);
                engine.insert_or_assign("risks", json::to_value(verdict.risks));
                engine.insert_or_assign("hints", json::to_value(hints[w]));
                o.insert_or_assign("engine", json::Value(std::move(engine)));
                json::Array faces;
                for (std::size_t i = 0; i < frames[w].faces.size(); ++i) {
                    json::Object face;
                    face.insert_or_assign("key", fmt::format("{}#{}", keys[w], i));
                    face.insert_or_assign("signals", json::to_value(frames[w].faces[i]));
                    // The verdict may hold fewer face reads than the frame has faces; the
                    // remaining faces get null instead of a read past the end.
                    face.insert_or_assign("read",
                                          i < verdict.faces.size() ? read_value(verdict.faces[i]) : json::Value());
                    faces.emplace_back(std::move(face));
                }
                o.insert_or_assign("faces", json::Value(std::move(faces)));
                json::Array members;
                // Walking `sorted` lists the members in time order, the frame itself included.
                for (const std::size_t m : sorted)
                    if (verdicts[m].series == verdict.series) members.emplace_back(keys[m]);
                json::Object series;
                series.insert_or_assign("id", verdict.series);
                series.insert_or_assign("size", verdict.series_size);
                series.insert_or_assign("members", json::Value(std::move(members)));
                o.insert_or_assign("series", json::Value(std::move(series)));
                const std::size_t p = place[w];
                json::Array neighbours;
                // Neighbours are the frames just before and after in time, whatever their series.
                // The first frame has null before it, the last has null after it, and a lone frame
                // has null on both sides.
                neighbours.emplace_back(p > 0 ? json::Value(keys[sorted[p - 1]]) : json::Value());
                neighbours.emplace_back(p + 1 < n ? json::Value(keys[sorted[p + 1]]) : json::Value());
                o.insert_or_assign("neighbours", json::Value(std::move(neighbours)));
            } else if (const auto key = unmeasured_keys.find(item.name); key != unmeasured_keys.end()) {
                // Writes the same members as a measured frame, with null for what only measuring
                // gives, so a reader finds one shape in every line.
                o.insert_or_assign("frame", key->second);
                o.insert_or_assign("candidate", item.candidate);
                o.insert_or_assign("settings", settings_value);
                o.insert_or_assign("engine", json::Value());
                o.insert_or_assign("faces", json::Value());
                o.insert_or_assign("series", json::Value());
                o.insert_or_assign("neighbours", json::Value(json::Array{json::Value(), json::Value()}));
            } else {
                // A name known to neither table gives no line, so the result can be shorter than
                // the number of frames in the events.
                continue;
            }
            out.push_back(json::write_compact(json::Value(std::move(o))));
        }
    }
    return out;
}

// Without lines it returns before touching the disk, so neither folder nor log is created. An
// error partway leaves the bytes already written in the log, possibly ending in an incomplete
// line.
std::expected<void, std::string> append(const std::filesystem::path& log, std::span<const std::string> lines) {
    if (lines.empty()) return {};
    if (auto made = platform::ensure_private_dir(log.parent_path()); !made)
        return std::unexpected("decision log folder: " + made.error().message());
    std::string buffer;
    for (const std::string& line : lines) {
        buffer += line;
        buffer.push_back('\n');
    }
    // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW makes the open fail
    // when the log's own name is a symbolic link. The mode counts only when the file is created
    // here.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected("decision log: " + errno_text(errno));
    // Owns the descriptor from here on, so each return below closes it.
    const platform::fs::UniqueFd owned(fd);
    std::size_t done = 0;
    while (done < buffer.size()) {
        // A write may take only part of the buffer; `done` moves on by what was taken and the loop
        // sends the rest. An interrupted call is repeated from the same place.
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("decision log: " + errno_text(errno));
        // Without this exit a write that takes nothing would repeat forever.
        if (n == 0) return std::unexpected(std::string("decision log: write made no progress"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Stops at the first log it cannot remove: those already visited are gone, the others stay, and a
// later call can go on from there.
std::expected<void, std::string> forget_all(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that does not exist holds no logs, so this is a success.
    if (error) return {};
    for (const auto& entry : it) {
        // The converted name serves only the suffix test; the removal uses the entry's own path,
        // so a name that is not valid UTF-8 still reaches the right file.
        const std::string name = text::utf8_lossy(entry.path().filename().native());
        constexpr std::string_view kSuffix = ".decisions.jsonl";
        if (!name.ends_with(kSuffix)) continue;
        std::error_code removed;
        std::filesystem::remove(entry.path(), removed);
        if (removed) return std::unexpected("decision log: " + removed.message());
    }
    return {};
}

}  // namespace folio_harbor::culling_session::decisions
