#pragma once

// The summary of one snapshot (a named copy of the whole album kept in the project file).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::storage {

struct SnapshotMeta {
    std::string id;
    std::string label;
    std::string created_at_iso;
    // Spreads of the stored album; none when the stored document has no spread list.
    std::optional<std::uint32_t> spread_count;

    friend bool operator==(const SnapshotMeta&, const SnapshotMeta&) = default;
};

// Keys id, label, createdAtIso, spreadCount, always all four (spreadCount null when none).
const json::Fields<SnapshotMeta>& json_record(json::Tag<SnapshotMeta>);

}  // namespace folio_harbor::storage
