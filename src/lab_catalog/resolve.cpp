/*
 * Turns a selection of ids into one flat, self-contained record of lab settings, and describes the
 * result types to the JSON layer. resolve_lab_selection walks from catalog to lab to product, then
 * looks up size, paper and cover option within that product, and stops at the first id it cannot
 * find. Only when all lookups have succeeded does it copy the values, with color_of,
 * resolved_cover and spine_samples working out the parts that need a choice or a calculation. The
 * lookups return pointers into the caller's catalogs, while the finished record holds its own
 * copies.
 */
#include "lab_catalog/resolve.hpp"

#include <algorithm>

#include "lab_catalog/spine.hpp"

namespace folio_harbor::lab_catalog {

using json::field;
using json::Fields;
using json::Tag;

// The unnamed Tag argument carries no data and only selects the overload for the type. The table
// is a function-local static, built once on the first call, so the returned reference stays valid
// for later callers.
const json::EnumNames<CatalogTrust>& json_enum(Tag<CatalogTrust>) {
    static const json::EnumNames<CatalogTrust> names{
        "CatalogTrust",
        {{CatalogTrust::Bundled, "bundled"}, {CatalogTrust::Verified, "verified"}, {CatalogTrust::Custom, "custom"}}};
    return names;
}

const Fields<CatalogSummary>& json_record(Tag<CatalogSummary>) {
    using S = CatalogSummary;
    static const Fields<S> fields{
        "CatalogSummary",
        field("catalogId", &S::catalog_id),
        field("catalogVersion", &S::catalog_version),
        field("publisher", &S::publisher),
        field("trust", &S::trust),
        field("labCount", &S::lab_count),
        field("publishedAtIso", &S::published_at_iso),
    };
    return fields;
}

const Fields<ResolvedCover>& json_record(Tag<ResolvedCover>) {
    using S = ResolvedCover;
    static const Fields<S> fields{
        "ResolvedCover",
        field("kind", &S::kind),
        field("coverType", &S::cover_type),
        field("printable", &S::printable),
        field("panelMm", &S::panel_mm),
        field("wrapMm", &S::wrap_mm),
        field("hingeMm", &S::hinge_mm),
        field("spineAddMm", &S::spine_add_mm),
        field("spineTextDirection", &S::spine_text_direction),
        field("spineSafeMm", &S::spine_safe_mm),
        field("bleedMm", &S::bleed_mm),
        field("safeMm", &S::safe_mm),
        field("windowMm", &S::window_mm),
        field("windowOffsetMm", &S::window_offset_mm),
    };
    return fields;
}

const Fields<ResolvedLabSpec>& json_record(Tag<ResolvedLabSpec>) {
    using S = ResolvedLabSpec;
    static const Fields<S> fields{
        "ResolvedLabSpec",
        field("selection", &S::selection),
        field("trust", &S::trust),
        field("labName", &S::lab_name),
        field("productName", &S::product_name),
        field("sizeLabel", &S::size_label),
        field("paperName", &S::paper_name),
        field("trimMm", &S::trim_mm),
        field("bleedMm", &S::bleed_mm),
        field("safeMm", &S::safe_mm),
        field("gutterMm", &S::gutter_mm),
        field("pageRule", &S::page_rule),
        field("output", &S::output),
        field("color", &S::color),
        field("spine", &S::spine),
        field("sheetCaliperMm", &S::sheet_caliper_mm),
        field("spineSamples", &S::spine_samples),
        field("cover", &S::cover),
        field("iccPresent", &S::icc_present),
        field("paperSharpening", &S::paper_sharpening),
    };
    return fields;
}

// The values are matched to the members of CatalogSummary by position. Several are strings, so a
// changed member order could still compile and put a value under the wrong key.
CatalogSummary summary_of(const LoadedCatalog& catalog) {
    const LabCatalogManifest& m = catalog.manifest;
    return {m.catalog_id, m.catalog_version, m.publisher, catalog.trust, m.labs.size(), m.published_at_iso};
}

namespace resolve {
namespace {

// Returns a pointer into the caller's storage, or null if no id matches. The pointer is good only
// while that storage lives and is not reallocated.
template <class Item>
const Item* find_by_id(std::span<const Item> items, std::string_view id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

// Adds the error text to find_by_id: kind "paper" and id "matte" give NotFound "paper matte". On
// success the pointer is not null, so callers check the expected alone before they dereference
// twice.
template <class Item>
std::expected<const Item*, CatalogError> lookup(const std::vector<Item>& items, std::string_view kind,
                                                const std::string& id) {
    if (const Item* found = find_by_id(std::span<const Item>(items), id)) return found;
    return std::unexpected(CatalogError::not_found(std::string(kind) + " " + id));
}

ResolvedCover resolved_cover(const LabCoverOption& option) {
    using domain::album::CoverType;
    ResolvedCover cover;
    cover.kind = option.kind;
    // A cover type given by the option wins. Otherwise it follows from the kind: PhotoWrap gives
    // HardcoverWrap, while Material and MaterialWithWindow both give Material.
    cover.cover_type = option.cover_type.value_or(option.kind == CoverKind::PhotoWrap ? CoverType::HardcoverWrap
                                                                                      : CoverType::Material);
    cover.printable = option.printable;
    // Without a template the measurements stay 0 and panel_mm stays empty, so an empty panel_mm
    // tells a missing template from one whose measurements are really 0.
    if (const auto& t = option.cover_template) {
        cover.panel_mm = t->panel_mm;
        cover.wrap_mm = t->wrap_mm;
        cover.hinge_mm = t->hinge_mm;
        cover.spine_add_mm = t->spine_add_mm;
        cover.spine_text_direction = t->spine_text_direction;
        cover.spine_safe_mm = t->spine_safe_mm;
        cover.bleed_mm = t->bleed_mm;
        cover.safe_mm = t->safe_mm;
        cover.window_mm = t->window_mm;
        cover.window_offset_mm = t->window_offset_mm;
    }
    return cover;
}

// Picks the paper's profile in a fixed order: its ICC hash first, then its built-in profile, then
// sRGB if it names neither. A paper that names both therefore uses the ICC hash.
color::OutputColorSpec color_of(const LabPaper& paper) {
    color::OutputColorSpec spec;
    if (paper.icc) {
        spec.profile.kind = color::ProfileRef::Kind::catalog;
        spec.profile.sha256 = *paper.icc;
    } else {
        spec.profile.kind = color::ProfileRef::Kind::built_in;
        spec.profile.id = paper.built_in_profile.value_or(color::BuiltInProfile::srgb);
    }
    spec.intent = paper.intent;
    spec.black_point_compensation = paper.black_point_compensation;
    spec.handling = paper.handling;
    return spec;
}

// Lists the spine width at each page count the rule allows, starting at min. With min 20, max 45
// and step 10 it tries 20, 30 and 40, then stops because 45 - 40 is less than 10. A max off the
// step is thus not sampled, and min above max gives an empty list.
std::vector<Pair> spine_samples(const LabProduct& product, double caliper) {
    std::vector<Pair> samples;
    const PageRule& rule = product.page_rule;
    // A step of 0 would keep the loop on the same count forever, so it is treated as 1.
    const std::uint64_t step = rule.step == 0 ? 1 : rule.step;
    for (std::uint64_t pages = rule.min; pages <= rule.max;) {
        // A count for which no width can be worked out is left out, so the samples may have gaps
        // and their index does not give the page count.
        if (auto width = spine::spine_width_mm(product.spine, pages, caliper))
            samples.push_back({static_cast<double>(pages), *width});
        if (rule.max - pages < step) break;  // the next count would pass max (or wrap)
        pages += step;
    }
    return samples;
}

}  // namespace

std::expected<ResolvedLabSpec, CatalogError> resolve_lab_selection(const domain::album::LabSelection& selection,
                                                                   std::span<const LoadedCatalog> catalogs) {
    // Only the catalog id is compared. A selection made against another version of the catalog
    // still resolves, by the ids it holds.
    const auto catalog = std::find_if(catalogs.begin(), catalogs.end(), [&](const LoadedCatalog& c) {
        return c.manifest.catalog_id == selection.catalog_id;
    });
    if (catalog == catalogs.end()) return std::unexpected(CatalogError::not_found("catalog " + selection.catalog_id));
    const auto lab = lookup(catalog->manifest.labs, "lab", selection.lab_id);
    if (!lab) return std::unexpected(lab.error());
    const auto product = lookup((*lab)->products, "product", selection.product_id);
    if (!product) return std::unexpected(product.error());
    const LabProduct& p = **product;
    const auto size = lookup(p.sizes, "size", selection.size_id);
    if (!size) return std::unexpected(size.error());
    const auto paper = lookup(p.papers, "paper", selection.paper_id);
    if (!paper) return std::unexpected(paper.error());
    std::optional<ResolvedCover> cover;
    // No cover option id is a valid choice and leaves the cover empty, but an id that the product
    // does not have is an error.
    if (selection.cover_option_id) {
        const auto option = lookup(p.cover_options, "cover option", *selection.cover_option_id);
        if (!option) return std::unexpected(option.error());
        cover = resolved_cover(**option);
    }

    ResolvedLabSpec spec;
    spec.selection = selection;
    // The record names the version its values were taken from: a selection saved with version 3
    // and resolved against version 4 comes out with 4.
    spec.selection.catalog_version = catalog->manifest.catalog_version;
    spec.trust = catalog->trust;
    spec.lab_name = (*lab)->name;
    spec.product_name = p.name;
    spec.size_label = (*size)->label;
    spec.paper_name = (*paper)->name;
    spec.trim_mm = (*size)->trim_mm;
    spec.bleed_mm = (*size)->bleed_mm;
    spec.safe_mm = (*size)->safe_mm;
    spec.gutter_mm = (*size)->gutter_mm;
    spec.page_rule = p.page_rule;
    spec.output = p.output;
    spec.color = color_of(**paper);
    spec.spine = p.spine;
    spec.sheet_caliper_mm = (*paper)->sheet_caliper_mm;
    spec.spine_samples = spine_samples(p, (*paper)->sheet_caliper_mm);
    spec.cover = std::move(cover);
    // No file is looked up here, so true does not show that the ICC profile named by color is at
    // hand.
    spec.icc_present = true;
    spec.paper_sharpening = (*paper)->sharpening;
    return spec;
}

}  // namespace resolve

}  // namespace folio_harbor::lab_catalog
