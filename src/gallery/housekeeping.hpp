#pragma once

// Keeping the local list and the upload scratch space tidy: a gallery that has ended leaves
// the list with its PIN and scratch folder; scratch folders no upload needs go; galleries left
// half-made are deleted on the service. Removal never follows a link out of the scratch root.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "gallery/store.hpp"

namespace folio_harbor::gallery::housekeeping {

[[nodiscard]] std::expected<void, GalleryError> remove(const Store& store, const std::filesystem::path& scratch_root,
                                                       const std::string& id, std::int64_t now);

// Removes the scratch folders that no record needs (never "new", never while `upload_running`
// says a creation or an upload runs); true when some gallery is incomplete and unfinished.
[[nodiscard]] bool clean_scratch(const Store& store, const std::filesystem::path& scratch_root,
                                 const std::atomic<bool>& upload_running);

// Removes a folder with its contents without following links: a link is removed itself.
void remove_tree(const std::filesystem::path& path);

}  // namespace folio_harbor::gallery::housekeeping
