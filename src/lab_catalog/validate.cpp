/*
 * Checks a parsed lab catalog from the top down and stops at the first broken rule.
 * parse_and_validate passes the bytes to read_manifest and the result to validate_manifest, which
 * descends through labs, products, papers, cover templates and the spine rule. A Check is empty on
 * success, and each caller returns the first error it meets unchanged. The order matters because
 * later rules lean on earlier ones: trim sizes are known to be finite before gutters and cover
 * panels are measured against them.
 */
#include "lab_catalog/validate.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "platform/rfc3339.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::lab_catalog {
namespace {

// In millimetres. Window plus offset is a floating-point sum that can land a hair above the panel
// it exactly fills, as 0.1 + 0.2 comes out slightly above 0.3.
constexpr double kWindowSlack = 0.000001;

// Inclusive range test that also fails for NaN and infinities.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// Stops at the first id already seen and names it: ids a, b, a report a. The set holds views into
// the items' own strings, so nothing is copied. An empty list passes.
template <class Item>
Check unique(std::span<const Item> items, std::string_view kind) {
    std::set<std::string_view> seen;
    for (const Item& item : items)
        if (!seen.insert(item.id).second)
            return ensure(false, std::string("duplicate ") + std::string(kind) + " id: " + item.id);
    return {};
}

template <class Item>
Check unique(const std::vector<Item>& items, std::string_view kind) {
    return unique(std::span<const Item>(items), kind);
}

// RFC 3339 with a time-zone offset or "Z"; the platform reader also takes a blank or a
// lower-case 't' between date and time, which the document form does not.
bool is_rfc3339(std::string_view text) {
    // The shortest accepted form, YYYY-MM-DDThh:mm:ssZ, has 20 characters. The length test has to
    // come first because text[10] is read right after it.
    if (text.size() < 20 || (text[10] != 'T' && text[10] != 't')) return false;
    return platform::parse_rfc3339_unix(text).has_value();
}

// Reads one number of a version. A single leading + is dropped, so +7 and 007 both give 7, while
// an empty part, a lone + and ++7 give nothing.
std::optional<std::uint32_t> parse_version_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after every digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// The condition is worked out before the call, so ensure cannot guard its own argument: a test
// that reads an optional needs an if around it, as with jpeg_quality below.
Check ensure(bool condition, std::string_view text) {
    if (condition) return {};
    return std::unexpected(CatalogError::schema(std::string(text)));
}

// The length is in bytes, which equals characters here because a non-ASCII byte fails the loop.
// Dots and slashes fail too, so an accepted id is a single path component, as the store's folder
// layout needs.
bool is_identifier(std::string_view value) {
    if (value.empty() || value.size() > 64) return false;
    for (char c : value)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool is_sha256_hex(std::string_view value) {
    if (value.size() != 64) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

Check ensure_id(std::string_view value, std::string_view field) {
    return ensure(is_identifier(value),
                  std::string(field) + " must be 1\u201364 lowercase ASCII letters, digits or hyphens");
}

Check ensure_name(std::string_view value, std::string_view field) {
    // Trimming only decides whether the name is blank; blanks at the ends still count towards the
    // 120. An accented letter stored as one code point in two bytes counts once.
    const bool ok = !text::trim_white_space(value).empty() && text::count_code_points(value) <= 120;
    return ensure(ok, std::string(field) + " must be 1\u2013120 characters");
}

// Splits at the dots and needs exactly three parts: 1.2.3 gives {1, 2, 3}, while 1.2 leaves the
// loop with part at 2 and fails the test after it.
std::optional<Version> parse_version(std::string_view text) {
    Version version{};
    std::size_t part = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        if (part == version.size()) return std::nullopt;
        const auto value = parse_version_part(text.substr(0, dot));
        if (!value) return std::nullopt;
        version[part++] = *value;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (part != version.size()) return std::nullopt;
    return version;
}

Check validate_manifest(const LabCatalogManifest& m) {
    if (auto c = ensure(m.format == "folioharbor.labcatalog" && m.version == 2, "unsupported format or version"); !c)
        return c;
    if (auto c = ensure_id(m.catalog_id, "catalogId"); !c) return c;
    if (auto c = ensure(m.catalog_version >= 1, "catalogVersion must be >= 1"); !c) return c;
    if (auto c = ensure_name(m.publisher, "publisher"); !c) return c;
    if (auto c = ensure(is_rfc3339(m.published_at_iso), "publishedAtIso must be RFC 3339"); !c) return c;
    if (auto c = ensure(parse_version(m.min_app_version).has_value(), "minAppVersion must be x.y.z"); !c) return c;
    if (auto c = ensure(!m.labs.empty() && m.labs.size() <= 200, "labs must contain 1\u2013200 entries"); !c) return c;
    for (const auto& [key, asset] : m.assets) {
        if (auto c = ensure(is_sha256_hex(key), "asset keys must be lowercase SHA-256 hex"); !c) return c;
        if (auto c = ensure(asset.byte_length >= 1 && asset.byte_length <= 10'485'760,
                            "asset byteLength must be 1 byte\u201310 MB");
            !c)
            return c;
    }
    // Runs before the form of the ids is checked, so two labs with the same malformed id are
    // reported as duplicates.
    if (auto c = unique(m.labs, "lab"); !c) return c;
    for (const LabEntry& lab : m.labs) {
        if (auto c = ensure_id(lab.id, "lab.id"); !c) return c;
        if (auto c = ensure_name(lab.name, "lab.name"); !c) return c;
        if (auto c = ensure(!lab.products.empty() && lab.products.size() <= 100, "lab needs 1\u2013100 products"); !c)
            return c;
        if (auto c = unique(lab.products, "product"); !c) return c;
        for (const LabProduct& product : lab.products)
            if (auto c = validate_product(product, m.assets); !c) return c;
    }
    return {};
}

// List lengths and duplicate ids come first, then the entries one by one. The size list must be
// known to be non-empty before validate_template compares panels with it, since an empty list
// would let any panel through.
Check validate_product(const LabProduct& p, const std::map<std::string, CatalogAsset>& assets) {
    if (auto c = ensure_id(p.id, "product.id"); !c) return c;
    if (auto c = ensure_name(p.name, "product.name"); !c) return c;
    if (auto c = ensure(!p.sizes.empty() && p.sizes.size() <= 50, "product needs 1\u201350 sizes"); !c) return c;
    if (auto c = ensure(!p.papers.empty() && p.papers.size() <= 50, "product needs 1\u201350 papers"); !c) return c;
    if (auto c = ensure(p.cover_options.size() <= 50, "product has too many cover options"); !c) return c;
    if (auto c = unique(p.sizes, "size"); !c) return c;
    if (auto c = unique(p.papers, "paper"); !c) return c;
    if (auto c = unique(p.cover_options, "cover option"); !c) return c;
    for (const LabSize& size : p.sizes) {
        if (auto c = ensure_id(size.id, "size.id"); !c) return c;
        if (auto c = ensure_name(size.label, "size.label"); !c) return c;
        if (auto c = ensure(within(size.trim_mm[0], 50, 1000) && within(size.trim_mm[1], 50, 1000),
                            "trimMm must be 50\u20131000 mm");
            !c)
            return c;
        if (auto c = ensure(within(size.bleed_mm, 0, 50), "bleedMm must be 0\u201350 mm"); !c) return c;
        if (auto c = ensure(within(size.safe_mm, 0, 500), "safeMm must be 0\u2013500 mm"); !c) return c;
        if (auto c = ensure(std::isfinite(size.gutter_mm) && size.gutter_mm >= 0 && size.gutter_mm < size.trim_mm[0],
                            "gutterMm must be below the page width");
            !c)
            return c;
    }
    for (const LabPaper& paper : p.papers)
        if (auto c = validate_paper(paper, assets); !c) return c;
    for (const LabCoverOption& option : p.cover_options) {
        if (auto c = ensure_id(option.id, "cover.id"); !c) return c;
        if (auto c = ensure_name(option.name, "cover.name"); !c) return c;
        if (option.cover_template)
            if (auto c = validate_template(option, p.sizes); !c) return c;
    }
    const PageRule& rule = p.page_rule;
    // A step above max is refused under the same text: min 20 and max 60 pass with step 2 and fail
    // with step 61.
    if (auto c =
            ensure(rule.min >= 2 && rule.max <= 200 && rule.min <= rule.max && rule.step >= 1 && rule.step <= rule.max,
                   "pageRule must satisfy 2 <= min <= max <= 200 and step >= 1");
        !c)
        return c;
    const LabOutputSpec& out = p.output;
    if (auto c = ensure(out.dpi >= 150 && out.dpi <= 600, "output.dpi must be 150\u2013600"); !c) return c;
    if (auto c =
            ensure(!text::trim_white_space(out.file_naming).empty() && text::count_code_points(out.file_naming) <= 200,
                   "output.fileNaming must be 1\u2013200 characters");
        !c)
        return c;
    if (auto c = ensure(std::isfinite(out.max_file_mb) && out.max_file_mb > 0, "output.maxFileMb must be positive"); !c)
        return c;
    if (out.jpeg_quality)
        if (auto c = ensure(*out.jpeg_quality >= 1 && *out.jpeg_quality <= 100, "jpegQuality must be 1\u2013100"); !c)
            return c;
    return validate_spine(p.spine);
}

Check validate_paper(const LabPaper& paper, const std::map<std::string, CatalogAsset>& assets) {
    if (auto c = ensure_id(paper.id, "paper.id"); !c) return c;
    if (auto c = ensure_name(paper.name, "paper.name"); !c) return c;
    if (auto c =
            ensure(std::isfinite(paper.sheet_caliper_mm) && paper.sheet_caliper_mm > 0 && paper.sheet_caliper_mm <= 2,
                   "sheetCaliperMm must be in (0, 2]");
        !c)
        return c;
    // Comparing the two has_value results works as an exclusive or: both set and both missing are
    // equal, and so fail.
    if (auto c = ensure(paper.icc.has_value() != paper.built_in_profile.has_value(),
                        "paper needs exactly one of icc or builtInProfile");
        !c)
        return c;
    if (paper.icc)
        return ensure(is_sha256_hex(*paper.icc) && assets.contains(*paper.icc),
                      "paper.icc must be a SHA-256 declared in assets");
    return {};
}

// The option must have a cover_template, which is dereferenced at once; validate_product tests
// that before calling. The panel has to cover each size in both directions, so sizes of 200 x 300
// and 300 x 200 mm need at least 300 x 300.
Check validate_template(const LabCoverOption& option, std::span<const LabSize> sizes) {
    const CoverTemplate& t = *option.cover_template;
    for (const LabSize& size : sizes)
        if (auto c = ensure(t.panel_mm[0] >= size.trim_mm[0] && t.panel_mm[1] >= size.trim_mm[1],
                            "cover panelMm must be >= every size trimMm");
            !c)
            return c;
    if (auto c = ensure(within(t.wrap_mm, 0, 40), "wrapMm must be 0\u201340 mm"); !c) return c;
    if (auto c = ensure(within(t.hinge_mm, 0, 30), "hingeMm must be 0\u201330 mm"); !c) return c;
    if (auto c = ensure(within(t.spine_add_mm, 0, 20), "spineAddMm must be 0\u201320 mm"); !c) return c;
    if (auto c = ensure(within(t.spine_safe_mm, 0, 20), "spineSafeMm must be 0\u201320 mm"); !c) return c;
    if (auto c = ensure(within(t.bleed_mm, 0, 10), "cover bleedMm must be 0\u201310 mm"); !c) return c;
    if (auto c = ensure(within(t.safe_mm, 0, 20), "cover safeMm must be 0\u201320 mm"); !c) return c;
    return validate_window(t);
}

// An offset without a window is an error. A missing offset means centred: a 100 mm window in a 300
// mm panel gets (300 - 100) / 2 = 100. A 210 mm window in a 200 mm panel gets -5 and fails the
// test for negative offsets.
Check validate_window(const CoverTemplate& t) {
    if (!t.window_mm) return ensure(!t.window_offset_mm.has_value(), "windowOffsetMm needs windowMm");
    const Pair& window = *t.window_mm;
    if (auto c = ensure(std::isfinite(window[0]) && std::isfinite(window[1]) && window[0] > 0 && window[1] > 0,
                        "windowMm must be finite and positive");
        !c)
        return c;
    const Pair offset =
        t.window_offset_mm.value_or(Pair{(t.panel_mm[0] - window[0]) / 2, (t.panel_mm[1] - window[1]) / 2});
    const bool fits = std::isfinite(offset[0]) && std::isfinite(offset[1]) && offset[0] >= 0 && offset[1] >= 0 &&
                      window[0] + offset[0] <= t.panel_mm[0] + kWindowSlack &&
                      window[1] + offset[1] <= t.panel_mm[1] + kWindowSlack;
    return ensure(fits, "cover window must fit inside panelMm");
}

Check validate_spine(const SpineRule& rule) {
    if (const auto* formula = std::get_if<SpineFormula>(&rule)) {
        if (auto c = ensure(within(formula->board_mm, 0, 20), "boardMm must be 0\u201320 mm"); !c) return c;
        if (auto c = ensure(within(formula->allowance_mm, 0, 20), "allowanceMm must be 0\u201320 mm"); !c) return c;
        // Compared exactly, so a computed value such as 0.3 - 0.2, which differs from 0.1 in its
        // last bits, is refused.
        const double r = formula->round_to_mm;
        return ensure(r == 1.0 || r == 0.1 || r == 0.5, "roundToMm must be 0.1, 0.5 or 1");
    }
    // std::get throws for any alternative but SpineTable, so a further kind of spine rule would
    // need its own branch above.
    const auto& table = std::get<SpineTable>(rule);
    if (auto c = ensure(!table.entries.empty() && table.entries.size() <= 200, "spine table needs 1\u2013200 entries");
        !c)
        return c;
    // Starting values that let any allowed first entry pass, even a width of 0. From then on both
    // numbers must rise: (20, 5) followed by (40, 5) fails on the equal width.
    double previous_count = 0;
    double previous_width = -1;
    for (const Pair& entry : table.entries) {
        const auto [count, width] = entry;
        if (auto c = ensure(std::isfinite(count) && count > 0 && within(width, 0, 100),
                            "spine entries must be finite, counts > 0, widths 0\u2013100 mm");
            !c)
            return c;
        if (auto c =
                ensure(count > previous_count && width > previous_width, "spine table must be strictly increasing");
            !c)
            return c;
        previous_count = count;
        previous_width = width;
    }
    return {};
}

// A read error is returned as it came, and a manifest is handed out only after every rule has
// passed.
std::expected<LabCatalogManifest, CatalogError> parse_and_validate(std::string_view bytes) {
    auto manifest = read_manifest(bytes);
    if (!manifest) return manifest;
    if (auto c = validate_manifest(*manifest); !c) return std::unexpected(std::move(c).error());
    return manifest;
}

}  // namespace folio_harbor::lab_catalog
