/*
 * Turns one stored shoot into JSON parts that describe it in coarse numbers and hashed names.
 * Shoot::read gathers marks, signals, decision log and learned values from the culling folder, and
 * build then works from that Shoot alone. It runs the culling engine again, writes the frames in
 * time order, appends frames that only the log names, turns log lines into events and cuts the
 * result into parts. A frame's position in that one list ties events, weights and parts together,
 * so the list must be complete before the first event is made. The small helpers bucket, clamp and
 * round the values, mostly giving null for a missing measurement.
 */
#include "culling_session/t1_package.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "culling_engine/decide.hpp"
#include "culling_engine/hints.hpp"
#include "culling_session/decisions.hpp"
#include "culling_session/learned.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/fs/read.hpp"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.0.0"
#endif

namespace folio_harbor::culling_session::t1_package {

namespace {

using culling_engine::decide::Verdict;
using culling_engine::hints::Hint;
using culling_engine::thresholds::Thresholds;
using json::Array;
using json::Object;
using json::Value;

constexpr std::size_t kLogCap = 256ull * 1024 * 1024;

// Actions that may go out as events, spelled as the log spells them. A line with another action
// gives no event, though it still moves the clock in build and can still add a log-only frame.
constexpr std::array<std::string_view, 16> kActions = {
    "keep",           "reject",    "clear",         "rating", "label", "edit", "seriesThis", "seriesSuggested",
    "seriesSelected", "seriesAll", "seriesSurplus", "undo",   "redo",  "zoom", "faceCard",   "seriesBest"};

bool known_action(std::string_view a) { return std::find(kActions.begin(), kActions.end(), a) != kActions.end(); }

// Scale is the number of steps per unit: 10 keeps tenths, so 3.27 becomes 3.3, and 1000 keeps
// thousandths.
double round_to(double v, double scale) { return std::round(v * scale) / scale; }

Value num(std::optional<double> v) { return v ? Value(*v) : Value(); }

// Infinity and NaN count as missing, because JSON has no way to write them as numbers.
std::optional<double> finite(std::optional<double> v) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The finite check has to come first: std::clamp has no defined order for NaN. Infinity also
// becomes none here and is not pulled to the bound.
std::optional<double> clamped(std::optional<double> v, double lo, double hi) {
    if (!(v = finite(v))) return std::nullopt;
    return std::clamp(*v, lo, hi);
}

// Keeps the first two components: 2.7.14 gives 2.7. With a single dot the second find returns
// npos, and substr then takes the whole text.
std::string app_version() {
    const std::string_view full = CORVANE_APP_VERSION;
    const auto first = full.find('.');
    if (first == std::string_view::npos) return std::string(full);
    const auto second = full.find('.', first + 1);
    return std::string(full.substr(0, second));
}

// Gives seconds from both sources; the modification time is in milliseconds, hence the division.
// Build sorts by this value and subtracts neighbours, so the two sources must share a unit.
double frame_time(const FrameSignals& f) {
    return f.capture_time ? *f.capture_time : static_cast<double>(f.modified_ms) / 1000.0;
}

// The limits are whole numbers one past a bucket's end: 400 falls in the first bucket and 401 in
// the second. The tests must stay in rising order, since a later one relies on the earlier ones
// having failed. The focal and edge buckets work alike.
Value iso_bucket(std::optional<std::uint32_t> iso) {
    if (!iso) return {};
    if (*iso < 401) return "≤400";
    if (*iso < 1601) return "401-1600";
    if (*iso < 6401) return "1601-6400";
    return ">6400";
}

Value focal_bucket(std::optional<std::uint32_t> focal) {
    if (!focal) return {};
    if (*focal < 25) return "≤24";
    if (*focal < 36) return "25-35";
    if (*focal < 51) return "36-50";
    if (*focal < 86) return "51-85";
    if (*focal < 136) return "86-135";
    return ">135";
}

// Zero stands for an unknown edge and gives null, not the lowest bucket.
Value edge_bucket(std::uint32_t edge) {
    if (edge == 0) return {};
    if (edge < 3000) return "<3000";
    if (edge < 5000) return "3000-4999";
    if (edge < 7000) return "5000-6999";
    return "≥7000";
}

Value whole(std::optional<double> v) {
    const auto w = rule_w(v);
    return w ? Value(*w) : Value();
}

// The read pointer is null when the verdict has no entry for this face; judged and talking are
// then false, and the eye state and the ratios null. The lean form stops after a size class, while
// the full form goes on to the rounded rectangle, pose and landmark values.
Value face_value(const culling_engine::signals::FaceSignals& face, const culling_engine::scene::FaceRead* read,
                 bool full) {
    Object o;
    o.insert_or_assign("judged", read != nullptr && read->judged);
    o.insert_or_assign("eyes", read != nullptr && read->eyes ? json::to_value(*read->eyes) : Value());
    o.insert_or_assign("eyeRatio", num(rule_r(read ? read->eye_ratio : std::nullopt, 10, 0.02)));
    o.insert_or_assign("sharpRatio", num(rule_r(read ? read->sharp_ratio : std::nullopt, 10, 0.02)));
    o.insert_or_assign("qualityRatio", num(rule_r(read ? read->quality_ratio : std::nullopt, 10, 0.02)));
    o.insert_or_assign("quality", num(rule_r(face.quality, 1, 0.02)));
    o.insert_or_assign("eyeSharp", num(rule_s(clamped(face.eye_sharp, 0, 100000))));
    o.insert_or_assign("eyeContrast", num(rule_s(clamped(face.eye_contrast, 0, 1000))));
    o.insert_or_assign("talking", read != nullptr && read->talking);
    if (!full) {
        // Both limits are inclusive: a width of 0.08 is small and 0.2 is medium. Only the lean
        // form has this key, in place of the rectangle.
        const double w = face.rect.width;
        o.insert_or_assign("scale", std::isfinite(w) && w <= 0.08  ? "small"
                                    : std::isfinite(w) && w <= 0.2 ? "medium"
                                                                   : "large");
        return Value(std::move(o));
    }
    o.insert_or_assign("x", num(rule_r(face.rect.x, 1, 0.02)));
    o.insert_or_assign("y", num(rule_r(face.rect.y, 1, 0.02)));
    o.insert_or_assign("w", num(rule_r(face.rect.width, 1, 0.02)));
    o.insert_or_assign("h", num(rule_r(face.rect.height, 1, 0.02)));
    // Rounds to tens and caps the result at 10000: a width of 123 gives 12.3, then 12, then 120.
    o.insert_or_assign(
        "px", std::min<std::uint64_t>(10 * static_cast<std::uint64_t>(std::llround(face.width_px / 10.0)), 10000));
    o.insert_or_assign("conf", num(rule_r(static_cast<double>(face.confidence), 1, 0.05)));
    o.insert_or_assign("roll", num(rule_r(face.roll, 4, 0.05)));
    o.insert_or_assign("yaw", num(rule_r(face.yaw, 4, 0.05)));
    o.insert_or_assign("pitch", num(rule_r(face.pitch, 4, 0.05)));
    o.insert_or_assign("luma", whole(face.luma));
    o.insert_or_assign("eyeL", num(rule_r(face.eye_left, 2, 0.02)));
    o.insert_or_assign("eyeR", num(rule_r(face.eye_right, 2, 0.02)));
    o.insert_or_assign("eyeLp", num(rule_r(face.eye_left_preview, 2, 0.02)));
    o.insert_or_assign("eyeRp", num(rule_r(face.eye_right_preview, 2, 0.02)));
    o.insert_or_assign("mouth", num(rule_r(face.mouth, 2, 0.02)));
    o.insert_or_assign("mouthW", num(rule_r(face.mouth_width, 20, 0.05)));
    o.insert_or_assign("lm", num(rule_r(face.landmarks, 1, 0.05)));
    o.insert_or_assign("lmp", num(rule_r(face.landmarks_preview, 1, 0.05)));
    return Value(std::move(o));
}

// Only the score is reshaped: it is held to -1000..1000 and kept to tenths, with null for one that
// is not finite. The other fields go out as the engine gave them.
Value engine_value(const Verdict& v, const std::vector<Hint>& hints) {
    Object o;
    o.insert_or_assign("level", json::to_value(v.level));
    o.insert_or_assign("reasons", json::to_value(v.reasons));
    o.insert_or_assign("needsEdit", v.needs_edit);
    o.insert_or_assign("series", v.series);
    o.insert_or_assign("seriesSize", v.series_size);
    o.insert_or_assign("seriesBest", v.series_best);
    o.insert_or_assign("rank", v.rank);
    const auto score = clamped(v.score, -1000, 1000);
    o.insert_or_assign("score", score ? Value(round_to(*score, 10)) : Value());
    o.insert_or_assign("tier", v.tier);
    o.insert_or_assign("risks", json::to_value(v.risks));
    o.insert_or_assign("hints", json::to_value(hints));
    return Value(std::move(o));
}

// Level, label and edit may be unset in a mark and then become null. The rating is capped at 5.
Value mark_value(const CullMark& m) {
    Object o;
    o.insert_or_assign("level", m.level ? json::to_value(*m.level) : Value());
    o.insert_or_assign("rating", std::min<std::uint8_t>(m.rating, 5));
    o.insert_or_assign("label", m.label ? json::to_value(*m.label) : Value());
    o.insert_or_assign("edit", m.edit ? Value(*m.edit) : Value());
    o.insert_or_assign("surplus", m.surplus);
    return Value(std::move(o));
}

// Writes a frame that the log names but the signals lack. It carries the same keys as a measured
// frame, so a key added to the frame object in build has to be added here too. The seen flag is
// set without asking the reviewed list.
Value log_only_frame(std::string id) {
    Object o;
    o.insert_or_assign("id", std::move(id));
    for (const char* key : {"t", "raw", "jpeg", "iso", "focal", "portrait", "edge", "lumaMean", "blown", "lumaRange",
                            "sharpestTile", "unreadable", "engine", "faces", "mark"})
        o.insert_or_assign(key, Value());
    o.insert_or_assign("seen", true);
    return Value(std::move(o));
}

std::string_view frames_bucket(std::size_t n) {
    if (n < 200) return "<200";
    if (n < 500) return "200-499";
    if (n < 1000) return "500-999";
    if (n < 2000) return "1000-1999";
    if (n < 4000) return "2000-3999";
    return "4000+";
}

// std::max returns its first argument when that is NaN, so the negated test below is what catches
// NaN and puts it in the lowest bucket. Minutes are floored before the tests: 899 seconds is 14
// minutes and gives <15, while 900 gives 15-29.
std::string_view review_bucket(double seconds) {
    const double minutes = std::floor(std::max(seconds, 0.0) / 60.0);
    if (!(minutes >= 0)) return "<15";
    if (minutes < 15) return "<15";
    if (minutes < 30) return "15-29";
    if (minutes < 60) return "30-59";
    if (minutes < 120) return "60-119";
    return "120+";
}

// The result tells whether the line is still acceptable, not whether a value was found. Null
// succeeds and leaves out empty; a value that is no integer makes parse_line reject the whole
// line. read_log_view does the same for strings.
bool read_log_value(const Value& v, std::optional<std::int64_t>& out) {
    if (v.is_null()) return true;
    const auto n = v.as_i64();
    if (!n) return false;
    out = *n;
    return true;
}

bool read_log_view(const Value& v, std::optional<std::string>& out) {
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    out = *v.as_string();
    return true;
}

}  // namespace

// Rounds to a multiple of step within the bound. For 0.337 with bound 1 and step 0.02, the
// quotient 16.85 rounds to 17, and 17 times 0.02 gives 0.34.
std::optional<double> rule_r(std::optional<double> v, double bound, double step) {
    if (!(v = clamped(v, -bound, bound))) return std::nullopt;
    double r = std::round(*v / step) * step;
    // Rounding can step past a bound that is not a multiple of step, hence the second clamp. The
    // final rounding to hundredths removes the binary noise of the multiplication, and would spoil
    // a step finer than 0.01.
    r = std::clamp(r, -bound, bound);
    return round_to(r, 100);
}

// Keeps three significant digits. Here d is the power of ten of the leading digit: 12345 has d 4
// and p 100 and gives 12300; 0.012345 has d -2 and p 10000 and gives 0.0123.
std::optional<double> rule_s(std::optional<double> v) {
    if (!(v = finite(v))) return std::nullopt;
    // The logarithm of zero is minus infinity, which cannot be converted to int, so zero has to
    // leave early.
    if (*v == 0) return 0.0;
    const int d = static_cast<int>(std::floor(std::log10(std::abs(*v))));
    // Two branches keep the exponent of p from going negative: large values are divided by a power
    // of ten and small ones multiplied, so no inexact factor such as 0.01 comes in.
    if (d >= 3) {
        const double p = std::pow(10.0, d - 2);
        return p * std::round(*v / p);
    }
    const double p = std::pow(10.0, 2 - d);
    return std::round(*v * p) / p;
}

// Gives a whole number from 0 to 255. Finite values outside that range are pulled in, not dropped:
// -3.4 gives 0 and 300 gives 255.
std::optional<std::uint64_t> rule_w(std::optional<double> v) {
    if (!(v = clamped(v, -255, 255))) return std::nullopt;
    const double r = std::round(*v);
    return r < 0 ? 0 : static_cast<std::uint64_t>(r);
}

// The array form is read by position: time, action, value, view, frame and an optional candidate
// flag. The object form is read by key, and there value, view and candidate may be absent. A wrong
// type in any of these rejects the whole line, so no half-read LogLine reaches the shoot.
std::optional<LogLine> parse_line(std::string_view text) {
    auto parsed = json::parse_refusing_duplicate_keys(text);
    if (!parsed) return std::nullopt;
    LogLine line;
    if (const auto* a = parsed->as_array()) {
        if (a->size() < 5 || a->size() > 6) return std::nullopt;
        const auto at = (*a)[0].as_i64();
        if (!at || !(*a)[1].is_string() || !(*a)[4].is_string()) return std::nullopt;
        line.at_ms = *at;
        line.action = *(*a)[1].as_string();
        if (!read_log_value((*a)[2], line.value) || !read_log_view((*a)[3], line.view)) return std::nullopt;
        line.frame = *(*a)[4].as_string();
        if (a->size() == 6) {
            if (!(*a)[5].is_bool()) return std::nullopt;
            line.candidate = *(*a)[5].as_bool();
        }
        return line;
    }
    if (!parsed->is_object()) return std::nullopt;
    const Value* at = parsed->find("atMs");
    const Value* action = parsed->find("action");
    const Value* frame = parsed->find("frame");
    if (at == nullptr || !at->as_i64() || action == nullptr || !action->is_string() || frame == nullptr ||
        !frame->is_string())
        return std::nullopt;
    line.at_ms = *at->as_i64();
    line.action = *action->as_string();
    line.frame = *frame->as_string();
    if (const Value* v = parsed->find("value"); v != nullptr && !read_log_value(*v, line.value)) return std::nullopt;
    if (const Value* v = parsed->find("view"); v != nullptr && !read_log_view(*v, line.view)) return std::nullopt;
    if (const Value* v = parsed->find("candidate"); v != nullptr) {
        if (!v->is_bool()) return std::nullopt;
        line.candidate = *v->as_bool();
    }
    return line;
}

// The session's own files carry the key as a prefix, while learned.json is shared by the folder,
// so the key is passed along when it is read.
Shoot Shoot::read(const std::filesystem::path& culling, const std::string& key) {
    Shoot shoot;
    const auto file = [&](std::string_view name) { return culling / fmt::format("{}.{}", key, name); };
    auto signals = read_json<SignalsFile>(file("signals.json"), kLargeFileCap);
    // Signals stored under another version are ignored, which leaves the list empty; the package
    // then holds only frames that the log names.
    if (signals.version == kSignalsVersion) {
        shoot.signals = std::move(signals.signals);
        // Extra faces are cut before build runs the engine, so the verdicts rest on the same faces
        // that the package lists.
        for (auto& frame : shoot.signals)
            if (frame.faces.size() > kMaxFaces) frame.faces.resize(kMaxFaces);
    }
    std::string log_text;
    // If no text comes back, the log stays empty and the rest of the shoot is still read.
    if (auto text = read_capped(file("decisions.jsonl"), kLogCap)) log_text = std::move(*text);
    shoot.key = key;
    shoot.marks = read_marks(file("marks.json"));
    std::size_t start = 0;
    // A last line without a newline is still read, and a carriage return before the newline is
    // dropped. A line that parse_line refuses is skipped without ending the loop.
    while (start < log_text.size()) {
        std::size_t end = log_text.find('\n', start);
        if (end == std::string::npos) end = log_text.size();
        std::string_view line(log_text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto parsed = parse_line(line)) shoot.log.push_back(std::move(*parsed));
        start = end + 1;
    }
    shoot.learned = learned::learned_elsewhere(learned::read_learned(culling / "learned.json"), key);
    return shoot;
}

// The pieces are joined into one message with nothing added between them; the zero byte after the
// prefix in shoot_id is a piece of its own. SHA-256 gives 32 bytes, which fills the result
// exactly.
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::span<const std::string_view> pieces) {
    std::array<std::uint8_t, 32> out{};
    std::string message;
    for (const auto piece : pieces) message += piece;
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &length);
    return out;
}

