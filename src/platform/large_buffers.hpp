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

// While one lives, the threads' heaps keep up to `bytes` freed at their top instead of giving
// every freed stretch over the allocator's 128 kB default back at once: work that frees and
// takes again the same small buffers many times a picture (a detector's pyramid levels and
// features) then reuses their pages instead of faulting them in afresh. Nested holds share
// the largest setting; when the last one ends the default is back and the freed pages are
// given back to the system. The caller gives pages back between its pictures itself where
// its memory must stay that of the pictures in flight.
class HeapTopKept {
public:
    explicit HeapTopKept(std::size_t bytes);
    ~HeapTopKept();
    HeapTopKept(const HeapTopKept&) = delete;
    HeapTopKept& operator=(const HeapTopKept&) = delete;
};

}  // namespace folio_harbor::platform
