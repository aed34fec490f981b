/*
 * Translates the output colour settings between their C++ types and text. Small tables serve
 * to_string and the parse functions, while the json_enum and json_record functions describe the
 * types to the JSON layer. ProfileRef is read and written by hand, because its kind decides which
 * other member is required. The name tables, the json_enum lists and kProfileKinds repeat some of
 * the same spellings and have to be changed together.
 */
#include "color/output_settings.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace folio_harbor::color {
namespace {

// Compares the text exactly, so another letter case or a stray space gives nullopt.
template <typename E, std::size_t N>
std::optional<E> find(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [value, name] : table)
        if (name == text) return value;
    return std::nullopt;
}

// A value that is not in the table gives an empty view, so a new enumerator needs a row here as
// well.
template <typename E, std::size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

// These spellings also reach JSON: json_write gets the id text from this table through to_string.
// The json_enum list for BuiltInProfile has to carry the same names.
constexpr std::array<std::pair<BuiltInProfile, std::string_view>, 3> kBuiltIn{{
    {BuiltInProfile::srgb, "srgb"},
    {BuiltInProfile::adobe_rgb, "adobe_rgb"},
    {BuiltInProfile::display_p3, "display_p3"},
}};
constexpr std::array<std::pair<RenderIntent, std::string_view>, 2> kIntent{{
    {RenderIntent::perceptual, "perceptual"},
    {RenderIntent::relative_colorimetric, "relative_colorimetric"},
}};
constexpr std::array<std::pair<IccHandling, std::string_view>, 3> kHandling{{
    {IccHandling::convert_embed, "convert_embed"},
    {IccHandling::convert_no_embed, "convert_no_embed"},
    {IccHandling::embed_working, "embed_working"},
}};

}  // namespace

std::string_view to_string(BuiltInProfile value) { return name_of(kBuiltIn, value); }
std::string_view to_string(RenderIntent value) { return name_of(kIntent, value); }
std::string_view to_string(IccHandling value) { return name_of(kHandling, value); }
std::optional<BuiltInProfile> parse_builtin_profile(std::string_view text) { return find(kBuiltIn, text); }
std::optional<RenderIntent> parse_render_intent(std::string_view text) { return find(kIntent, text); }
std::optional<IccHandling> parse_icc_handling(std::string_view text) { return find(kHandling, text); }

const json::EnumNames<BuiltInProfile>& json_enum(json::Tag<BuiltInProfile>) {
    // A function-local static is built on the first call, thread-safely, so the returned reference
    // stays valid for later callers.
    static const json::EnumNames<BuiltInProfile> names{"BuiltInProfile",
                                                       {{BuiltInProfile::srgb, "srgb"},
                                                        {BuiltInProfile::adobe_rgb, "adobe_rgb"},
                                                        {BuiltInProfile::display_p3, "display_p3"}}};
    return names;
}

const json::EnumNames<RenderIntent>& json_enum(json::Tag<RenderIntent>) {
    static const json::EnumNames<RenderIntent> names{
        "RenderIntent",
        {{RenderIntent::perceptual, "perceptual"}, {RenderIntent::relative_colorimetric, "relative_colorimetric"}}};
    return names;
}

const json::EnumNames<IccHandling>& json_enum(json::Tag<IccHandling>) {
    static const json::EnumNames<IccHandling> names{"IccHandling",
                                                    {{IccHandling::convert_embed, "convert_embed"},
                                                     {IccHandling::convert_no_embed, "convert_no_embed"},
                                                     {IccHandling::embed_working, "embed_working"}}};
    return names;
}

namespace {

// json_read stores a tag as its index in this array and tests for 0 and 1, with the remaining
// index meaning user. Reordering the entries would silently turn one kind into another.
constexpr std::array<std::string_view, 3> kProfileKinds{"built_in", "catalog", "user"};

// Reads a member kept aside while the tag was not yet known; the error goes to `r`.
template <class T>
bool read_kept(json::Reader& r, const json::Value& kept, T& out) {
    // The type of a kept member is checked only here. A sha256 that is a number therefore does no
    // harm beside a built_in tag, but is an error beside user.
    auto read = json::read_from_value<T>(kept);
    if (!read) {
        r.fail(read.error().description());
        return false;
    }
    out = std::move(*read);
    return true;
}

}  // namespace

