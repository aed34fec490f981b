/*
 * Opens the atomic writer for an export's file, after clearing temporaries left for the same name.
 * A target with a held folder goes through its descriptor and its path is not looked up; otherwise
 * the folder is taken from the path and checked first.
 */
#include "export_engine/output_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fs/temporary_file.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine {

std::expected<platform::fs::AtomicFileWriter, ExportError> create_output_file(
    const OutputTarget& target, const platform::fs::AtomicWriteOptions& options) {
    // A killed export's temporary of this target goes before the next one writes it.
    if (target.dir_fd >= 0) {
        (void)platform::fs::remove_stale_temporaries_at(target.dir_fd, target.name);
        auto made = platform::fs::AtomicFileWriter::create_at(target.dir_fd, target.name, options);
        if (!made) return std::unexpected(ExportError::io(made.error()));
        return std::move(*made);
    }
    std::filesystem::path folder = target.path.parent_path();
    // A bare file name has no parent part, so "a.pdf" means the current folder.
    if (folder.empty()) folder = ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::unexpected(ExportError::io_text(
            fmt::format("output directory does not exist: {}", text::utf8_lossy(folder.string()))));
    }
    // Clearing is best effort: if the folder cannot be opened, create still runs and reports its
    // own error.
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        (void)platform::fs::remove_stale_temporaries_at(folder_fd, target.path.filename().native());
        ::close(folder_fd);
    }
    auto made = platform::fs::AtomicFileWriter::create(target.path, options);
    if (!made) return std::unexpected(ExportError::io(made.error()));
    return std::move(*made);
}

}  // namespace folio_harbor::export_engine
