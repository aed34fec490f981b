/*
 * Maps SnapshotMeta to its JSON keys through one static table, which json_record builds on its
 * first call and returns by reference on later ones.
 */
#include "storage/snapshot.hpp"

namespace folio_harbor::storage {

const json::Fields<SnapshotMeta>& json_record(json::Tag<SnapshotMeta>) {
    static const json::Fields<SnapshotMeta> fields{
        "SnapshotMeta",
        json::field("id", &SnapshotMeta::id),
        json::field("label", &SnapshotMeta::label),
        json::field("createdAtIso", &SnapshotMeta::created_at_iso),
        json::optional_field("spreadCount", &SnapshotMeta::spread_count),
    };
    return fields;
}

}  // namespace folio_harbor::storage
