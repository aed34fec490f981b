#pragma once

// The interface's files as carried in the program: each body Brotli-compressed, keyed by its
// path ("/index.html", "/assets/…"), with its content type and the content-security digests
// computed when the table was generated.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::config {

struct InterfaceFile {
    std::string_view path;                           // "/"-rooted key, e.g. "/assets/index-Cqstmi7w.js"
    std::string_view mime;                           // content type derived from the file name
    std::string_view stored;                         // Brotli-compressed body
    std::size_t served_size = 0;                     // size of the decompressed body
    std::span<const std::string_view> page_digests;  // "'sha256-…'" of a page's inline scripts
};

struct InterfaceTableData {
    std::span<const InterfaceFile> files;
    std::span<const std::string_view> script_digests;  // "'sha256-…'" of every script file
};

// Read-only view over a generated table; safe to share between threads.
class InterfaceTable {
public:
    explicit InterfaceTable(const InterfaceTableData& data);

    // The entry stored under an exact key, or nullptr.
    const InterfaceFile* find(std::string_view path) const;

    // The decompressed body under an exact key; nothing when the key is unknown or the stored
    // body does not decompress to its recorded size.
    std::optional<std::string> body(std::string_view path) const;

    // The digests a page's policy admits: the script-file digests first, then the page's own.
    std::vector<std::string_view> digests_for(std::string_view path) const;

    std::span<const InterfaceFile> files() const { return data_.files; }

private:
    InterfaceTableData data_;
    std::vector<const InterfaceFile*> sorted_;
};

// Decompresses one Brotli body that must come out at exactly `expected_size` bytes.
std::optional<std::string> decompress_brotli(std::string_view stored, std::size_t expected_size);

// The table generated from the interface's built files (ui/dist) at build time.
const InterfaceTableData& embedded_interface_data();

}  // namespace folio_harbor::config
