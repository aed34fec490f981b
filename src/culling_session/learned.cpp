/*
 * Keeps one JSON record of threshold steps and training examples per session key, and works out
 * what the other shoots contribute to a given one. A change locks the process mutex, loads the
 * record, compares it with the new entry and writes the whole record back. The summing and
 * counting functions take no lock: they work on a record the caller has already loaded, so a
 * session goes on with the values it read even if the file changes later.
 */
#include "culling_session/learned.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::learned {

namespace {

// Built on first use. The mutex is not recursive, so code that holds it must not call
// `record_shoot` or `reset`.
std::mutex& file_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The clamp comes before the narrowing: a sum of 5 becomes 2, and a large sum cannot wrap in 8
// bits.
std::int8_t clamp_sum(int sum) { return static_cast<std::int8_t>(std::clamp(sum, -2, 2)); }

// `lstat` does not follow links, so a link whose target is gone still counts as an entry and is
// not mistaken for a first run.
bool entry_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The stored record, none when the file is there but unusable.
std::optional<LearnedFile> read_for_change(const std::filesystem::path& path) {
    if (!entry_exists(path)) return LearnedFile{};
    auto text = read_capped(path, kLargeFileCap);
    if (!text) return std::nullopt;
    auto parsed = json::read_from_text<LearnedFile>(*text);
    // A record of another version is refused here, so a change never overwrites data this code
    // does not understand.
    if (!parsed || parsed->version != 1) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

const json::Fields<LearnedFile>& json_record(json::Tag<LearnedFile>) {
    // "examples" is left out when empty, so it needs a default on reading: a file holding votes
    // alone must parse again.
    static const json::Fields<LearnedFile> fields{
        "LearnedFile",
        json::field("version", &LearnedFile::version),
        json::field("votes", &LearnedFile::votes),
        json::field_with_default("examples", &LearnedFile::examples)
            .omit_when([](const std::map<std::string, std::vector<Example>>& m) { return m.empty(); }),
    };
    return fields;
}

std::filesystem::path learned_path() { return culling_dir() / "learned.json"; }

LearnedFile read_learned(const std::filesystem::path& path) {
    auto file = read_json<LearnedFile>(path, kLargeFileCap);
    if (file.version != 1) return LearnedFile{};
    return file;
}

std::expected<void, std::string> record_shoot(const std::filesystem::path& path, const std::string& key, Learned steps,
                                              std::vector<Example> examples) {
    std::lock_guard lock(file_mutex());
    auto stored = read_for_change(path);
    if (!stored)
        return std::unexpected(
            std::string("learned culling data: the stored file cannot be read; nothing was written"));
    LearnedFile file = std::move(*stored);
    const auto vote = file.votes.find(key);
    // An absent vote equals default steps, matching the erase below, so default steps and no
    // examples for an unknown shoot write nothing.
    const Learned old_steps = vote == file.votes.end() ? Learned{} : vote->second;
    const auto old = file.examples.find(key);
    const bool same_examples = old == file.examples.end() ? examples.empty() : old->second == examples;
    if (old_steps == steps && same_examples) return {};
    if (steps == Learned{})
        file.votes.erase(key);
    else
        file.votes.insert_or_assign(key, steps);
    if (examples.empty())
        file.examples.erase(key);
    else
        file.examples.insert_or_assign(key, std::move(examples));
    // A record begun because there was no file still has version 0, which later reads would
    // refuse.
    file.version = 1;
    return write_json(path, file);
}

std::expected<void, std::string> reset(const std::filesystem::path& path) {
    // The old file is not read, so this also replaces one that `record_shoot` refuses.
    std::lock_guard lock(file_mutex());
    LearnedFile empty;
    empty.version = 1;
    return write_json(path, empty);
}

Learned learned_elsewhere(const LearnedFile& file, const std::optional<std::string>& key) {
    int blur = 0, eyes = 0, exposure = 0;
    // The clamp comes once, after the loop, so key order does not matter: 2, 2 and -2 give 2,
    // where clamping at each step would give 0.
    for (const auto& [k, steps] : file.votes) {
        if (key && k == *key) continue;
        blur += steps.blur;
        eyes += steps.eyes;
        exposure += steps.exposure;
    }
    return Learned{clamp_sum(blur), clamp_sum(eyes), clamp_sum(exposure)};
}

std::vector<Example> examples_elsewhere(const LearnedFile& file, const std::string& key) {
    std::vector<Example> out;
    for (const auto& [k, list] : file.examples) {
        if (k == key) continue;
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

StoredCounts stored_counts(const LearnedFile& file) {
    StoredCounts counts;
    // The views point into the keys of `file`, which outlives the set. A shoot with both votes and
    // examples counts once.
    std::set<std::string_view> shoots;
    for (const auto& [k, steps] : file.votes) shoots.insert(k);
    for (const auto& [k, list] : file.examples) {
        counts.examples += list.size();
        if (!list.empty()) shoots.insert(k);
    }
    counts.shoots = shoots.size();
    return counts;
}

}  // namespace folio_harbor::culling_session::learned
