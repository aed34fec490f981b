// Opens a library the first time one of its functions is called. The jump stubs written by
// tools/lazy-stubs.py (cmake/lazy_library.cmake) call this once per function: it opens the
// library, looks the function up, stores the address in the stub's table and returns it. A
// process that never calls into the library never maps it, nor the libraries it needs.
// A library that cannot be opened fails only the call that needed it: the error is thrown to
// the caller (the stubs carry unwind information), which the command dispatcher turns into
// the command's reply, and the next call tries again.

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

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
    // A stub with a bad index is a fault of the generated table itself: stop.
    std::fprintf(stderr, "corvane: %s %s: %s\n", what, name, reason != nullptr ? reason : "unknown reason");
    std::abort();
}

[[noreturn]] void unavailable(const std::string& message) {
    // The stub cannot return an error value, as it does not know its caller's signature.
    throw std::runtime_error(message);
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* corvane_lazy_resolve(LazyLibrary* library, std::size_t index) {
    std::atomic_ref<void*> handle(library->handle);
    void* opened = handle.load(std::memory_order_acquire);
    if (opened == nullptr) {
        // dlopen is thread-safe and returns the same handle to every caller.
        opened = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr) {
            const char* reason = dlerror();
            unavailable(std::string("the library ") + library->soname +
                        " could not be opened: " + (reason != nullptr ? reason : "unknown reason"));
        }
        handle.store(opened, std::memory_order_release);
    }
    if (index >= library->count) fail("a stub of", library->soname, "has an index out of range");
    void* function = dlsym(opened, library->names[index]);
    if (function == nullptr)
        unavailable(std::string("the library ") + library->soname + " has no function " + library->names[index]);
    std::atomic_ref<void*>(library->table[index]).store(function, std::memory_order_release);
    return function;
}
