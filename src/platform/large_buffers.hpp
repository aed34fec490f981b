#pragma once

#include <cstddef>

namespace folio_harbor::platform {

// Pictures pass through buffers of one to some hundred megabytes on several threads at once
// (decoded photos, detectors' pyramids, layers, bands, compressed images). With the
// allocator's sliding threshold, every such buffer freed lifts the size below which buffers
// are carved from the threads' heaps, and those heaps, fragmented picture after picture, keep
// growing with the work's length. A fixed threshold keeps each buffer of a megabyte or more in
// its own mapping, given back to the system when it is freed. From then on, buffers of 4 MB
// or more allocated with new are also offered transparent huge pages before their first
// write (fewer page faults while a picture is filled; the same contents). Set once per
// process; later calls do nothing.
void keep_large_buffers_mapped();

// Marks the 2 MB pages inside a fresh buffer of 4 MB or more for huge pages, once
// keep_large_buffers_mapped has been called; does nothing otherwise.
void offer_huge_pages(void* p, std::size_t size);

}  // namespace folio_harbor::platform