// The tag may stand anywhere, so `id` and `sha256` are kept as values until the object ends.
bool json_read(json::Reader& r, ProfileRef& out) {
    if (!r.begin_object("internally tagged enum ProfileRef")) return false;
    // Holds an index into kProfileKinds; it stays empty until the tag is seen, which is how a
    // duplicate or missing kind is noticed.
    std::optional<std::size_t> kind;
    std::optional<json::Value> id;
    std::optional<json::Value> sha256;
    for (;;) {
        std::string_view key;
        const json::Step step = r.next_key(key);
        if (step == json::Step::end) break;
        if (step == json::Step::failed) {
            r.abandon_container(json::ValueKind::object);
            return false;
        }
        bool ok = true;
        if (key == "kind") {
            if (kind) {
                r.fail(json::messages::duplicate_field("kind"));
                ok = false;
            } else {
                std::string tag;
                ok = r.read_string(tag, "a string");
                if (ok) {
                    const auto found = std::find(kProfileKinds.begin(), kProfileKinds.end(), tag);
                    if (found == kProfileKinds.end()) {
                        r.fail_here(json::messages::unknown_variant(tag, kProfileKinds.data(), kProfileKinds.size()));
                        ok = false;
                    } else {
                        kind = static_cast<std::size_t>(found - kProfileKinds.begin());
                    }
                }
            }
        } else if (key == "id" || key == "sha256") {
            // Both names share one path. Either may appear once, even the one that the kind turns
            // out not to need.
            std::optional<json::Value>& slot = key == "id" ? id : sha256;
            if (slot) {
                r.fail(json::messages::duplicate_field(key));
                ok = false;
            } else {
                // emplace fills the slot before the value is read, so a second occurrence of the
                // key is caught whatever the first one held.
                ok = r.read_value(slot.emplace());
            }
        } else {
            ok = r.skip_value();
        }
        // Failures inside a member meet here, so the open object is abandoned once before
        // returning.
        if (!ok) {
            r.abandon_container(json::ValueKind::object);
            return false;
        }
    }
    if (!kind) {
        r.fail(json::messages::missing_field("kind"));
        r.abandon_container(json::ValueKind::object);
        return false;
    }
    const bool built_in = *kind == 0;
    // Picks the member the tag calls for. In {"sha256": "ab", "kind": "user"} the text is kept
    // first, kind becomes 2, and sha256 is chosen; with built_in the same object would fail for
    // lack of id.
    const std::optional<json::Value>& member = built_in ? id : sha256;
    if (!member) {
        r.fail(json::messages::missing_field(built_in ? "id" : "sha256"));
        r.abandon_container(json::ValueKind::object);
        return false;
    }
    // From here on the object is closed, so the later failure returns without abandon_container.
    if (!r.end_object()) return false;
    // Starting from a fresh ProfileRef leaves the member that the kind does not use at its
    // default. A stray sha256 beside built_in thus cannot make two references to the same profile
    // unequal. out is assigned only after everything has succeeded.
    ProfileRef ref;
    ref.kind = built_in ? ProfileRef::Kind::built_in : *kind == 1 ? ProfileRef::Kind::catalog : ProfileRef::Kind::user;
    if (built_in ? !read_kept(r, *member, ref.id) : !read_kept(r, *member, ref.sha256)) return false;
    out = std::move(ref);
    return true;
}

// Writes only the member that belongs to the kind, so whatever the other one holds is lost on a
// round trip.
void json_write(json::Writer& w, const ProfileRef& ref) {
    w.begin_object();
    w.write_key("kind");
    switch (ref.kind) {
        case ProfileRef::Kind::built_in:
            w.write_string("built_in");
            w.write_key("id");
            w.write_string(to_string(ref.id));
            break;
        case ProfileRef::Kind::catalog:
        case ProfileRef::Kind::user:
            w.write_string(ref.kind == ProfileRef::Kind::catalog ? "catalog" : "user");
            w.write_key("sha256");
            w.write_string(ref.sha256);
            break;
    }
    w.end_object();
}

const json::Fields<OutputColorSpec>& json_record(json::Tag<OutputColorSpec>) {
    using S = OutputColorSpec;
    // The order of these entries is the order of the written keys. Moving a line or renaming a key
    // would change the text used in the soft-proof cache key.
    static const json::Fields<S> fields{
        "OutputColorSpec",
        json::field("profile", &S::profile),
        json::field("intent", &S::intent),
        json::field("blackPointCompensation", &S::black_point_compensation),
        json::field("handling", &S::handling),
    };
    return fields;
}

}  // namespace folio_harbor::color
