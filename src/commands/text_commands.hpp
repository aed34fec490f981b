#pragma once

// The font and text commands: the carried and installed font lists, installed faces for the
// web view, and shaping and measuring text with the native layout.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// list_available_fonts: no arguments; the 13 carried families (FontInfo), in catalog order.
void wrap_list_available_fonts(Invoke& invoke);
// list_system_fonts: no arguments; the installed families (FontInfo); may wait for the scan.
void wrap_list_system_fonts(Invoke& invoke);
// system_font_face_data: `fontFamilyId`, `bold`, `preview`; the face's bytes in padded Base64,
// or "font_unavailable: <id>".
void wrap_system_font_face_data(Invoke& invoke);
// shape_text_cmd: `content`, `style` (TextStyleMm), `boxWidthMm`, `boxHeightMm`, `language`
// (optional); the ShapedTextMm, or "<code>: <message>".
void wrap_shape_text_cmd(Invoke& invoke);
// measure_text_cmd: `content`, `style`, `language` (optional); {lineCount, totalHeightMm,
// maxLineWidthMm}, or "<code>: <message>".
void wrap_measure_text_cmd(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> text_command_rows();

}  // namespace folio_harbor::commands
