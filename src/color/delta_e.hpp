#pragma once

// CIEDE2000 colour difference (kL = kC = kH = 1) between two CIE L*a*b* colours.

namespace folio_harbor::color::delta_e {

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

[[nodiscard]] double delta_e_2000(const Lab& first, const Lab& second);

}  // namespace folio_harbor::color::delta_e
