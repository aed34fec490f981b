#include "platform/large_buffers.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace folio_harbor::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Buffers from this size on are offered huge pages: pictures and detector pyramids, never
// the small objects around them.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

// The allocator's own trim threshold, which a fixed mapping threshold leaves in place.
constexpr std::size_t kDefaultHeapTop = std::size_t{128} << 10;

struct HeldTop {
    std::mutex lock;
    std::size_t holders = 0;
    std::size_t largest = 0;
};

HeldTop& held_top() {
    static HeldTop held;
    return held;
}

std::atomic<bool>& huge_pages_wanted() {
    static std::atomic<bool> wanted{false};
    return wanted;
}

}  // namespace

// A buffer of kHugeFrom or more is its own fresh mapping (the fixed mapping threshold), none
// of its pages touched yet: the 2 MB pages inside it are marked for huge pages before the first
// write, so filling it faults a few hundred times less. The contents are the same either way.
void offer_huge_pages(void* p, std::size_t size) {
    if (p == nullptr || size < kHugeFrom || !huge_pages_wanted().load(std::memory_order_relaxed)) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHugePage - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void keep_large_buffers_mapped() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        huge_pages_wanted().store(true, std::memory_order_relaxed);
    });
}

HeapTopKept::HeapTopKept(std::size_t bytes) {
    HeldTop& held = held_top();
    const std::lock_guard guard(held.lock);
    ++held.holders;
    if (bytes > held.largest) {
        held.largest = bytes;
        (void)mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(bytes, std::size_t{1} << 30)));
    }
}

HeapTopKept::~HeapTopKept() {
    HeldTop& held = held_top();
    const std::lock_guard guard(held.lock);
    if (--held.holders > 0) return;
    held.largest = 0;
    (void)mallopt(M_TRIM_THRESHOLD, int(kDefaultHeapTop));
    (void)::malloc_trim(0);
}

}  // namespace folio_harbor::platform

// The program's allocation, as the standard library's own (malloc, and free in its delete),
// with huge pages offered for large buffers once keep_large_buffers_mapped has been called.
// Left to the sanitizer's own where one is built in.
// GCC names a sanitizer by a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_SANITIZER_ALLOCATOR 1
#endif
#endif
#if !defined(CORVANE_SANITIZER_ALLOCATOR)
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) {
            folio_harbor::platform::offer_huge_pages(p, size);
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
#endif
