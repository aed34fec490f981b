/*
 * Checks one placed photo in stages: whether it has an id, whether its file can be reached, how
 * finely it prints, and where its faces fall. A blank id ends the check at once, while a pending
 * or missing file does not, because the later stages work from recorded sizes and stored analyses.
 * effective_dpi takes its shrink factor from straighten_shrink, as FrameView::of does, so that
 * resolution and face geometry describe the same crop.
 */
#include "preflight/preflight_image.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "preferences/published_values.hpp"
#include "preflight/preflight_faces.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preflight {

namespace {

// The file name of the asset's path when it is a plain, non-blank name, else the id.
std::string photo_name(const assets::ExportAsset* asset, const std::string& photo_id) {
    if (asset == nullptr || !asset->absolute_path) return photo_id;
    // A path that ends in a separator has an empty file name, which is one of the cases that fall
    // back to the id.
    const std::filesystem::path name = std::filesystem::path(*asset->absolute_path).filename();
    if (name.empty() || name == "." || name == "..") return photo_id;
    std::string decoded = text::utf8_lossy(name.native());
    if (text::trim_white_space(decoded).empty()) return photo_id;
    return decoded;
}

}  // namespace

std::optional<double> effective_dpi(const domain::album::ImageElement& e, double w, double h) {
    double printed_w, printed_h, usable_w, usable_h;
    const double fw = e.width_mm, fh = e.height_mm;
    if (e.fit_mode == domain::album::ImageFitMode::Fit) {
        if (w == 0 || h == 0) return std::nullopt;
        // The whole photo is shown at the smaller of the two scales: 3000 by 2000 pixels in a 150
        // mm square print at 150 by 100 mm, about 508 dpi.
        const double s = std::min(fw / w, fh / h);
        printed_w = s * w, printed_h = s * h, usable_w = w, usable_h = h;
    } else {
        const double cw = e.crop.width, ch = e.crop.height;
        // In the other modes the photo fills the frame, and just the cropped pixels are spread
        // over it.
        printed_w = fw, printed_h = fh;
        usable_w = w * cw, usable_h = h * ch;
        if (std::isfinite(e.straighten_deg)) {
            const double theta = std::clamp(e.straighten_deg, -15.0, 15.0);
            if (theta != 0 && std::isfinite(fw) && std::isfinite(fh) && fw > 0 && fh > 0 && cw > 0 && ch > 0) {
                // The crop shrinks by k so that the turned photo still covers the frame.
                const double k = straighten_shrink(fw, fh, cw, ch, theta);
                usable_w = w * cw / k, usable_h = h * ch / k;
            }
        }
    }
    // The negated comparisons also catch values that are not numbers.
    if (!(printed_w > 0) || !(printed_h > 0) || !(usable_w > 0) || !(usable_h > 0)) return std::nullopt;
    // The weaker axis decides: 3000 pixels over 254 mm give 300 dpi, 2000 over 203.2 mm give 250,
    // so the result is 250.
    return std::min(usable_w / (printed_w / 25.4), usable_h / (printed_h / 25.4));
}

void check_image_element(const domain::album::ImageElement& element, const domain::album::Spread* spread,
                         const assets::AssetIndex& assets, std::string_view context, const AnalysisMap& analyses,
                         ImagePlace place, IssueCollector& issues) {
    const std::optional<std::string> spread_id = spread != nullptr ? std::optional(spread->id) : std::nullopt;
    const std::string photo_id = element.photo_id.value_or("");
    if (text::trim_white_space(photo_id).empty()) {
        const std::uint64_t slot = element.layout_meta ? element.layout_meta->slot_index : 0;
        issues.push(IssueLevel::Blocking, "preflight.empty_frame", spread_id, element.id,
                    args({{"context", context}, {"slotIndex", slot}}));
        return;
    }
    const assets::ExportAsset* asset = assets.find(photo_id);
    // The name goes only into messages: it is made when the first one is.
    std::optional<std::string> name_value;
    const auto name = [&]() -> const std::string& {
        if (!name_value) name_value = photo_name(asset, photo_id);
        return *name_value;
    };
    const auto access_args = [&] { return args({{"photoId", photo_id}, {"photoName", name()}, {"context", context}}); };
    // Pending is asked first, so a photo waiting for permission is not also reported as missing.
    if (assets.is_pending(photo_id))
        issues.push(IssueLevel::Blocking, "preflight.permission_pending", spread_id, element.id, access_args());
    else if (!assets.resolved_path(photo_id))
        issues.push(IssueLevel::Blocking, "preflight.missing_file", spread_id, element.id, access_args());

    if (asset != nullptr) {
        // The larger size wins, so a 0 in one source does not hide the size known to the other. If
        // both are 0, effective_dpi gives none and no warning follows.
        const double w = std::max(asset->width_px, element.source_width_px);
        const double h = std::max(asset->height_px, element.source_height_px);
        const auto dpi = effective_dpi(element, w, h);
        // Read into a local once, so that the comparison and the message show the same number even
        // if the preference changes meanwhile. A photo exactly at the threshold passes.
        const std::uint32_t threshold = preferences::LOW_DPI_WARNING.load(std::memory_order_relaxed);
        if (dpi && threshold > *dpi)
            issues.push(IssueLevel::Warning, "preflight.low_dpi", spread_id, element.id,
                        args({{"photoName", name()},
                              {"effectiveDpi", round_to(*dpi, 1)},
                              {"minimumDpi", static_cast<double>(threshold)}}));
    }

    // Cover images stop here; check_cover_elements does its own face check for window covers.
    if (place == ImagePlace::Cover || spread == nullptr || element.fit_mode != domain::album::ImageFitMode::Fill)
        return;
    const auto analysis = analyses.find(photo_id);
    // A missing analysis is not an issue in itself, and a frame without a positive size has
    // nothing to clip against.
    if (analysis == analyses.end() || !(element.width_mm > 0) || !(element.height_mm > 0)) return;
    check_face_rules(element, *spread, photo_id, analysis->second, spread_id, element.id, issues);
}

}  // namespace folio_harbor::preflight
