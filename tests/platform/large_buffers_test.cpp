#include "platform/large_buffers.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <optional>
#include <vector>

// A sanitizer brings its own allocator, which this heap's settings do not reach. GCC names
// one by a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_TEST_OWN_ALLOCATOR 1
#endif
#endif

namespace folio_harbor::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Free memory at the top of this thread's heap, which a trim would give back.
std::size_t heap_top() { return mallinfo2().keepcost; }

// 16 MB taken in 4 kB blocks (each far under any mapping threshold) and freed from the last,
// so that they gather at the heap's top.
void take_and_free() {
    std::vector<void*> blocks(4096);
    for (void*& b : blocks) {
        b = std::malloc(4096);
        ASSERT_NE(b, nullptr);
        static_cast<char*>(b)[0] = 1;
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

TEST(HeapTopKept, KeepsFreedPagesWhileHeldAndGivesThemBackAfter) {
#ifdef CORVANE_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    keep_large_buffers_mapped();
    {
        const HeapTopKept outer(64 * kMiB);
        std::optional<HeapTopKept> inner(std::in_place, 8 * kMiB);
        take_and_free();
        EXPECT_GE(heap_top(), 12 * kMiB);
        inner.reset();
        take_and_free();
        EXPECT_GE(heap_top(), 12 * kMiB) << "an inner hold's end leaves the outer one's setting";
    }
    EXPECT_LT(heap_top(), 2 * kMiB) << "the last hold's end gives the kept pages back";
    take_and_free();
    EXPECT_LT(heap_top(), 2 * kMiB) << "and the freed top goes back at once again";
}

}  // namespace
}  // namespace folio_harbor::platform
