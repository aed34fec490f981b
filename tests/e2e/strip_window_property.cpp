// Takes properties off every window of the X server as soon as a client sets them, as some hosts
// never set them at all (GTK leaves _NET_WM_PID out when it believes it runs in a sandbox):
//
//   corvane-strip-window-property PROPERTY...
//
// Prints "ready" once it watches every window, then one line "WINDOW PROPERTY" for each property
// it took away; runs until the X server goes or it is ended.

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A window may go between its creation and the removal; such a window needs nothing.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

bool has_property(Display* display, Window window, Atom property) {
    int count = 0;
    Atom* present = XListProperties(display, window, &count);
    const bool found = present != nullptr && std::find(present, present + count, property) != present + count;
    if (present != nullptr) XFree(present);
    return found;
}

void strip(Display* display, Window window, const std::vector<Atom>& properties) {
    for (const Atom property : properties) {
        if (!has_property(display, window, property)) continue;
        XDeleteProperty(display, window, property);
        char* name = XGetAtomName(display, property);
        std::printf("0x%lx %s\n", window, name != nullptr ? name : "?");
        if (name != nullptr) XFree(name);
    }
    std::fflush(stdout);
}

// Watches the window's own properties from now on, then takes away what it already carries.
void watch(Display* display, Window window, const std::vector<Atom>& properties) {
    XSelectInput(display, window, PropertyChangeMask | SubstructureNotifyMask);
    strip(display, window, properties);
}

void watch_tree(Display* display, Window parent, const std::vector<Atom>& properties) {
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) {
        watch(display, children[i], properties);
        watch_tree(display, children[i], properties);
    }
    if (children != nullptr) XFree(children);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-strip-window-property PROPERTY...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "corvane-strip-window-property: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    std::vector<Atom> properties;
    for (int i = 1; i < argc; ++i) properties.push_back(XInternAtom(display, argv[i], False));
    const Window root = DefaultRootWindow(display);
    // New top-level windows are reported on the root; a window manager's frames report the
    // windows they take in (SubstructureNotify on each watched window).
    XSelectInput(display, root, SubstructureNotifyMask);
    watch_tree(display, root, properties);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        if (XNextEvent(display, &event) != 0) break;
        if (event.type == CreateNotify) {
            watch(display, event.xcreatewindow.window, properties);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue &&
                   std::find(properties.begin(), properties.end(), event.xproperty.atom) != properties.end()) {
            strip(display, event.xproperty.window, properties);
        }
    }
    XCloseDisplay(display);
    return 0;
}