// Writes two digits a byte, high half first, so 0xA7 gives a7. It stops at the end of the input
// when n is larger.
std::string hex(std::span<const std::uint8_t> bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n && i < bytes.size(); ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Hashing the length ahead of the bytes makes the split between parts count: "ab", "c" and "a",
// "bc" join to the same text but are hashed as different input.
std::string digest(const std::vector<std::string>& parts) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (const std::string& part : parts) {
        std::uint8_t length[8];
        std::uint64_t n = part.size();
        // Shifting out the low byte first makes the digest independent of the machine's byte
        // order. A size of 300 gives 2C, 01 and six zero bytes.
        for (std::uint8_t& b : length) {
            b = static_cast<std::uint8_t>(n & 0xff);
            n >>= 8;
        }
        EVP_DigestUpdate(ctx, length, sizeof length);
        EVP_DigestUpdate(ctx, part.data(), part.size());
    }
    std::array<std::uint8_t, 32> out{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, out.data(), &size);
    EVP_MD_CTX_free(ctx);
    return hex(out, 32);
}

std::string shoot_id(std::string_view salt, std::string_view key) {
    using namespace std::string_view_literals;
    // The explicit length of 1 is needed: made from the literal alone, the view would stop at the
    // zero byte and be empty. The differing prefixes keep shoot and frame messages apart under one
    // salt.
    const std::array<std::string_view, 3> pieces{"shoot"sv, std::string_view("\0", 1), key};
    return hex(hmac_sha256(salt, pieces), 12);
}

