/*
 * Reads the RAW folder remembered for a shoot and sums up a RAW folder for display.
 */
#include "culling_session/raw_source.hpp"

#include "culling_engine/raw_folder.hpp"
#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::raw_source {

const json::Fields<RawFolderFile>& json_record(json::Tag<RawFolderFile>) {
    static const json::Fields<RawFolderFile> fields{
        "RawFolderFile",
        json::optional_field("folder", &RawFolderFile::folder),
    };
    return fields;
}

const json::Fields<CullRawFolder>& json_record(json::Tag<CullRawFolder>) {
    static const json::Fields<CullRawFolder> fields{
        "CullRawFolder",
        json::field("name", &CullRawFolder::name),
        json::field("raws", &CullRawFolder::raws),
    };
    return fields;
}

// The file is found through the key made from the shoot folder, so the same folder text must be
// used as when it was stored.
std::optional<std::string> stored(std::string_view shoot_folder) {
    return read_json<RawFolderFile>(session_file(session_key(shoot_folder), "raw.json")).folder;
}

// Scans the folder on each call, so the count is current; a folder that cannot be scanned gives
// none.
std::optional<CullRawFolder> describe(std::string_view raw_folder) {
    auto scanned = culling_engine::raw_folder::RawFolder::scan(std::filesystem::path(raw_folder));
    if (!scanned) return std::nullopt;
    return CullRawFolder{last_name(std::filesystem::path(raw_folder)), scanned->paths().size()};
}

}  // namespace folio_harbor::culling_session::raw_source
