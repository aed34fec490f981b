#pragma once

// Which of an export's file names already exist in its folder, and a fresh subfolder named
// after the album when the photographer does not want to overwrite them. Only names
// directly inside one folder are looked at; the one folder chosen (with the output folder
// and its missing parents) is the only thing created. Everything is looked at and made
// through the folders the path guard held, never through a link swapped in since.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "path_guard/guarded_path.hpp"

namespace folio_harbor::project_engine::output_conflicts {

// Candidates tried: the base, then base-2 to base-999.
inline constexpr int kMaxSubfolderCandidates = 999;

struct OutputError {
    enum class Kind { BadName, CreateFailed, NoFreeSubfolder };
    Kind kind;
    // BadName: the name, quoted; CreateFailed: the system's text; NoFreeSubfolder: empty.
    std::string detail;

    // "output_conflicts.bad_name", "output_conflicts.create" or "output_conflicts.no_free_subfolder".
    [[nodiscard]] std::string_view code() const;
    friend bool operator==(const OutputError&, const OutputError&) = default;
};

// A single name: not empty, ".", "..", and without "/", "\" or NUL; else BadName.
[[nodiscard]] std::expected<std::string_view, OutputError> plain_name(std::string_view name);

// The names (checked in order; the first bad one ends it) that exist in `folder`, links
// included, in the order given. A missing folder holds none.
[[nodiscard]] std::expected<std::vector<std::string>, OutputError> existing_names(const path_guard::GuardedPath& folder,
                                                                                  std::span<const std::string> names);

// The first of base, base-2, ... base-999 inside `folder` that is missing or a folder holding
// none of `names`; created (with missing parents) and returned as the folder's text joined
// with the name. A long base is shortened on a character boundary so that base-999 fits a
// folder entry.
[[nodiscard]] std::expected<std::string, OutputError> prepare_subfolder(const path_guard::GuardedPath& folder,
                                                                        std::string_view base,
                                                                        std::span<const std::string> names);

}  // namespace folio_harbor::project_engine::output_conflicts
