#pragma once

// Where the windows go on their screen, decided without GTK: a window's first size cut to the
// screen's work area (no window manager may be there to do it), and the place that centres a
// window in an area.

#include <algorithm>

namespace folio_harbor::shell::gtk {

struct PlaceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PlaceSize {
    int width = 0;
    int height = 0;
};

// The wanted size, each side at most the work area's (an empty area changes nothing).
inline PlaceSize fit_to_work_area(PlaceSize wanted, PlaceRect work) {
    PlaceSize out = wanted;
    if (work.width > 0) out.width = std::min(out.width, work.width);
    if (work.height > 0) out.height = std::min(out.height, work.height);
    return out;
}

// The top-left corner that centres a window of `size` in `area`; a window larger than the
// area keeps its top-left corner on the area.
inline PlaceRect centred_in(PlaceRect area, PlaceSize size) {
    return PlaceRect{area.x + std::max(0, (area.width - size.width) / 2),
                     area.y + std::max(0, (area.height - size.height) / 2), size.width, size.height};
}

}  // namespace folio_harbor::shell::gtk
