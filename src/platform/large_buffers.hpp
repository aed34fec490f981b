#pragma once

namespace folio_harbor::platform {

// Pictures pass through buffers of one to some hundred megabytes on several threads at once
// (decoded photos, detectors' pyramids, layers, bands, compressed images). With the
// allocator's sliding threshold, every such buffer freed lifts the size below which buffers
// are carved from the threads' heaps, and those heaps, fragmented picture after picture, keep
// growing with the work's length. A fixed threshold keeps each buffer of a megabyte or more in
// its own mapping, given back to the system when it is freed. Set once per process; later
// calls do nothing.
void keep_large_buffers_mapped();

}  // namespace folio_harbor::platform
