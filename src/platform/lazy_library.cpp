// Opens a library the first time one of its functions is called. The jump stubs written by
// tools/lazy-stubs.py (cmake/lazy_library.cmake) call this once per function: it opens the
// library, looks the function up, stores the address in the stub's table and returns it. A
// process that never calls into the library never maps it, nor the libraries it needs.

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

// The layout the generated stubs emit, one per library.
struct LazyLibrary {
    const char* soname;
    const char* const* names;
    void** table;
    std::size_t count;
    void* handle;
};

[[noreturn]] void fail(const char* what, const char* name, const char* reason) {
    // The stub cannot hand an error to its caller, whose signature it does not know: name the
    // library and the reason, and stop, as a missing library at start-up would.
    std::fprintf(stderr, "corvane: %s %s: %s\n", what, name, reason != nullptr ? reason : "unknown reason");
    std::abort();
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* corvane_lazy_resolve(LazyLibrary* library, std::size_t index) {
    std::atomic_ref<void*> handle(library->handle);
    void* opened = handle.load(std::memory_order_acquire);
    if (opened == nullptr) {
        // dlopen is thread-safe and returns the same handle to every caller.
        opened = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr) fail("the library could not be opened:", library->soname, dlerror());
        handle.store(opened, std::memory_order_release);
    }
    if (index >= library->count) fail("a stub of", library->soname, "has an index out of range");
    void* function = dlsym(opened, library->names[index]);
    if (function == nullptr) fail("the library has no function", library->names[index], library->soname);
    std::atomic_ref<void*>(library->table[index]).store(function, std::memory_order_release);
    return function;
}
