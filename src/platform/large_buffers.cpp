#include "platform/large_buffers.hpp"

#include <malloc.h>

#include <mutex>

namespace folio_harbor::platform {

void keep_large_buffers_mapped() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

}  // namespace folio_harbor::platform