// The shoot key is part of the message, so the same frame key is hashed differently in another
// shoot. Eight bytes give 16 hex characters, against 24 for a shoot id.
std::string frame_id(std::string_view salt, std::string_view shoot_key, std::string_view frame_key) {
    using namespace std::string_view_literals;
    const std::array<std::string_view, 4> pieces{"frame"sv, std::string_view("\0", 1), shoot_key, frame_key};
    return hex(hmac_sha256(salt, pieces), 8);
}

std::vector<std::string> build(const Shoot& shoot, std::string_view salt, bool full) {
    const auto& frames = shoot.signals;
    // The verdicts are worked out afresh from the signals, under the shoot's own strictness,
    // series distance and learned values.
    const Thresholds thresholds =
        Thresholds::make(shoot.marks.settings.strictness, shoot.marks.settings.series_dist).with_learned(shoot.learned);
    const std::vector<Verdict> verdicts = culling_engine::decide::decide(frames, thresholds);
    const auto hints = culling_engine::hints::eye_hints(frames, verdicts, thresholds);

    // Sorts positions and leaves the frames in place, because verdicts and hints are looked up by
    // a frame's position in signals.
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // std::strong_order gives even NaN a fixed place; a plain less-than would break the
        // ordering that stable_sort requires. Equal times fall back to the name.
        if (const auto c = std::strong_order(frame_time(frames[a]), frame_time(frames[b])); c != 0) return c < 0;
        return frames[a].name < frames[b].name;
    });
    const std::unordered_set<std::string> reviewed(shoot.marks.reviewed.begin(), shoot.marks.reviewed.end());
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::string> frame_texts;
    frame_texts.reserve(order.size());

    double t = 0;
    for (std::size_t p = 0; p < order.size(); ++p) {
        const std::size_t w = order[p];
        const FrameSignals& f = frames[w];
        if (p > 0) {
            // Time runs from the first frame, with a step held to 0..60 seconds, so long breaks
            // are not shown: frames taken at 0, 2 and 3602 seconds get 0, 2 and 62. A difference
            // that is not finite adds nothing.
            const double diff = frame_time(f) - frame_time(frames[order[p - 1]]);
            t += std::isfinite(diff) ? std::clamp(diff, 0.0, 60.0) : 0.0;
        }
        const std::string key = decisions::key_of(f.name, f.size, f.modified_ms);
        // The position p is also the index this frame's text gets in frame_texts, as one text is
        // pushed per round. For a repeated key emplace keeps the first position, and events go
        // there.
        index.emplace(key, p);
        Object o;
        o.insert_or_assign("id", frame_id(salt, shoot.key, key));
        o.insert_or_assign("t", round_to(t, 10));
        o.insert_or_assign("raw", f.has_raw);
        o.insert_or_assign("jpeg", f.has_jpeg);
        o.insert_or_assign("iso", iso_bucket(f.iso));
        o.insert_or_assign("focal", focal_bucket(f.focal_35mm));
        o.insert_or_assign("portrait", f.width == 0 || f.height == 0 ? Value() : Value(f.width < f.height));
        o.insert_or_assign("edge", edge_bucket(f.source_long_edge));
        o.insert_or_assign("lumaMean", whole(f.luma_mean));
        const auto blown = clamped(f.blown, -1, 1);
        o.insert_or_assign("blown", blown ? Value(round_to(*blown, 1000)) : Value());
        o.insert_or_assign("lumaRange", whole(f.luma_range));
        o.insert_or_assign("sharpestTile", num(rule_s(clamped(f.sharpest_tile, 0, 100000))));
        o.insert_or_assign("unreadable", f.error.has_value());
        // Verdicts and hints are looked up by w, the position in signals, not by the sorted
        // position p. A missing entry gives null or an empty hint list.
        o.insert_or_assign("engine", w < verdicts.size()
                                         ? engine_value(verdicts[w], w < hints.size() ? hints[w] : std::vector<Hint>{})
                                         : Value());
        Array faces;
        for (std::size_t i = 0; i < f.faces.size() && i < kMaxFaces; ++i)
            faces.push_back(face_value(
                f.faces[i], w < verdicts.size() && i < verdicts[w].faces.size() ? &verdicts[w].faces[i] : nullptr,
                full));
        o.insert_or_assign("faces", Value(std::move(faces)));
        // The session keeps marks by file name, as it keeps the reviewed frames.
        const auto mark = shoot.marks.marks.find(f.name);
        o.insert_or_assign("mark", mark != shoot.marks.marks.end() ? mark_value(mark->second) : Value());
        o.insert_or_assign("seen", reviewed.contains(f.name));
        frame_texts.push_back(json::write_compact(Value(std::move(o))));
    }
    // Frames known only from the log follow the measured ones in order of first mention. This pass
    // has to cover the whole log before events are made, since index.at below throws for a frame
    // it does not find.
    for (const LogLine& line : shoot.log)
        if (!index.contains(line.frame)) {
            index.emplace(line.frame, frame_texts.size());
            frame_texts.push_back(json::write_compact(log_only_frame(frame_id(salt, shoot.key, line.frame))));
        }

    // Events, in log order, with the active clock (gaps held to 0..45 s).
    struct Event {
        // Index into frame_texts, also written as "f". It counts through the whole package and
        // does not restart in a new part.
        std::size_t frame;
        std::string text;
    };
    std::vector<Event> events;
    std::vector<std::size_t> per_frame(frame_texts.size(), 0);
    std::int64_t active_ms = 0;
    for (std::size_t i = 0; i < shoot.log.size(); ++i) {
        const LogLine& line = shoot.log[i];
        // Lines at 0, 10000 and 200000 ms give 0, 10 and 55 seconds. The clock moves before the
        // checks below, so lines that yield no event still count towards it.
        if (i > 0) {
            const std::int64_t gap = line.at_ms - shoot.log[i - 1].at_ms;
            active_ms += gap <= 0 ? 0 : std::min<std::int64_t>(gap, 45000);
        }
        if (!known_action(line.action)) continue;
        const std::size_t f = index.at(line.frame);
        // Only known actions are counted. Once a frame has kMaxFrameEvents events, its later ones
        // are dropped.
        if (++per_frame[f] > kMaxFrameEvents) continue;
        Object o;
        o.insert_or_assign("a", line.action);
        // A value outside 0..1000 becomes null, as an unknown view does below; the event itself
        // stays.
        o.insert_or_assign("v", line.value && *line.value >= 0 && *line.value <= 1000 ? Value(*line.value) : Value());
        o.insert_or_assign("t", round_to(static_cast<double>(active_ms) / 1000.0, 10));
        o.insert_or_assign("f", f);
        const bool known_view = line.view && (*line.view == "loupe" || *line.view == "grid" || *line.view == "series" ||
                                              *line.view == "compare");
        o.insert_or_assign("view", known_view ? Value(*line.view) : Value());
        o.insert_or_assign("cand", line.candidate);
        events.push_back({f, json::write_compact(Value(std::move(o)))});
    }

    // Weights and the split into parts.
    const std::size_t n = frame_texts.size();
    std::vector<std::size_t> weight(n), count(n, 0);
    // The added 1 is for the comma between entries. The head and tail that parts repeat are not
    // counted, so a finished part can be longer than kPartWeight.
    for (std::size_t i = 0; i < n; ++i) weight[i] = frame_texts[i].size() + 1;
    for (const Event& e : events) {
        weight[e.frame] += e.text.size() + 1;
        ++count[e.frame];
    }
    // Holds the first frame of a part. It begins with 0, so a shoot without frames still gives one
    // part with empty lists.
    std::vector<std::size_t> starts{0};
    std::size_t part_frames = 0, part_weight = 0, part_events = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A new part starts when this frame would pass a limit. The test for part_frames lets a
        // single frame heavier than kPartWeight have a part to itself instead of opening an empty
        // one. A frame stays whole with its events, which fit because kMaxFrameEvents equals
        // kPartEvents.
        if (part_frames > 0 && (part_frames >= kPartFrames || part_weight + weight[i] > kPartWeight ||
                                part_events + count[i] > kPartEvents)) {
            starts.push_back(i);
            part_frames = part_weight = part_events = 0;
        }
        ++part_frames;
        part_weight += weight[i];
        part_events += count[i];
    }
    // With at most 500 frames in a part, more than 20000 frames end here whatever their weight.
    if (starts.size() > kMaxParts) return {};

    // The keys every part repeats.
    const std::string head =
        fmt::format(R"({{"schema":1,"profile":"{}","app":{},"log":3,"consent":{{"text":"t1-1"}},"shoot":"{}",)",
                    full ? "full" : "lean", json::quoted(app_version()), shoot_id(salt, shoot.key));
    Object settings;
    settings.insert_or_assign("strictness", json::to_value(shoot.marks.settings.strictness));
    const auto series = clamped(shoot.marks.settings.series_dist, -1, 1);
    settings.insert_or_assign("seriesDist", series ? Value(round_to(*series, 100)) : Value());
    Object learned;
    learned.insert_or_assign("blur", static_cast<int>(shoot.learned.blur));
    learned.insert_or_assign("eyes", static_cast<int>(shoot.learned.eyes));
    learned.insert_or_assign("exposure", static_cast<int>(shoot.learned.exposure));
    Object summary;
    summary.insert_or_assign("frames", frames_bucket(n));
    // The reviewed list can be longer than the frame list, so the share is capped at 1. For 7 of
    // 30 frames, 0.233 rounds to 0.25 in steps of 0.05.
    const double share =
        n == 0
            ? 0.0
            : rule_r(std::min(1.0, static_cast<double>(shoot.marks.reviewed.size()) / static_cast<double>(n)), 1, 0.05)
                  .value_or(0.0);
    summary.insert_or_assign("reviewedShare", share);
    summary.insert_or_assign("reviewMin", review_bucket(shoot.marks.review_seconds));
    const std::string tail =
        fmt::format(R"("settings":{},"learned":{},"summary":{},)", json::write_compact(Value(std::move(settings))),
                    json::write_compact(Value(std::move(learned))), json::write_compact(Value(std::move(summary))));

    std::vector<std::vector<const std::string*>> part_events_list(starts.size());
    // Finds the last part that starts at or before the frame. With starts 0 and 500, frame 499
    // gives part 0 and frame 500 gives part 1.
    for (const Event& e : events) {
        const auto part =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), e.frame) - starts.begin()) - 1;
        // These pointers lead into events, which must not grow or be moved from until the parts
        // are written.
        part_events_list[part].push_back(&e.text);
    }
    std::vector<std::string> parts;
    parts.reserve(starts.size());
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::size_t from = starts[p];
        const std::size_t to = p + 1 < starts.size() ? starts[p + 1] : n;
        // Head, part numbers and tail each end in a comma, so the frames key has to follow
        // directly.
        std::string text = head;
        text += fmt::format(R"("part":{},"parts":{},)", p, starts.size());
        text += tail;
        text += "\"frames\":[";
        for (std::size_t i = from; i < to; ++i) {
            if (i > from) text.push_back(',');
            text += frame_texts[i];
        }
        text += "],\"events\":[";
        bool first = true;
        for (const std::string* e : part_events_list[p]) {
            if (!first) text.push_back(',');
            first = false;
            text += *e;
        }
        text += "]}";
        parts.push_back(std::move(text));
    }
    return parts;
}

}  // namespace folio_harbor::culling_session::t1_package
