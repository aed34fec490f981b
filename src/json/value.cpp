/*
 * Implements lookup, editing, ordering and comparison for in-memory JSON values. An object is one
 * vector of members searched from the front, so insertion order is kept and a lookup costs time in
 * proportion to its size. Appending without a check can leave repeated keys, which the dedup pass
 * folds together afterwards. The accessors on a value test which kind it holds and answer with an
 * empty optional, nullptr or a shared null instead of throwing. Pointers and references to members
 * last only until the vector grows or shifts.
 */
#include "json/value.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "json/codec.hpp"
#include "text/quote.hpp"

namespace folio_harbor::json {

// Only the union field selected by the kind may be read, so the kinds are compared first. Integers
// of different kinds cannot be equal, because from_i64 stores 5 as unsigned and leaves the signed
// kind to negatives.
bool operator==(const Number& a, const Number& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Number::Kind::unsigned_integer: return a.u_ == b.u_;
        case Number::Kind::signed_integer: return a.i_ == b.i_;
        case Number::Kind::floating: return a.f_ == b.f_;
    }
    return false;
}

// Going through insert_or_assign keeps keys unique: {a:1, b:2, a:3} becomes {a:3, b:2}.
Object::Object(std::initializer_list<Member> members) {
    for (const auto& m : members) insert_or_assign(m.key, m.value);
}

const Value* Object::find(std::string_view key) const {
    for (const auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    for (auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value& Object::insert_or_assign(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    // May reallocate the vector, which invalidates pointers obtained earlier from find.
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
}

bool Object::erase(std::string_view key) {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.key == key; });
    if (it == members_.end()) return false;
    // Shifts the later members down instead of swapping in the last one, so the order survives.
    members_.erase(it);
    return true;
}

// Returns pointers into this object and leaves its own order alone; changing the object's members
// can leave them dangling.
std::vector<const Member*> Object::sorted_members() const {
    std::vector<const Member*> out;
    out.reserve(members_.size());
    for (const auto& m : members_) out.push_back(&m);
    // std::string compares by char_traits<char>, which compares as unsigned char: byte order.
    std::stable_sort(out.begin(), out.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    return out;
}

void Object::append_unchecked(std::string key, Value value) {
    members_.push_back(Member{std::move(key), std::move(value)});
}

// Works in two passes: first it moves repeated values onto the first member with that key and
// marks the repeats, then it closes the gaps. With a:1, b:2, a:3 the third member is dropped and
// a:3, b:2 remain.
void Object::dedup_keep_last() {
    const std::size_t n = members_.size();
    if (n < 2) return;
    std::vector<bool> dropped(n, false);
    bool any = false;
    // Up to 40 members are compared pairwise, at most 780 comparisons, without allocating a hash
    // map.
    if (n <= 40) {
        for (std::size_t j = 1; j < n; ++j)
            for (std::size_t i = 0; i < j; ++i)
                if (!dropped[i] && members_[i].key == members_[j].key) {
                    members_[i].value = std::move(members_[j].value);
                    dropped[j] = any = true;
                    break;
                }
    } else {
        // The map's keys are views into members_, so this pass moves values only; moving a key or
        // resizing the vector here would leave them dangling.
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(n);
        for (std::size_t j = 0; j < n; ++j) {
            auto [it, inserted] = first.emplace(members_[j].key, j);
            if (!inserted) {
                members_[it->second].value = std::move(members_[j].value);
                dropped[j] = any = true;
            }
        }
    }
    if (!any) return;
    std::size_t out = 0;
    for (std::size_t j = 0; j < n; ++j)
        if (!dropped[j]) {
            // Skips members already in place, which avoids moving a member onto itself.
            if (out != j) members_[out] = std::move(members_[j]);
            ++out;
        }
    members_.resize(out);
}

// Compares members position by position, so two objects with the same members in a different order
// are unequal.
bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

Value::Value(double v) {
    if (auto n = Number::from_f64(v)) data_ = *n;
}

std::optional<bool> Value::as_bool() const {
    if (const bool* b = std::get_if<bool>(&data_)) return *b;
    return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
    if (const Number* n = as_number()) return n->as_u64();
    return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
    if (const Number* n = as_number()) return n->as_i64();
    return std::nullopt;
}

std::optional<double> Value::as_f64() const {
    if (const Number* n = as_number()) return n->as_f64();
    return std::nullopt;
}

std::optional<std::string_view> Value::as_str() const {
    if (const std::string* s = as_string()) return std::string_view(*s);
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    if (const Object* o = as_object()) return o->find(key);
    return nullptr;
}

Value* Value::find(std::string_view key) {
    if (Object* o = as_object()) return o->find(key);
    return nullptr;
}

namespace {
// One immutable null shared by the failed lookups of operator[], which returns a reference and so
// needs an object that outlives the call. It also lets lookups be chained: v["a"]["b"] gives null
// when "a" is missing.
const Value& null_value() {
    static const Value v;
    return v;
}

}  // namespace

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : null_value();
}

const Value& Value::operator[](std::size_t index) const {
    if (const Array* a = as_array(); a && index < a->size()) return (*a)[index];
    return null_value();
}

std::string describe_unexpected(const Value& value) {
    // The dereferences below rely on kind() having already established which alternative is held.
    switch (value.kind()) {
        case ValueKind::null: return "null";
        case ValueKind::boolean: return *value.as_bool() ? "boolean `true`" : "boolean `false`";
        case ValueKind::number: return describe_number(*value.as_number());
        case ValueKind::string: return "string " + text::quoted_for_message(*value.as_string());
        case ValueKind::array: return "sequence";
        case ValueKind::object: return "map";
    }
    return "value";
}

}  // namespace folio_harbor::json
