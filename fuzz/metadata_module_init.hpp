#pragma once

// Exiv2 is in the metadata module beside the binary: without it every input would read as
// untagged and nothing would be fuzzed, so the fuzzers that read metadata stop at once when
// it does not load.

#include <cstdio>
#include <cstdlib>

#include "image_io/metadata_module.hpp"

namespace folio_harbor::fuzz {

// Loads the metadata module, or aborts with its error; 0 for LLVMFuzzerInitialize.
inline int require_metadata_module() {
    const auto table = image_io::metadata_table();
    if (!table) {
        std::fprintf(stderr, "%s\n", table.error().c_str());
        std::abort();
    }
    return 0;
}

}  // namespace folio_harbor::fuzz
