#include "shell/gtk/external_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>

#include <string>
#include <thread>

#include "shell/gtk/navigation_policy.hpp"

extern char** environ;

namespace folio_harbor::shell::gtk {

bool open_externally(std::string_view uri) {
    if (classify_navigation(uri, Initiator::UserGesture) != NavigationVerdict::OpenExternally) return false;
    for (const char c : uri) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    std::string program = "xdg-open";
    std::string argument(uri);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace folio_harbor::shell::gtk
