#pragma once

// Installing a verified package: a tar (compressed or not) unpacked into a new versioned
// folder beside the running copy, then the "current" link swapped to it in one rename.
// Layout of an updatable copy: <root>/versions/<version>/… and <root>/current → versions/<version>.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/update_error.hpp"

namespace folio_harbor::updater {

// The root of the updatable copy the program runs from, given its own canonical path: the
// folder holding "versions" and the "current" link. An install_failed error when
// the copy belongs to the system's package manager (under /usr, or listed by dpkg) or does not
// run from such a folder.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> install_root_for(
    const std::filesystem::path& program, const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

// The program of the version "current" now points at: `program`'s path inside its own version
// folder, under <root>/current. None when `program` does not run from <root>/versions/<v>/ or
// the new version holds no executable file there.
[[nodiscard]] std::optional<std::filesystem::path> current_program(const std::filesystem::path& program,
                                                                   const std::filesystem::path& root);

// Unpacks the package into <root>/versions/<version> (through a hidden staging folder that is
// removed on any failure) and points <root>/current at it. Entries must stay inside the new
// folder: absolute names, "..", hard links, device files and links leading out are refused,
// and nothing is unpacked. An install_failed error on failure.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> install_package(const std::filesystem::path& package,
                                                                                std::string_view version,
                                                                                const std::filesystem::path& root);

}  // namespace folio_harbor::updater
