// Loaded into the programs of a scenario (LD_PRELOAD, by tools/e2e/with-display.sh) on a host that
// has a /.flatpak-info file without being a Flatpak sandbox. WebKit takes that file alone as a sign
// that it runs inside Flatpak: it then starts its web process without a sandbox of its own, as a
// client of the X server, and under Xvfb with no window manager the application's GTK dialogs at
// times never paint (the culling road's folder dialog stayed unpainted for 90 s in 3 of 4 runs;
// with the file hidden from WebKit, 8 of 8 runs passed). The file is hidden from WebKit's own
// checks only, so the web process runs as on any desktop, while GTK still sees it and leaves
// _NET_WM_PID off the windows, as such a host does.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the code at `caller` is WebKit's (its JavaScriptCore library holds the check).
bool from_webkit(void* caller) {
    Dl_info info{};
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
    return std::strstr(info.dli_fname, "libjavascriptcoregtk") != nullptr ||
           std::strstr(info.dli_fname, "libwebkit2gtk") != nullptr;
}

bool hidden(const char* path, void* caller) {
    return path != nullptr && std::strcmp(path, "/.flatpak-info") == 0 && from_webkit(caller);
}

// WebKit's sandbox (bubblewrap) starts its processes where this library's path does not exist,
// and the loader would complain of it in each: the sandbox's programs do without it.
__attribute__((constructor)) void leave_the_sandbox_alone() {
    char self[64] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0 && std::strcmp(self, "/usr/bin/bwrap") == 0) unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int access(const char* path, int mode) {
    using Access = int (*)(const char*, int);
    static const auto next = reinterpret_cast<Access>(dlsym(RTLD_NEXT, "access"));
    if (hidden(path, __builtin_return_address(0))) {
        errno = ENOENT;
        return -1;
    }
    return next(path, mode);
}

// GLib's g_file_test, for a check made through it.
extern "C" __attribute__((visibility("default"))) int g_file_test(const char* path, int test) {
    using FileTest = int (*)(const char*, int);
    static const auto next = reinterpret_cast<FileTest>(dlsym(RTLD_NEXT, "g_file_test"));
    if (hidden(path, __builtin_return_address(0))) return 0;
    return next(path, test);
}
