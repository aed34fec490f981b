#include "export_engine/output_target.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace folio_harbor::export_engine {

std::expected<platform::fs::AtomicFileWriter, ExportError> create_output_file(
    const OutputTarget& target, const platform::fs::AtomicWriteOptions& options) {
    if (target.dir_fd >= 0) {
        auto made = platform::fs::AtomicFileWriter::create_at(target.dir_fd, target.name, options);
        if (!made) return std::unexpected(ExportError::io(made.error()));
        return std::move(*made);
    }
    std::filesystem::path folder = target.path.parent_path();
    if (folder.empty()) folder = ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::unexpected(ExportError::io_text(
            fmt::format("output directory does not exist: {}", text::utf8_lossy(folder.string()))));
    }
    auto made = platform::fs::AtomicFileWriter::create(target.path, options);
    if (!made) return std::unexpected(ExportError::io(made.error()));
    return std::move(*made);
}

}  // namespace folio_harbor::export_engine
