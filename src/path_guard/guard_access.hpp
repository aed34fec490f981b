#pragma once

// The guard's own way to make a GuardedPath; only the guard's files include it.

#include <string>
#include <utility>
#include <vector>

#include "path_guard/guarded_path.hpp"

namespace folio_harbor::path_guard {

struct GuardAccess {
    [[nodiscard]] static GuardedPath make(std::string text, std::string resolved, platform::fs::UniqueFd dir,
                                          std::vector<std::string> missing, std::string name,
                                          platform::fs::UniqueFd file) {
        return GuardedPath(std::move(text), std::move(resolved), std::move(dir), std::move(missing), std::move(name),
                           std::move(file));
    }
};

}  // namespace folio_harbor::path_guard
