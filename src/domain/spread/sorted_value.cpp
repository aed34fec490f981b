/*
 * Rebuilds a JSON value recursively with sorted object keys; array order stays as it was, because
 * there position carries meaning.
 */
#include "domain/spread/sorted_value.hpp"

namespace folio_harbor::domain::album {

json::Value with_sorted_keys(const json::Value& value) {
    if (const json::Object* object = value.as_object()) {
        json::Object sorted;
        sorted.reserve(object->size());
        for (const json::Member* member : object->sorted_members()) {
            // The members come from an existing object, already in key order, so the append can do
            // without a check.
            sorted.append_unchecked(member->key, with_sorted_keys(member->value));
        }
        return json::Value(std::move(sorted));
    }
    if (const json::Array* array = value.as_array()) {
        json::Array items;
        items.reserve(array->size());
        for (const json::Value& item : *array) items.push_back(with_sorted_keys(item));
        return json::Value(std::move(items));
    }
    return value;
}

}  // namespace folio_harbor::domain::album
