#pragma once

// The fonts installed on the computer: the folders to scan, one scan per process into a
// sorted list of families (a regular and at most one bold face each), families loaded into
// their own font systems on first use, and face bytes for the web view.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/font_system.hpp"
#include "text_engine/fonts.hpp"

namespace folio_harbor::text_engine {

// Files larger than this are read for the web view's preview only when they are collections.
inline constexpr std::size_t kPreviewMaxBytes = 6'291'456;
// Font files beyond this size are not read at all.
inline constexpr std::size_t kMaxFontFileBytes = 256u << 20;

struct SystemFaceRef {
    std::filesystem::path path;
    std::optional<std::uint16_t> fs_type;
    std::uint32_t face_index = 0;
};

struct SystemFamily {
    std::string name;
    SystemFaceRef regular;
    std::optional<SystemFaceRef> bold;
};

struct LoadedFamily {
    std::shared_ptr<const std::string> regular;
    std::shared_ptr<const std::string> bold;  // null without a bold face
    std::shared_ptr<FontSystem> font_system;
    bool embedding_permitted = false;
};

// FOLIOHARBOR_FONT_DIRS split at every ":" (empty pieces kept) when set, else the folders
// fontconfig reports.
[[nodiscard]] std::vector<std::filesystem::path> font_dirs();

// The families of the font files under the folders (recursively), sorted by lower-cased name.
[[nodiscard]] std::vector<SystemFamily> scan(const std::vector<std::filesystem::path>& folders);

// The process's one scan of font_dirs(); concurrent first callers wait for it.
[[nodiscard]] const std::vector<SystemFamily>& families();

// One FontInfo per family of families(), in order.
[[nodiscard]] std::vector<FontInfo> system_font_info_list();

// The family of a "system:" id loaded into memory with its own font system, or nothing; both
// answers are kept for the rest of the process.
[[nodiscard]] const LoadedFamily* loaded(std::string_view id);

// Whether a family id resolves without waiting: a carried family, or a "system:" one whose
// answer from loaded() is kept already (a first use waits for the scan and reads files).
// Never blocks: while another caller is loading a family, this says no.
[[nodiscard]] bool at_hand(std::string_view id);

// The standalone bytes of a face, or nothing.
[[nodiscard]] std::optional<std::string> read_face(const SystemFaceRef& face);

// Face bytes for the web view: the loaded family's bytes, or with `preview` the face read
// straight from its file within the 6 MiB limits.
[[nodiscard]] std::optional<std::string> face_bytes_for_webview(std::string_view id, bool bold, bool preview);

}  // namespace folio_harbor::text_engine
