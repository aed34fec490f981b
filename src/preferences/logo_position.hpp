#pragma once

// Where a logo watermark sits. Written as "center", "bottom_right", "bottom_left" or "tile";
// the reader accepts exactly these four strings.

#include "json/record.hpp"

namespace folio_harbor::preferences {

enum class LogoPosition { Center, BottomRight, BottomLeft, Tile };

const json::EnumNames<LogoPosition>& json_enum(json::Tag<LogoPosition>);

}  // namespace folio_harbor::preferences
