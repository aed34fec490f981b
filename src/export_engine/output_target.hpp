#pragma once

// The file an export writes: its path (for messages and the reply) and, when the path guard
// already holds its folder, that folder's descriptor and the plain name inside it, so that the
// file lands in the folder that was checked even if a component of the path is swapped for a
// link afterwards.

#include <expected>
#include <filesystem>
#include <string>

#include "export_engine/export_error.hpp"
#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::export_engine {

struct OutputTarget {
    OutputTarget() = default;
    // A file written by its path.
    OutputTarget(std::filesystem::path file) : path(std::move(file)) {}  // NOLINT(google-explicit-constructor)
    // A file named `entry` inside the held folder `folder`; `file` is its path for messages.
    OutputTarget(std::filesystem::path file, int folder, std::string entry)
        : path(std::move(file)), dir_fd(folder), name(std::move(entry)) {}

    std::filesystem::path path;
    int dir_fd = -1;  // -1: write by path
    std::string name;
};

// The atomic writer of the target, with the options' mode less the umask (0666 for files handed on):
// through the held folder when there is one, else by path, where a missing folder is io_error
// "output directory does not exist: <folder>".
[[nodiscard]] std::expected<platform::fs::AtomicFileWriter, ExportError> create_output_file(
    const OutputTarget& target, const platform::fs::AtomicWriteOptions& options);

}  // namespace folio_harbor::export_engine
