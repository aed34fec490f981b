#pragma once

// A stored (uncompressed) zip archive packed in memory, readable by any standard zip reader.
// A pure function of its input: every entry is dated 1 January 1980 00:00, so the same files
// always give the same bytes. Sizes and offsets are 32-bit and counts 16-bit (no ZIP64): it
// serves small bundles only.

#include <string>
#include <vector>

namespace folio_harbor::diagnostics::zip {

struct ZipFile {
    std::string name;   // UTF-8, the entry's path inside the archive
    std::string bytes;  // the entry's data
};

// Local headers with their data in input order, then the central directory, then the end
// record. Never fails.
[[nodiscard]] std::string zip_stored(const std::vector<ZipFile>& files);

}  // namespace folio_harbor::diagnostics::zip
