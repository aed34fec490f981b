#pragma once

// The learned culling data of all shoots in one file, "learned.json": per session key the
// threshold steps voted from its marks and its training examples. A session takes the sum
// of the other shoots' steps and their examples when it opens. Every read-change-write of
// the file runs under one process mutex, so two writers never lose each other's change.
//
// The file grows with every shoot, so one that exists but cannot be read is never taken
// as empty by a writer: `record_shoot` then fails and writes nothing.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/learn.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_session::learned {

using culling_engine::learn::Example;
using culling_engine::thresholds::Learned;

struct LearnedFile {
    std::uint32_t version = 0;
    std::map<std::string, Learned> votes;
    std::map<std::string, std::vector<Example>> examples;
};
const json::Fields<LearnedFile>& json_record(json::Tag<LearnedFile>);

[[nodiscard]] std::filesystem::path learned_path();

// The file, or the empty record when it is missing or cannot be used.
[[nodiscard]] LearnedFile read_learned(const std::filesystem::path& path);

// Replaces the shoot's entry; writes nothing when nothing changes. Fails when the file
// exists but cannot be read as a version-1 record.
[[nodiscard]] std::expected<void, std::string> record_shoot(const std::filesystem::path& path, const std::string& key,
                                                            Learned steps, std::vector<Example> examples);

// Writes the empty record (version 1) in place of the file.
[[nodiscard]] std::expected<void, std::string> reset(const std::filesystem::path& path);

// The steps of every shoot but `key` (every shoot without one), summed and held in -2..2.
[[nodiscard]] Learned learned_elsewhere(const LearnedFile& file, const std::optional<std::string>& key);
[[nodiscard]] std::vector<Example> examples_elsewhere(const LearnedFile& file, const std::string& key);

// What the file keeps, as the photographer is shown it: the training examples and the shoots
// that have steps or examples.
struct StoredCounts {
    std::uint64_t examples = 0;
    std::uint64_t shoots = 0;
};
[[nodiscard]] StoredCounts stored_counts(const LearnedFile& file);

}  // namespace folio_harbor::culling_session::learned
