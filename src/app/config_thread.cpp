/*
 * Runs a callable on a pthread with a chosen stack size, blocking the caller until it ends.
 */
#include "app/config_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace folio_harbor::app {
namespace {

void* trampoline(void* argument) {
    const auto* work = static_cast<const std::function<void()>*>(argument);
    (*work)();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_large_stack(const std::function<void()>& work, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) {
        return std::unexpected(std::string(std::strerror(rc)));
    }
    int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (rc == 0) {
        rc = pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work));
    }
    // Reached whether or not the thread started; a running thread no longer needs the attributes.
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        return std::unexpected(std::string(std::strerror(rc)));
    }
    // The thread uses the caller's `work` by address, so returning before it ends would leave that
    // pointer dangling.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace folio_harbor::app
