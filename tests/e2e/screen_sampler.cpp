// Samples the X screen while the application starts: every few milliseconds, for each top-level
// window on screen, how much of it is light and how much is of a given ground colour. Prints
// one JSON line per sample; can also keep the screen as a PPM file at chosen moments.
//
//   corvane-screen-sampler DURATION_MS [--save MS:FILE]... [--save-window WxH:MS:FILE]... [--skip-top PX]
//
// --save keeps the whole screen at MS; --save-window keeps the first window of that size MS
// after it came on screen, cut to the window. Times are milliseconds since the sampler started. A window counts from
// the first sample in which it is mapped and viewable; "light" is the share of its pixels brighter than 200 (of 255,
// Rec. 601 luma), "black" the share of pure black ones (what the X server shows of a window that has not drawn yet),
// "mean" the average luma. --skip-top leaves each window's top PX rows out of the shares (a native
// menu bar, say, whose look is the desktop's).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Save {
    long at_ms;
    std::string file;
    bool done = false;
    // For --save-window: the window's size, and when it came on screen (-1: not yet).
    int width = 0;
    int height = 0;
    long seen_at = -1;
};

struct Rect {
    int x, y, width, height;
};

double luma(unsigned long pixel, const XImage* image) {
    const auto red = static_cast<double>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
    const auto green = static_cast<double>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
    const auto blue = static_cast<double>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    return 0.299 * red + 0.587 * green + 0.114 * blue;
}

void write_ppm(const XImage* image, Rect area, const std::string& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%d %d\n255\n", area.width, area.height);
    std::vector<unsigned char> row(static_cast<std::size_t>(area.width) * 3);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = XGetPixel(const_cast<XImage*>(image), area.x + x, area.y + y);
            row[x * 3] = static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            row[x * 3 + 1] =
                static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            row[x * 3 + 2] = static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}

std::string json_text(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        if (static_cast<unsigned char>(*c) >= 0x20) out += *c;
    }
    return out + "\"";
}

// A window may go between listing and reading it; such a window is simply left out.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-screen-sampler DURATION_MS [--save MS:FILE]...\n");
        return 2;
    }
    const long duration = std::strtol(argv[1], nullptr, 10);
    std::vector<Save> saves;
    int skip_top = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string spec = argv[i + 1];
        if (std::strcmp(argv[i], "--skip-top") == 0) {
            skip_top = static_cast<int>(std::strtol(spec.c_str(), nullptr, 10));
            continue;
        }
        Save save;
        if (std::strcmp(argv[i], "--save-window") == 0) {
            if (std::sscanf(spec.c_str(), "%dx%d:", &save.width, &save.height) != 2) continue;
            spec = spec.substr(spec.find(':') + 1);
        } else if (std::strcmp(argv[i], "--save") != 0) {
            continue;
        }
        const auto colon = spec.find(':');
        if (colon == std::string::npos) continue;
        save.at_ms = std::strtol(spec.substr(0, colon).c_str(), nullptr, 10);
        save.file = spec.substr(colon + 1);
        saves.push_back(save);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "corvane-screen-sampler: no display\n");
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    const Window root = DefaultRootWindow(display);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const long now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (now > duration) break;
        // (no server grab: it would hold the application back)
        XWindowAttributes root_attributes;
        XGetWindowAttributes(display, root, &root_attributes);
        XImage* screen = XGetImage(display, root, 0, 0, static_cast<unsigned>(root_attributes.width),
                                   static_cast<unsigned>(root_attributes.height), AllPlanes, ZPixmap);
        Window parent_return = 0, root_return = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display, root, &root_return, &parent_return, &children, &count);
        std::string line = "{\"t\":" + std::to_string(now) + ",\"windows\":[";
        bool first = true;
        for (unsigned i = 0; i < count && screen != nullptr; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            if (attributes.width < 100 || attributes.height < 100) continue;
            char* name = nullptr;
            XFetchName(display, children[i], &name);
            const int x0 = std::max(0, attributes.x), y0 = std::max(0, attributes.y + skip_top);
            const int x1 = std::min(screen->width, attributes.x + attributes.width);
            const int y1 = std::min(screen->height, attributes.y + attributes.height);
            long light = 0, black = 0, total = 0;
            double sum = 0;
            for (int y = y0; y < y1; y += 2) {
                for (int x = x0; x < x1; x += 2) {
                    const double l = luma(XGetPixel(screen, x, y), screen);
                    sum += l;
                    light += l > 200 ? 1 : 0;
                    black += l == 0 ? 1 : 0;
                    ++total;
                }
            }
            if (!first) line += ",";
            first = false;
            line += "{\"name\":" + json_text(name != nullptr ? name : "") + ",\"x\":" + std::to_string(attributes.x) +
                    ",\"y\":" + std::to_string(attributes.y) + ",\"w\":" + std::to_string(attributes.width) +
                    ",\"h\":" + std::to_string(attributes.height) + ",\"light\":" +
                    std::to_string(total > 0 ? static_cast<double>(light) / static_cast<double>(total) : 0.0) +
                    ",\"black\":" +
                    std::to_string(total > 0 ? static_cast<double>(black) / static_cast<double>(total) : 0.0) +
                    ",\"mean\":" + std::to_string(total > 0 ? sum / static_cast<double>(total) : 0.0) + "}";
            if (name != nullptr) XFree(name);
            // On screen: wholly inside it.
            if (attributes.x >= 0 && attributes.y >= 0 && x1 == attributes.x + attributes.width &&
                y1 == attributes.y + attributes.height) {
                for (Save& save : saves) {
                    if (save.width == attributes.width && save.height == attributes.height && save.seen_at < 0)
                        save.seen_at = now;
                    if (save.width == attributes.width && save.height == attributes.height && !save.done &&
                        save.seen_at >= 0 && now >= save.seen_at + save.at_ms) {
                        write_ppm(screen, Rect{attributes.x, attributes.y, attributes.width, attributes.height},
                                  save.file);
                        save.done = true;
                    }
                }
            }
        }
        if (children != nullptr) XFree(children);

        for (Save& save : saves) {
            if (save.width == 0 && !save.done && now >= save.at_ms && screen != nullptr) {
                write_ppm(screen, Rect{0, 0, screen->width, screen->height}, save.file);
                save.done = true;
            }
        }
        if (screen != nullptr) XDestroyImage(screen);
        std::printf("%s]}\n", line.c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display);
    return 0;
}
