#pragma once

// The separate RAW folder of a session, stored as "<key>.raw.json" ({"folder": text or
// null}, the path as given) and described to the studio by its name and RAW count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace folio_harbor::culling_session::raw_source {

struct RawFolderFile {
    std::optional<std::string> folder;
};
const json::Fields<RawFolderFile>& json_record(json::Tag<RawFolderFile>);

struct CullRawFolder {
    std::string name;
    std::uint64_t raws = 0;
};
const json::Fields<CullRawFolder>& json_record(json::Tag<CullRawFolder>);

[[nodiscard]] std::optional<std::string> stored(std::string_view shoot_folder);
[[nodiscard]] std::optional<CullRawFolder> describe(std::string_view raw_folder);

}  // namespace folio_harbor::culling_session::raw_source
