/*
 * Writes an album as a PDF file whose pages are made of pictures and live text, with watermarks
 * and crop marks on top. The export functions check options and preflight, choose the pages and
 * hand them to write_pdf_file, which adds a byte count and paced progress and commits the file at
 * the end. In between, DocumentBuilder plans the fonts, composes and writes one page after
 * another, then writes the objects the pages already refer to. Object numbers come from one
 * running counter, so a number is reserved before anything refers to it.
 */
#include "export_engine/pdf/document.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "color/builtin.hpp"
#include "color/flatten.hpp"
#include "color/pipeline.hpp"
#include "export_engine/pdf/fonts.hpp"
#include "export_engine/pdf/text.hpp"
#include "image_io/jpeg_encode.hpp"
#include "platform/large_buffers.hpp"
#include "preflight/preflight_run.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::pdf {

using domain::album::Album;
using domain::album::BlendMode;
using domain::album::PageSide;

namespace {

// Numbers 1 to 5 are fixed, so that pages can name their parent and colour profile although those
// objects are written last; the other objects are numbered from kFirstFree up by the counter that
// build passes around.
constexpr std::uint32_t kCatalog = 1;
constexpr std::uint32_t kPageTree = 2;
constexpr std::uint32_t kIccStream = 3;
constexpr std::uint32_t kInfo = 4;
constexpr std::uint32_t kXmp = 5;
constexpr std::uint32_t kFirstFree = 6;

// Returns the error of a failed step from the enclosing function, whose own result must be an
// expected that takes an ExportError. The expression is evaluated once and a success value is
// dropped. The do-while makes it one statement, so it can follow an if without braces.
#define PDF_TRY(expression)                                            \
    do {                                                               \
        if (auto pdf_try_result = (expression); !pdf_try_result)       \
            return std::unexpected(std::move(pdf_try_result).error()); \
    } while (false)

bool cancelled(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); }

// A cancelled render has to surface as a cancelled export, not as a rendering failure, so that
// callers can tell the two apart.
ExportError render_error(const rasterizer::RasterizeError& error) {
    if (error.kind() == rasterizer::RasterizeError::Kind::Cancelled) return ExportError::cancelled();
    return ExportError::rasterize(error);
}

std::string_view blend_name(BlendMode mode) {
    switch (mode) {
        case BlendMode::Multiply: return "Multiply";
        case BlendMode::Screen: return "Screen";
        case BlendMode::Overlay: return "Overlay";
        case BlendMode::SoftLight: return "SoftLight";
        case BlendMode::HardLight: return "HardLight";
        case BlendMode::Darken: return "Darken";
        case BlendMode::Lighten: return "Lighten";
        case BlendMode::Normal: break;
    }
    return {};
}

// One image waiting to be written after its page's content.
struct ImageObject {
    BytePieces data;                  // JPEG, or zlib of RGB
    // Its presence also chooses the encoding in write_page: set, the data is written as
    // FlateDecode with a soft mask; not set, as DCTDecode.
    std::optional<BytePieces> alpha;  // zlib of the alpha samples
    std::uint32_t image_ref = 0;
    std::uint32_t mask_ref = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct GraphicsState {
    std::string name;
    float alpha = 1.0F;
    BlendMode blend = BlendMode::Normal;
};

// The page being built: its operators, its image resources and graphics states.
struct PageBuild {
    std::string content;
    bool ok = true;  // false once a number could not be written
    std::vector<std::pair<std::string, std::uint32_t>> xobjects;
    std::vector<ImageObject> images;
    std::map<std::pair<std::uint32_t, std::uint8_t>, GraphicsState> gstates;
    std::size_t image_count = 0;

    // Names count from Im1 on each page and hold only within that page's resources, so two pages
    // may call different objects Im1.
    std::string shared_image(std::uint32_t object) {
        std::string name = fmt::format("Im{}", ++image_count);
        xobjects.emplace_back(name, object);
        return name;
    }

    // Looks the state up by rounded opacity and blend mode: 0.5 and 0.5004 both give the key 500
    // and share one state, which keeps the alpha of the first caller. NaN counts as 0 in the key,
    // because converting it to an integer is undefined.
    std::string graphics_state_blend(BlendMode blend, float alpha) {
        const float clamped = std::clamp(std::isnan(alpha) ? 0.0F : alpha, 0.0F, 1.0F);
        const auto key =
            std::pair{static_cast<std::uint32_t>(std::round(clamped * 1000.0F)), static_cast<std::uint8_t>(blend)};
        const auto found = gstates.find(key);
        if (found != gstates.end()) return found->second.name;
        std::string name = fmt::format("GS{}", gstates.size() + 1);
        gstates.emplace(key, GraphicsState{name, alpha, blend});
        return name;
    }

    // One operator line: the operands, then the operator.
    void op(std::initializer_list<float> operands, std::string_view name) {
        // A number that cannot be written only clears ok and the line goes on; write_page looks at
        // ok before it writes anything of the page, so the drawing code need not test each
        // operator.
        for (const float value : operands) {
            if (!append_real(content, value)) ok = false;
            content += ' ';
        }
        content += name;
        content += '\n';
    }
    void line(std::string_view text) {
        content += text;
        content += '\n';
    }
};

// A stamp laid over every page of one size.
struct PlacedStamp {
    std::uint32_t image_ref = 0;
    double width_mm = 0;
    double height_mm = 0;
    std::vector<std::pair<double, double>> placements;  // top left, mm from the page's top left
    float opacity = 1.0F;
};

struct StampEntry {
    double width_mm = 0;
    double height_mm = 0;
    std::vector<PlacedStamp> stamps;
};

// An export's progress: each record goes to the sink at once, and while a page takes long
// the latest one is sent again every 250 ms, so that a listener hears from the export well
// within half a second. Records are sent under one lock, so they arrive in order.
class ProgressPacer {
public:
    // The thread starts only when there is a sink. The sink is held by reference and must outlive
    // the pacer.
    explicit ProgressPacer(const ProgressSink& sink) : sink_(sink) {
        if (sink_) thread_ = std::jthread([this](const std::stop_token& stop) { repeat(stop); });
    }
    // Joining here means that no record reaches the sink once the pacer is gone, even when an
    // export leaves early with an error.
    ~ProgressPacer() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    ProgressPacer(const ProgressPacer&) = delete;
    ProgressPacer& operator=(const ProgressPacer&) = delete;

    // The sink runs with the lock held, so it must not call send itself. Moving sent_at_ forward
    // puts the next repetition 250 ms after this record.
    void send(ExportProgress record) {
        if (!sink_) return;
        const std::lock_guard lock(mutex_);
        last_ = std::move(record);
        sent_at_ = std::chrono::steady_clock::now();
        sink_(*last_);
    }

private:
    static constexpr std::chrono::milliseconds kInterval{250};

    // The wait ends at its time or on a stop request, as send does not notify wake_, and the loop
    // then works out the due time anew. Waiting for 250 ms after a record at 0, it finds on waking
    // one sent at 100, so 350 is due and it waits again. The wait gives up the lock, which lets
    // send in.
    void repeat(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            const auto due = sent_at_ + kInterval;
            if (last_ && std::chrono::steady_clock::now() >= due) {
                sent_at_ = std::chrono::steady_clock::now();
                sink_(*last_);
                continue;
            }
            wake_.wait_until(lock, stop, last_ ? due : std::chrono::steady_clock::now() + kInterval,
                             [] { return false; });
        }
    }

    const ProgressSink& sink_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<ExportProgress> last_;
    std::chrono::steady_clock::time_point sent_at_{};
    std::jthread thread_;
};

// Points into the album, which must not change while the result is in use. Null means no cover or
// an index past the last spread; compose_page then works with an empty list.
const std::vector<domain::album::SpreadElement>* elements_of(const Album& album, const PageDef& page) {
    if (page.kind == PageKind::Cover) return album.cover ? &album.cover->elements : nullptr;
    if (page.spread_index >= album.spreads.size()) return nullptr;
    return &album.spreads[page.spread_index].elements;
}

// Builds one document and is used once, through build. The font plans, the stamp cache and the
// writer live across pages, while what belongs to a single page sits in a PageBuild. The context
// is kept by reference and must outlive the builder.
class DocumentBuilder {
public:
    DocumentBuilder(const BuildContext& context, PdfOutput& output) : c_(context), writer_(output) {}

    std::expected<void, ExportError> build(const std::vector<PageDef>& pages);

private:
    std::expected<void, ExportError> compose_page(const PageDef& page, PageBuild& build, std::uint32_t& next);
    std::expected<void, ExportError> write_page(const PageDef& page, PageBuild& build, std::uint32_t number);
    std::expected<const std::vector<PlacedStamp>*, ExportError> stamps_for(const PageDef& page, PageBuild& build,
                                                                           std::uint32_t& next);
    std::expected<void, ExportError> burn_in(LayerRaster& raster) const;
    // The base picture painted and encoded in strips, its JPEG's pieces kept.
    std::expected<void, ExportError> strip_base(const PageDef& page, OpRange range, PageBuild& build,
                                                std::uint32_t& next) const;
    // A raster layer painted in strips and compressed as they come.
    std::expected<std::optional<LayerImage>, ExportError> strip_layer(const PageDef& page, OpRange range) const;
    // The tiled text watermark of one page as a stamp over everything on it (texts included),
    // for pages whose top layer cannot take it.
    std::expected<std::optional<PlacedStamp>, ExportError> text_stamp(const PageDef& page, PageBuild& build,
                                                                      std::uint32_t& next);
    // One text element as live text: its graphics state when it is not opaque or not normal.
    std::expected<void, ExportError> draw_text(PageBuild& build, const PageDef& page,
                                               const domain::album::TextElement& element) const;
    std::expected<void, ExportError> write_closing_objects(const std::vector<std::uint32_t>& page_objects);

    // The drawing matrix of an image with its top left at (x, y) mm, w × h mm.
    void draw_image(PageBuild& build, const PageDef& page, const std::string& name, double x, double y, double w,
                    double h, std::optional<std::string> gstate) const {
        // Millimetres run down from the top left, PDF points up from the bottom left, so the
        // picture's lower edge y + h is taken from the page height: on a page 300 mm high, a
        // picture 100 mm high placed at 50 mm has its base 150 mm up. kPageMargin then moves it
        // past the margin around the page.
        const float k = kPointsPerMm;
        const auto& r = page.rect_mm;
        // q and Q enclose the matrix and the graphics state, so the next drawing starts from the
        // page's own.
        build.line("q");
        if (gstate) build.line("/" + *gstate + " gs");
        build.op({static_cast<float>(w) * k, 0, 0, static_cast<float>(h) * k,
                  static_cast<float>(x - r.x_mm) * k + kPageMargin,
                  static_cast<float>(r.height_mm - (y + h - r.y_mm)) * k + kPageMargin},
                 "cm");
        build.line("/" + name + " Do");
        build.line("Q");
    }

    [[nodiscard]] std::array<float, 4> trim_box(const PageDef& page) const;
    [[nodiscard]] const std::vector<std::uint8_t>& output_icc() const;

    std::expected<void, ExportError> plan_document_fonts(const std::vector<PageDef>& pages, std::uint32_t& next);

    const BuildContext& c_;
    PdfWriter writer_;
    // Filled by plan_document_fonts before the first page; draw_text and write_page read it, and
    // write_closing_objects writes the fonts out.
    FontPlans fonts_;
    std::vector<StampEntry> stamp_cache_;
    std::vector<std::uint8_t> builtin_srgb_;
};

// The profile has to be the one the pictures are converted to: the pipeline's, or sRGB when there
// is no pipeline. The static vector gives the returned reference something lasting to point at.
const std::vector<std::uint8_t>& DocumentBuilder::output_icc() const {
    if (c_.pipeline != nullptr) return c_.pipeline->output_icc();
    static const std::vector<std::uint8_t> srgb(color::SRGB_ICC.begin(), color::SRGB_ICC.end());
    return srgb;
}

// Left, bottom, right and top in points, the order the crop marks and the trim box expect. Since y
// grows upwards, the bottom bleed moves the second number and the top bleed the fourth: with 3 mm
// at the bottom and 5 mm at the top, the box starts 3 mm above the page's lower edge and ends 5 mm
// below its upper edge.
std::array<float, 4> DocumentBuilder::trim_box(const PageDef& page) const {
    const float k = kPointsPerMm;
    const float w = static_cast<float>(page.rect_mm.width_mm) * k;
    const float h = static_cast<float>(page.rect_mm.height_mm) * k;
    if (page.kind == PageKind::Cover) {
        // Needs album.cover: scoped_pages and the cover export make a cover page only when there
        // is one. A negative wrap or bleed counts as 0.
        const auto& cover = *c_.album.cover;
        const double m = cover.mode == domain::album::CoverMode::Wrap ? cover.wrap_mm : cover.bleed_mm;
        const float inset = k * static_cast<float>(std::max(m, 0.0));
        return {kPageMargin + inset, kPageMargin + inset, w + kPageMargin - inset, h + kPageMargin - inset};
    }
    const auto& bleed = c_.album.settings.bleed;
    const float t = static_cast<float>(bleed.top_mm) * k;
    const float u = static_cast<float>(bleed.bottom_mm) * k;
    const float o = static_cast<float>(bleed.outer_mm) * k;
    return {kPageMargin + o, kPageMargin + u, w + kPageMargin - o, h + kPageMargin - t};
}

namespace {

// The tiled text watermark, drawn as pictures (burned in or stamped); the single mark is
// live text of its own (watermark_element).
std::optional<rasterizer::WatermarkMark> tiled_text_mark(const PdfExportOptions& options) {
    // A mark with an opacity of 0 or less counts as none. A watermark is either tiled or single,
    // so at most one of this and single_text_mark finds something for the same options.
    if (!options.watermark || !options.watermark->tiled || options.watermark->opacity <= 0.0F) return std::nullopt;
    return rasterizer::WatermarkMark{options.watermark->text, options.watermark->opacity, true};
}

const Watermark* single_text_mark(const PdfExportOptions& options) {
    if (!options.watermark || options.watermark->tiled || options.watermark->opacity <= 0.0F) return nullptr;
    return &*options.watermark;
}

}  // namespace

// Changes the raster's pixels in place, the logo first and the tiled text above it, the same order
// in which compose_page lays the stamps.
std::expected<void, ExportError> DocumentBuilder::burn_in(LayerRaster& raster) const {
    if (c_.options.logo_watermark) {
        PDF_TRY(
            watermark_logo::apply_logo_watermark(raster.rgba, raster.width, raster.height, *c_.options.logo_watermark));
    }
    if (const auto mark = tiled_text_mark(c_.options)) {
        // The pixels are lent to the picture rather than copied, and handed back before the error
        // is looked at, so the raster holds them again in both cases.
        rasterizer::RasterizedSpread picture{std::move(raster.rgba), raster.frame, raster.width, raster.height,
                                             c_.options.dpi};
        auto marked = rasterizer::apply_watermark(picture, *mark);
        raster.rgba = std::move(picture.pixels);
        if (!marked) return std::unexpected(ExportError::rasterize(marked.error()));
    }
    return {};
}

// Draws the mark on a canvas of its own and turns it into a picture with a soft mask. Unlike the
// logo stamps it is not cached: each page that needs it gets its own objects. No brightness is
// passed, because the page beneath is not on this canvas.
std::expected<std::optional<PlacedStamp>, ExportError> DocumentBuilder::text_stamp(const PageDef& page,
                                                                                   PageBuild& build,
                                                                                   std::uint32_t& next) {
    const auto mark = tiled_text_mark(c_.options);
    if (!mark) return std::nullopt;
    const std::uint32_t dpi = c_.options.dpi;
    const double px_per_mm = dpi / 25.4;
    // At least one pixel each way; 300 mm at 300 dpi is 3543.3, so 3543 pixels.
    const auto w = static_cast<std::uint32_t>(std::max(1.0, std::round(page.rect_mm.width_mm * px_per_mm)));
    const auto h = static_cast<std::uint32_t>(std::max(1.0, std::round(page.rect_mm.height_mm * px_per_mm)));
    rasterizer::Pixmap canvas(w, h);
    const rasterizer::CanvasFrame frame{page.rect_mm.x_mm, page.rect_mm.y_mm, page.rect_mm.width_mm,
                                        page.rect_mm.height_mm};
    if (auto drawn = rasterizer::draw_watermark_mark_with_luma(canvas, frame, dpi, *mark, std::nullopt); !drawn)
        return std::unexpected(ExportError::rasterize(drawn.error()));
    auto straight = rasterizer::premultiplied_to_straight_cancellable(std::move(canvas.pixels), nullptr);
    if (!straight) return std::unexpected(ExportError::rasterize(straight.error()));
    // The origin 0, 0 makes the returned x and y count from the page's own top left, as the
    // placements require.
    auto image = layer_image(*straight, w, h, dpi, 0, 0, c_.pipeline);
    if (!image) return std::unexpected(std::move(image.error()));
    if (!*image) return std::nullopt;
    PlacedStamp placed;
    placed.image_ref = next;
    placed.width_mm = (*image)->width;
    placed.height_mm = (*image)->height;
    placed.placements.emplace_back((*image)->x, (*image)->y);
    build.images.push_back(ImageObject{std::move((*image)->colour), std::move((*image)->alpha), next, next + 1,
                                       (*image)->width_px, (*image)->height_px});
    next += 2;
    return placed;
}

// The logo stamps depend on nothing but the page size within one document, so they are made once
// per size and found again by exact width and height. The pictures are queued with the first page
// of a size, and later pages just name the same objects. The returned pointer refers into
// stamp_cache_ and lasts until a call adds another size.
std::expected<const std::vector<PlacedStamp>*, ExportError> DocumentBuilder::stamps_for(const PageDef& page,
                                                                                        PageBuild& build,
                                                                                        std::uint32_t& next) {
    for (const StampEntry& entry : stamp_cache_) {
        if (entry.width_mm == page.rect_mm.width_mm && entry.height_mm == page.rect_mm.height_mm) return &entry.stamps;
    }
    StampEntry entry{page.rect_mm.width_mm, page.rect_mm.height_mm, {}};
    const std::uint32_t dpi = c_.options.dpi;
    const double px_per_mm = dpi / 25.4;
    if (c_.options.logo_watermark) {
        const auto w = static_cast<std::uint32_t>(std::max(1.0, std::round(page.rect_mm.width_mm * px_per_mm)));
        const auto h = static_cast<std::uint32_t>(std::max(1.0, std::round(page.rect_mm.height_mm * px_per_mm)));
        auto stamp = watermark_logo::logo_stamp(w, h, *c_.options.logo_watermark);
        if (!stamp) return std::unexpected(std::move(stamp.error()));
        if (*stamp) {
            auto straight = rasterizer::premultiplied_to_straight_cancellable(std::move((*stamp)->pixels), nullptr);
            if (!straight) return std::unexpected(ExportError::rasterize(straight.error()));
            auto image = layer_image(*straight, (*stamp)->width, (*stamp)->height, dpi, 0, 0, c_.pipeline);
            if (!image) return std::unexpected(std::move(image.error()));
            if (*image) {
                PlacedStamp placed;
                placed.image_ref = next;
                placed.width_mm = (*image)->width;
                placed.height_mm = (*image)->height;
                placed.opacity = (*stamp)->opacity;
                for (const auto& [px, py] : (*stamp)->positions) {
                    // A position is in page pixels, and the picture's x and y are its offset
                    // within the stamp. At 254 dpi there are 10 pixels to the millimetre, so
                    // position 100 with an offset of 0.5 mm lands at 10.5 mm.
                    placed.placements.emplace_back(px / px_per_mm + (*image)->x, py / px_per_mm + (*image)->y);
                }
                build.images.push_back(ImageObject{std::move((*image)->colour), std::move((*image)->alpha), next,
                                                   next + 1, (*image)->width_px, (*image)->height_px});
                next += 2;
                entry.stamps.push_back(std::move(placed));
            }
        }
    }
    // Stored even when it holds no stamp, so that such a page size is not worked out again.
    stamp_cache_.push_back(std::move(entry));
    return &stamp_cache_.back().stamps;
}

// Fills build with the page's operators from bottom to top: the planned layers, then stamps, the
// single text mark and the crop marks. Nothing goes to the file yet; pictures are queued in
// build.images under numbers taken from next.
std::expected<void, ExportError> DocumentBuilder::compose_page(const PageDef& page, PageBuild& build,
                                                               std::uint32_t& next) {
    static const std::vector<domain::album::SpreadElement> kNoElements;
    const auto* elements = elements_of(c_.album, page);
    const std::vector<rasterizer::OpSummary> ops = rasterizer::sorted_ops(elements ? *elements : kNoElements);
    const std::vector<PdfLayer> layers = plan_layers(ops);
    // Needs at least one layer, even for a page without elements; back() on an empty list is
    // undefined.
    const PdfLayer& top = layers.back();
    // A mark can go into the pixels only when the topmost layer is a picture laid down normally.
    // Under a live text it would be covered, and in a blended layer it would be blended with the
    // page, so in those cases it is stamped after the layers.
    const bool burn =
        std::holds_alternative<layer::Base>(top) ||
        (std::holds_alternative<layer::Raster>(top) && std::get<layer::Raster>(top).blend == BlendMode::Normal);

    // A page drawn in several pictures shares one prefetcher among their renders.
    const auto pictures = std::count_if(layers.begin(), layers.end(), [](const PdfLayer& layer) {
        return std::holds_alternative<layer::Base>(layer) || std::holds_alternative<layer::Raster>(layer);
    });
    // The destructor matches begin_page with end_page on each way out, the many error returns
    // included.
    struct PageRenders {
        const LayerRenderer& layers;
        bool begun;
        ~PageRenders() {
            if (begun) layers.end_page();
        }
    } renders{c_.layers, pictures > 1};
    if (renders.begun) c_.layers.begin_page(page);

    // Stays empty unless a single text mark is wanted and a base layer is rendered; the mark's
    // element then gets 255 instead.
    std::optional<double> page_luma;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const bool is_top = i + 1 == layers.size();
        const bool burn_here = is_top && burn && (c_.options.logo_watermark || tiled_text_mark(c_.options));
        if (const auto* base = std::get_if<layer::Base>(&layers[i])) {
            // An empty range stands for the whole picture. With 5 ops and a text at index 3,
            // base->end is 3 and ops 0 to 2 are painted here; the rest follow in later layers.
            const OpRange range = base->end == ops.size() ? OpRange{} : OpRange{std::pair{std::size_t{0}, base->end}};
            // Burning in and measuring the brightness need the whole picture at once, so those two
            // cases take the longer path below and the others go out in strips.
            if (!burn_here && single_text_mark(c_.options) == nullptr) {
                PDF_TRY(strip_base(page, range, build, next));
                continue;
            }
            auto raster = c_.layers.render(page, range);
            if (!raster) return std::unexpected(std::move(raster.error()));
            // Measured before burn_in, so that a burned-in logo does not shift the brightness
            // handed to watermark_element.
            if (single_text_mark(c_.options) != nullptr)
                page_luma = rasterizer::mean_luma_of_straight_rgba(raster->rgba, raster->width, raster->height);
            if (is_top && burn) PDF_TRY(burn_in(*raster));
            // Over white, rounded down, in place.
            std::vector<std::uint8_t> rgb = std::move(raster->rgba);
            // JPEG has no alpha, so the pixels are laid over white first; the colour conversion
            // follows because it works on three-channel data.
            color::flatten_over_white_rounding_down_in_place(rgb);
            if (c_.pipeline != nullptr) c_.pipeline->transform_rgb8_in_place(rgb);
            auto jpeg = image_io::encode_jpeg_rgb(
                rgb, raster->width, raster->height,
                image_io::JpegOptions{.quality = c_.options.image_quality, .full_chroma = true, .parallel = true});
            if (!jpeg)
                return std::unexpected(ExportError::pdf("image encoding failed: the JPEG encoder refused the image"));
            const std::uint32_t n = next++;
            const std::string name = build.shared_image(n);
            build.images.push_back(
                ImageObject{BytePieces{{std::move(*jpeg)}}, std::nullopt, n, 0, raster->width, raster->height});
            draw_image(build, page, name, raster->frame.x_mm, raster->frame.y_mm, raster->frame.width_mm,
                       raster->frame.height_mm, std::nullopt);
        } else if (const auto* raster_layer = std::get_if<layer::Raster>(&layers[i])) {
            const OpRange range{std::pair{raster_layer->start, raster_layer->end}};
            std::expected<std::optional<LayerImage>, ExportError> image;
            if (!burn_here) {
                image = strip_layer(page, range);
            } else {
                auto raster = c_.layers.render(page, range);
                if (!raster) return std::unexpected(std::move(raster.error()));
                PDF_TRY(burn_in(*raster));
                image = layer_image(raster->rgba, raster->width, raster->height, c_.options.dpi, raster->frame.x_mm,
                                    raster->frame.y_mm, c_.pipeline);
            }
            if (!image) return std::unexpected(std::move(image.error()));
            // A layer with nothing to show takes no object numbers and leaves no operators behind.
            if (!*image) continue;
            const std::uint32_t n = next;
            next += 2;
            const std::string name = build.shared_image(n);
            // The picture's own transparency is carried by its soft mask, so the state adds just
            // the blend mode, with alpha 1.
            std::optional<std::string> gstate;
            if (raster_layer->blend != BlendMode::Normal)
                gstate = build.graphics_state_blend(raster_layer->blend, 1.0F);
            draw_image(build, page, name, (*image)->x, (*image)->y, (*image)->width, (*image)->height, gstate);
            build.images.push_back(ImageObject{std::move((*image)->colour), std::move((*image)->alpha), n, n + 1,
                                               (*image)->width_px, (*image)->height_px});
        } else if (const auto* text = std::get_if<layer::Text>(&layers[i])) {
            PDF_TRY(draw_text(build, page, *text->element));
        }
    }

    if (!burn && (c_.options.logo_watermark || tiled_text_mark(c_.options))) {
        const float k = kPointsPerMm;
        const auto emit = [&](const PlacedStamp& stamp) {
            build.line("q");
            // The rectangle is made the clip by W and takes effect with n, which ends the path
            // without painting. Stamps reaching past the page's edge are cut there and stay out of
            // the margin. The outer q and Q end the clip.
            build.op({kPageMargin, kPageMargin, static_cast<float>(page.rect_mm.width_mm) * k,
                      static_cast<float>(page.rect_mm.height_mm) * k},
                     "re");
            build.line("W");
            build.line("n");
            if (stamp.opacity < 1.0F)
                build.line("/" + build.graphics_state_blend(BlendMode::Normal, stamp.opacity) + " gs");
            const std::string name = build.shared_image(stamp.image_ref);
            for (const auto& [x, y] : stamp.placements) {
                // cm multiplies into the current matrix, so each placement needs its own q and Q;
                // otherwise the second one would be scaled twice.
                build.line("q");
                build.op({static_cast<float>(stamp.width_mm) * k, 0, 0, static_cast<float>(stamp.height_mm) * k,
                          static_cast<float>(x) * k + kPageMargin,
                          static_cast<float>(page.rect_mm.height_mm - (y + stamp.height_mm)) * k + kPageMargin},
                         "cm");
                build.line("/" + name + " Do");
                build.line("Q");
            }
            build.line("Q");
        };
        if (c_.options.logo_watermark) {
            auto stamps = stamps_for(page, build, next);
            if (!stamps) return std::unexpected(std::move(stamps.error()));
            for (const PlacedStamp& stamp : **stamps) emit(stamp);
        }
        auto text = text_stamp(page, build, next);
        if (!text) return std::unexpected(std::move(text.error()));
        if (*text) emit(**text);
    }

    // Drawn after the stamps, so only the crop marks come later. The layout has to match the one
    // made in plan_document_fonts, or a glyph could be missing from the font plans.
    if (const Watermark* mark = single_text_mark(c_.options)) {
        if (const auto element = watermark_element(page.rect_mm, mark->text, mark->opacity, page_luma.value_or(255)))
            PDF_TRY(draw_text(build, page, *element));
    }

    // Colour and line width are set inside q and Q, so they end with the marks.
    if (c_.options.crop_marks) {
        const auto box = trim_box(page);
        build.line("q");
        build.op({0, 0, 0}, "RG");
        build.op({0.25F}, "w");
        for (const Segment& s : crop_mark_segments(box[0], box[1], box[2], box[3], kCropMarkLength)) {
            build.op({s.x0, s.y0}, "m");
            build.op({s.x1, s.y1}, "l");
            build.line("S");
        }
        build.line("Q");
    }
    return {};
}

namespace {

// Pixels in a strip of a page's picture (16 MiB of RGBA): small beside a 300 dpi spread's
// 103 MB canvas, and a few JPEG bands of rows, which are encoded in parallel.
constexpr std::size_t kStripPixels = std::size_t{1} << 22;

// A page 600 mm wide at 300 dpi has 7087 pixels a row; 4194304 / 7087 gives 591 rows, rounded down
// to 576. The clamp keeps at least 16 rows for very wide pages, so the rounding to multiples of 16
// cannot give 0.
std::uint32_t strip_rows_of(const PageDef& page, std::uint32_t dpi) {
    const double width = std::max(1.0, std::round(page.rect_mm.width_mm * dpi / 25.4));
    const auto rows = static_cast<std::uint32_t>(std::clamp(static_cast<double>(kStripPixels) / width, 16.0, 65536.0));
    return rows / 16 * 16;
}

// A sink's own failure, kept while the render is ended with a cancel.
struct SinkFailure {
    // A strip sink can return nothing but a RasterizeError, so fail keeps the real error here and
    // stops the render with a cancel. or_else then gives that error back in place of the cancel;
    // when the sink did not fail, the render's own error passes through.
    std::optional<ExportError> error;
    rasterizer::RasterizeError fail(ExportError e) {
        error = std::move(e);
        return rasterizer::RasterizeError::cancelled();
    }
    ExportError or_else(ExportError e) { return error ? std::move(*error) : std::move(e); }
};

}  // namespace

// Encodes the layer while its strips arrive, so no RGB copy of the whole picture is held, just the
// encoded pieces and the rows waiting for a full band. The sink counts on strips that come from
// top to bottom without gaps, since it appends them to what it holds.
std::expected<void, ExportError> DocumentBuilder::strip_base(const PageDef& page, OpRange range, PageBuild& build,
                                                             std::uint32_t& next) const {
    std::optional<image_io::JpegBandWriter> jpeg;
    std::vector<std::vector<std::uint8_t>> pieces;
    std::vector<std::uint8_t> rgb;  // rows flattened and not yet encoded
    std::uint32_t held = 0;
    SinkFailure failure;
    const auto refused = [] { return ExportError::pdf("image encoding failed: the JPEG encoder refused the image"); };
    const rasterizer::StripSink sink = [&](const rasterizer::StripPicture& picture, std::span<const std::uint8_t> rgba,
                                           std::uint32_t top,
                                           std::uint32_t rows) -> std::expected<void, rasterizer::RasterizeError> {
        // The encoder starts with the first strip, because the picture's size in pixels is not
        // known before.
        if (!jpeg) {
            jpeg = image_io::JpegBandWriter::start(
                picture.width, picture.height,
                image_io::JpegOptions{.quality = c_.options.image_quality, .full_chroma = true, .parallel = true});
            if (!jpeg) return std::unexpected(failure.fail(refused()));
        }
        const std::size_t row_bytes = std::size_t{picture.width} * 3;
        rgb.resize((held + rows) * row_bytes);
        const std::span<std::uint8_t> fresh = std::span(rgb).subspan(held * row_bytes, rows * row_bytes);
        // Over white, rounded down.
        color::flatten_over_white_rounding_down(rgba, fresh);
        if (c_.pipeline != nullptr) c_.pipeline->transform_rgb8_in_place(fresh);
        held += rows;
        const bool last = top + rows == picture.height;
        // Only the last strip may hand over an incomplete band. With bands of 64 rows, 100 rows
        // held send 64 and leave 36 for the next call; too few rows for a band send nothing.
        const std::uint32_t take = last ? held : held / jpeg->band_rows() * jpeg->band_rows();
        if (take == 0) return {};
        if (!jpeg->add_rgb(std::span(rgb).first(take * row_bytes), take, pieces))
            return std::unexpected(failure.fail(refused()));
        // Moves the leftover rows to the front; the target lies before the source, so copying
        // forwards is right even where they overlap.
        std::copy(rgb.begin() + static_cast<std::ptrdiff_t>(take * row_bytes), rgb.end(), rgb.begin());
        held -= take;
        rgb.resize(held * row_bytes);
        return {};
    };
    auto picture = c_.layers.render_strips(page, range, strip_rows_of(page, c_.options.dpi), sink);
    if (!picture) return std::unexpected(failure.or_else(std::move(picture.error())));
    // Catches a render that reported success but delivered no strip or too few rows; the
    // unfinished JPEG is refused before it takes an object number.
    if (!jpeg || !jpeg->finished()) return std::unexpected(refused());
    const std::uint32_t n = next++;
    const std::string name = build.shared_image(n);
    build.images.push_back(
        ImageObject{BytePieces{std::move(pieces)}, std::nullopt, n, 0, picture->width, picture->height});
    draw_image(build, page, name, picture->frame.x_mm, picture->frame.y_mm, picture->frame.width_mm,
               picture->frame.height_mm, std::nullopt);
    return {};
}

// The counterpart of strip_base for layers with transparency: each strip goes straight into a
// stream limited to the columns with content. An empty optional tells compose_page that there is
// nothing to draw.
std::expected<std::optional<LayerImage>, ExportError> DocumentBuilder::strip_layer(const PageDef& page,
                                                                                   OpRange range) const {
    std::optional<LayerImageStream> stream;
    SinkFailure failure;
    const rasterizer::StripSink sink = [&](const rasterizer::StripPicture& picture, std::span<const std::uint8_t> rgba,
                                           std::uint32_t top,
                                           std::uint32_t rows) -> std::expected<void, rasterizer::RasterizeError> {
        if (!stream) {
            // The columns are unsigned: if left lay beyond right, say 50 and 40, left becomes 40
            // and the width 0 instead of wrapping around to a huge number.
            const std::uint32_t left = std::min(picture.content_left, picture.content_right);
            stream.emplace(left, picture.content_right - left, c_.pipeline);
        }
        if (auto added = stream->add(rgba, picture.width, top, rows); !added)
            return std::unexpected(failure.fail(std::move(added.error())));
        return {};
    };
    auto picture = c_.layers.render_strips(page, range, strip_rows_of(page, c_.options.dpi), sink);
    if (!picture) return std::unexpected(failure.or_else(std::move(picture.error())));
    if (!stream) return std::optional<LayerImage>{};
    return stream->finish(c_.options.dpi, picture->frame.x_mm, picture->frame.y_mm);
}

// Lays the element out again as plan_document_fonts did, because the glyphs have to be found in
// fonts_. An element without glyphs adds nothing to the page.
std::expected<void, ExportError> DocumentBuilder::draw_text(PageBuild& build, const PageDef& page,
                                                            const domain::album::TextElement& element) const {
    std::vector<PdfLineGeometry> lines;
    auto glyphs = layout_text_element(element, page.rect_mm, &lines);
    if (!glyphs) return std::unexpected(std::move(glyphs.error()));
    if (glyphs->empty()) return {};
    const float alpha = static_cast<float>(std::clamp(element.opacity, 0.0, 1.0));
    std::string gstate;
    // Opaque, normal text needs no graphics state and passes an empty name on.
    if (alpha < 0.99999997F || element.blend_mode != BlendMode::Normal) {
        gstate = build.graphics_state_blend(element.blend_mode, alpha);
    }
    auto operators = text_operators(element, *glyphs, fonts_, c_.pipeline, gstate, lines);
    if (!operators) return std::unexpected(std::move(operators.error()));
    build.content += *operators;
    return {};
}

// Writes the page as object number and its content as number + 1, both reserved by build, then the
// queued pictures. References may point ahead in a PDF, so the page can name pictures that follow
// it and fonts that come after the last page.
std::expected<void, ExportError> DocumentBuilder::write_page(const PageDef& page, PageBuild& build,
                                                             std::uint32_t number) {
    if (!build.ok) return std::unexpected(ExportError::pdf("a number in the document is not finite"));
    if (!build.content.empty() && build.content.back() == '\n') build.content.pop_back();
    auto content = zlib(std::span(reinterpret_cast<const std::uint8_t*>(build.content.data()), build.content.size()));
    if (!content) return std::unexpected(std::move(content.error()));

    const float k = kPointsPerMm;
    const float w = static_cast<float>(page.rect_mm.width_mm) * k;
    const float h = static_cast<float>(page.rect_mm.height_mm) * k;
    const auto trim = trim_box(page);
    std::string xobjects = "<<";
    for (const auto& [name, object] : build.xobjects) xobjects += fmt::format(" /{} {}", name, reference(object));
    xobjects += " >>";
    std::string gstates = "<<";
    for (const auto& [key, state] : build.gstates) {
        PdfDict d;
        d.name("Type", "ExtGState").real("ca", state.alpha).real("CA", state.alpha);
        if (state.blend != BlendMode::Normal) d.name("BM", blend_name(state.blend));
        if (!d.ok()) return std::unexpected(ExportError::pdf("a number in the document is not finite"));
        gstates += fmt::format(" /{} {}", state.name, d.str());
    }
    gstates += " >>";
    std::string font_dict = "<<";
    for (const FontPlan& plan : fonts_.plans)
        font_dict += fmt::format(" /{} {}", plan.resource_name, reference(plan.type0_ref));
    font_dict += " >>";
    const std::string resources =
        fmt::format("<< /Font {} /XObject {} /ColorSpace << /CsOut [/ICCBased {}] >> /ExtGState {} >>", font_dict,
                    xobjects, reference(kIccStream), gstates);
    PdfDict page_dict;
    // The boxes nest: the media box adds kPageMargin on all four sides, the bleed box is the
    // painted page itself, and the trim box lies inside it. The crop marks run outwards from the
    // trim box.
    const float media[] = {0, 0, w + 2 * kPageMargin, h + 2 * kPageMargin};
    const float bleed[] = {kPageMargin, kPageMargin, w + kPageMargin, h + kPageMargin};
    page_dict.name("Type", "Page")
        .reals("MediaBox", media)
        .reals("BleedBox", bleed)
        .reals("TrimBox", trim)
        .reference("Parent", kPageTree)
        .reference("Contents", number + 1)
        .raw("Resources", resources);
    PDF_TRY(writer_.object(number, page_dict));
    PdfDict content_dict;
    content_dict.name("Filter", "FlateDecode");
    PDF_TRY(writer_.stream(number + 1, content_dict, *content));
    const std::string colour_space = fmt::format("[/ICCBased {}]", reference(kIccStream));
    for (ImageObject& image : build.images) {
        PdfDict d;
        d.name("Type", "XObject").name("Subtype", "Image").name("Filter", image.alpha ? "FlateDecode" : "DCTDecode");
        if (image.alpha) d.reference("SMask", image.mask_ref);
        d.integer("Width", image.width).integer("Height", image.height).raw("ColorSpace", colour_space);
        d.integer("BitsPerComponent", 8);
        // The colour of a picture with a soft mask is compressed after PNG's Sub filter.
        if (image.alpha)
            d.raw("DecodeParms",
                  fmt::format("<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns {} >>", image.width));
        PDF_TRY(writer_.stream(image.image_ref, d, image.data.pieces));
        // Released once written, so the encoded pictures of a page do not all stay in memory until
        // its last one is out.
        image.data = {};
        if (image.alpha) {
            PdfDict mask;
            mask.name("Type", "XObject")
                .name("Subtype", "Image")
                .name("Filter", "FlateDecode")
                .integer("Width", image.width)
                .integer("Height", image.height)
                .name("ColorSpace", "DeviceGray")
                .integer("BitsPerComponent", 8);
            PDF_TRY(writer_.stream(image.mask_ref, mask, image.alpha->pieces));
            image.alpha.reset();
        }
    }
    return {};
}

// Runs over all pages before the first is written, since a page names the fonts by object numbers
// that are given out here, and a plan needs the glyphs of the entire document. Each text is laid
// out here and again in draw_text; both must use the same element and page rectangle, or a drawn
// glyph may have no place in the plan.
std::expected<void, ExportError> DocumentBuilder::plan_document_fonts(const std::vector<PageDef>& pages,
                                                                      std::uint32_t& next) {
    FontUsageMap usage;
    for (const PageDef& page : pages) {
        const auto* elements = elements_of(c_.album, page);
        if (elements == nullptr) continue;
        for (const auto& op : rasterizer::sorted_ops(*elements)) {
            const auto* text = std::get_if<const domain::album::TextElement*>(&op);
            if (text == nullptr) continue;
            auto glyphs = layout_text_element(**text, page.rect_mm);
            if (!glyphs) return std::unexpected(std::move(glyphs.error()));
            absorb_glyphs(usage, *glyphs);
        }
        // The single text watermark's glyphs, laid out on every page (its lines may break
        // differently on pages of another size); its colour does not change them.
        if (const Watermark* mark = single_text_mark(c_.options)) {
            if (const auto element = watermark_element(page.rect_mm, mark->text, mark->opacity, 255)) {
                auto glyphs = layout_text_element(*element, page.rect_mm);
                if (!glyphs) return std::unexpected(std::move(glyphs.error()));
                absorb_glyphs(usage, *glyphs);
            }
        }
    }
    auto plans = plan_fonts(usage, next);
    if (!plans) return std::unexpected(std::move(plans.error()));
    fonts_ = std::move(*plans);
    return {};
}

// Writes what the pages have referred to so far, the fonts, the colour profile and the page tree,
// then the catalog and the metadata. It must run after the last page, when page_objects is
// complete, because the tree lists and counts the pages.
std::expected<void, ExportError> DocumentBuilder::write_closing_objects(
    const std::vector<std::uint32_t>& page_objects) {
    PDF_TRY(write_fonts(writer_, fonts_));
    const std::vector<std::uint8_t>& icc = output_icc();
    auto compressed = zlib(icc);
    if (!compressed) return std::unexpected(std::move(compressed.error()));
    PdfDict icc_dict;
    const float white[] = {0.9505F, 1.0F, 1.0888F};
    const float gamma[] = {2.2F, 2.2F, 2.2F};
    const float matrix[] = {0.4124F, 0.2126F, 0.0193F, 0.3576F, 0.715F, 0.1192F, 0.1805F, 0.0722F, 0.9505F};
    // The three arrays are finite constants, so real_array has a value to dereference. Alternate
    // serves readers that do not handle the ICC profile.
    const std::string alternate = fmt::format("[/CalRGB << /WhitePoint {} /Gamma {} /Matrix {} >>]", *real_array(white),
                                              *real_array(gamma), *real_array(matrix));
    icc_dict.name("Filter", "FlateDecode").integer("N", 3).raw("Alternate", alternate).raw("Range", "[0 1 0 1 0 1]");
    PDF_TRY(writer_.stream(kIccStream, icc_dict, *compressed));

    std::string kids = "[";
    for (std::size_t i = 0; i < page_objects.size(); ++i) kids += (i ? " " : "") + reference(page_objects[i]);
    kids += "]";
    PdfDict tree;
    tree.name("Type", "Pages").raw("Kids", kids).integer("Count", static_cast<std::int64_t>(page_objects.size()));
    PDF_TRY(writer_.object(kPageTree, tree));

    const std::string description = color::profile_description(icc);
    // The size is compared first because std::equal reads as many bytes from SRGB_ICC as icc has.
    const bool builtin =
        icc.size() == color::SRGB_ICC.size() && std::equal(icc.begin(), icc.end(), color::SRGB_ICC.begin());
    PdfDict intent;
    intent.name("Type", "OutputIntent")
        .name("S", "GTS_PDFX")
        .text("OutputConditionIdentifier", description)
        .text("Info", builtin ? std::string("Corvane sRGB output intent")
                              : fmt::format("Corvane {} output intent", description))
        .reference("DestOutputProfile", kIccStream);
    PdfDict catalog;
    catalog.name("Type", "Catalog")
        .reference("Pages", kPageTree)
        .raw("OutputIntents", "[" + intent.str() + "]")
        .reference("Metadata", kXmp);
    PDF_TRY(writer_.object(kCatalog, catalog));

    const ExportMetadata clean = c_.options.metadata.sanitized();
    PdfDict info;
    info.text("Title", c_.album.settings.name).text("Creator", "Corvane").text("Producer", "Corvane");
    if (!clean.creator.empty()) info.text("Author", clean.creator);
    if (!clean.copyright_notice.empty()) info.text("Copyright", clean.copyright_notice);
    PDF_TRY(writer_.object(kInfo, info));

    const std::string packet = metadata::xmp_packet(clean, c_.album.settings.name);
    PdfDict xmp;
    xmp.name("Type", "Metadata").name("Subtype", "XML");
    PDF_TRY(writer_.stream(kXmp, xmp, std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size())));
    return writer_.finish(kCatalog, kInfo);
}

// The order is fixed: fonts are planned before the first page, because pages name them, and the
// closing objects come last, because they list the pages. This loop looks at cancel between pages;
// within a page it is up to the layers to notice it.
std::expected<void, ExportError> DocumentBuilder::build(const std::vector<PageDef>& pages) {
    if (cancelled(c_.cancel)) return std::unexpected(ExportError::cancelled());
    PDF_TRY(writer_.header());
    std::uint32_t next = kFirstFree;
    PDF_TRY(plan_document_fonts(pages, next));
    const auto total = static_cast<std::uint32_t>(pages.size());
    const std::string_view word = c_.options.mode == LabSpreadMode::Page ? "Page" : "Spread";
    if (c_.progress) c_.progress(ExportProgress::make(0, total, "pdf", fmt::format("Preparing {} {}(s)", total, word)));
    std::vector<std::uint32_t> page_objects;
    for (std::uint32_t i = 0; i < total; ++i) {
        if (cancelled(c_.cancel)) return std::unexpected(ExportError::cancelled());
        // The page takes two numbers and its pictures follow. Starting at 20, the page is 20 and
        // its content 21; a base JPEG gets 22, a raster layer 23 with its mask 24, and the next
        // page starts at 25.
        const std::uint32_t number = next;
        page_objects.push_back(number);
        next = number + 2;
        // Fresh for each page, so pictures, names and graphics states are dropped before the next
        // page is composed.
        PageBuild build;
        PDF_TRY(compose_page(pages[i], build, next));
        PDF_TRY(write_page(pages[i], build, number));
        if (c_.progress)
            c_.progress(ExportProgress::make(i + 1, total, "pdf", fmt::format("{} {}/{}", word, i + 1, total)));
    }
    return write_closing_objects(page_objects);
}

// Both ranges include their ends: 150 to 600 dpi and quality 90 to 98 pass, while 149 dpi or
// quality 99 is refused.
std::expected<void, ExportError> check_options(const PdfExportOptions& options) {
    if (options.dpi < 150 || options.dpi > 600) return std::unexpected(ExportError::invalid_dpi(options.dpi));
    if (options.image_quality < 90 || options.image_quality > 98)
        return std::unexpected(ExportError::invalid_quality(options.image_quality));
    return {};
}

}  // namespace

// Warnings alone do not stop an export, since can_export decides. The error lists the blocking
// codes with a comma between them, as in "a, b".
std::expected<void, ExportError> ensure_preflight(const Album& album, const preflight::assets::AssetIndex& assets) {
    const preflight::PreflightResult result = preflight::run_preflight_with_analysis(album, assets, nullptr, {});
    if (result.can_export) return {};
    std::string codes;
    for (const std::string& code : result.blocking_codes()) codes += (codes.empty() ? "" : ", ") + code;
    return std::unexpected(ExportError::preflight_blocked(codes));
}

// Drops the prefetcher of the page before, then starts one that render and render_strips hand on
// through their options. Without an element list it stays empty.
void RasterizerLayers::begin_page(const PageDef& page) const {
    page_prefetcher_.reset();
    const std::vector<domain::album::SpreadElement>* elements = nullptr;
    if (page.kind == PageKind::Cover) {
        if (album_.cover) elements = &album_.cover->elements;
    } else if (page.spread_index < album_.spreads.size()) {
        elements = &album_.spreads[page.spread_index].elements;
    }
    if (elements == nullptr) return;
    std::optional<rasterizer::CanvasFrame> strips;
    // Single pages get no strip frame, because render_strips paints them whole.
    if (page.kind != PageKind::Page)
        strips = rasterizer::strips_frame(album_, {page.spread_index, page.kind == PageKind::Cover});
    page_prefetcher_ = rasterizer::start_page_prefetch(*elements, dpi_, assets_, true, strips ? &*strips : nullptr);
}

// The default for renderers that cannot paint in strips: it renders the whole picture and hands it
// out in slices. The sink sees the same kind of calls, but the full canvas is in memory.
std::expected<rasterizer::StripPicture, ExportError> LayerRenderer::render_strips(
    const PageDef& page, OpRange range, std::uint32_t strip_rows, const rasterizer::StripSink& sink) const {
    auto whole = render(page, range);
    if (!whole) return std::unexpected(std::move(whole.error()));
    const auto [left, right] = rasterizer::visible_columns(whole->rgba, whole->width, whole->height);
    const rasterizer::StripPicture picture{whole->frame, whole->width, whole->height, left, right};
    // With 0 rows, top would not move and the loop would not end.
    strip_rows = std::max<std::uint32_t>(strip_rows, 1);
    const std::size_t row_bytes = std::size_t{whole->width} * 4;
    // The last strip may be shorter: 100 rows in strips of 48 go out as 48, 48 and 4.
    for (std::uint32_t top = 0; top < whole->height; top += strip_rows) {
        const std::uint32_t rows = std::min(strip_rows, whole->height - top);
        if (auto taken = sink(picture, std::span(whole->rgba).subspan(row_bytes * top, row_bytes * rows), top, rows);
            !taken)
            return std::unexpected(render_error(taken.error()));
    }
    return picture;
}

std::expected<rasterizer::StripPicture, ExportError> RasterizerLayers::render_strips(
    const PageDef& page, OpRange range, std::uint32_t strip_rows, const rasterizer::StripSink& sink) const {
    if (page.kind == PageKind::Page) return LayerRenderer::render_strips(page, range, strip_rows, sink);
    const rasterizer::RenderOptions options{range, sharpening_, true, true, page_prefetcher_};
    auto painted = rasterizer::rasterize_in_strips(album_, {page.spread_index, page.kind == PageKind::Cover}, dpi_,
                                                   assets_, options, cancel_, strip_rows, sink);
    if (!painted) return std::unexpected(render_error(painted.error()));
    return *painted;
}

// Picks the rasterizer call by page kind and converts result and error in one place, so a cancel
// becomes a cancelled export for each kind.
std::expected<LayerRaster, ExportError> RasterizerLayers::render(const PageDef& page, OpRange range) const {
    const rasterizer::RenderOptions options{range, sharpening_, true, true, page_prefetcher_};
    auto wrap = [](auto result) -> std::expected<LayerRaster, ExportError> {
        if (!result) return std::unexpected(render_error(result.error()));
        return LayerRaster{std::move(result->pixels), result->width, result->height, result->frame};
    };
    switch (page.kind) {
        case PageKind::Spread:
            return wrap(rasterizer::rasterize_spread(album_, page.spread_index, dpi_, assets_, options, cancel_));
        case PageKind::Page:
            return wrap(
                rasterizer::rasterize_page(album_, page.spread_index, page.side, dpi_, assets_, options, cancel_));
        case PageKind::Cover: return wrap(rasterizer::rasterize_cover(album_, dpi_, assets_, options, cancel_));
    }
    return std::unexpected(ExportError::pdf("unknown page kind"));
}

// Two strokes per corner, each starting at the corner and running away from the box. For x0 and y0
// of 100 and a length of 10 they end at 90, 100 and at 100, 90. y0 is the lower edge, so its
// vertical strokes go down and those of y1 go up.
std::vector<Segment> crop_mark_segments(float x0, float y0, float x1, float y1, float length) {
    return {
        {x0, y0, x0 - length, y0}, {x0, y0, x0, y0 - length}, {x1, y0, x1 + length, y0}, {x1, y0, x1, y0 - length},
        {x0, y1, x0 - length, y1}, {x0, y1, x0, y1 + length}, {x1, y1, x1 + length, y1}, {x1, y1, x1, y1 + length},
    };
}

// Keeps the order of spreads and puts the cover last. In page mode a spread gives its left page,
// then its right, and skips a missing one: a first spread with just a right page and a full second
// one give three pages. Indexes past the end are dropped, so the list can be empty, which the
// scoped export refuses.
std::vector<PageDef> scoped_pages(const Album& album, const std::vector<std::size_t>& spreads,
                                  const PdfExportOptions& options) {
    std::vector<PageDef> pages;
    for (const std::size_t index : spreads) {
        if (index >= album.spreads.size()) continue;
        const auto& spread = album.spreads[index];
        if (options.mode == LabSpreadMode::Page) {
            if (spread.left_page) pages.push_back(PageDef::page(album, index, PageSide::Left));
            if (spread.right_page) pages.push_back(PageDef::page(album, index, PageSide::Right));
        } else {
            pages.push_back(PageDef::spread(album, index));
        }
    }
    if (options.include_cover && album.cover) pages.push_back(PageDef::cover(album));
    return pages;
}

std::expected<void, ExportError> build_pdf(const BuildContext& context, const std::vector<PageDef>& pages,
                                           PdfOutput& output) {
    DocumentBuilder builder(context, output);
    return builder.build(pages);
}

// commit runs only after the whole document was written and cancel was looked at once more, so a
// failed or cancelled build returns before it.
std::expected<PdfExportSummary, ExportError> write_pdf_file(const BuildContext& context,
                                                            const std::vector<PageDef>& pages, const PdfTarget& target,
                                                            platform::fs::FileSystem* file_system) {
    platform::keep_large_buffers_mapped();
    auto output = AtomicFileOutput::create(target, file_system);
    if (!output) return std::unexpected(std::move(output.error()));
    // Counting what went out gives the size without asking the file again.
    struct CountingOutput final : PdfOutput {
        explicit CountingOutput(PdfOutput& inner) : inner(inner) {}
        std::expected<void, ExportError> write(std::span<const std::uint8_t> bytes) override {
            // Counted before the write; after a failed write the total is not used, since the
            // export returns the error.
            count += bytes.size();
            return inner.write(bytes);
        }
        PdfOutput& inner;
        std::uint64_t count = 0;
    } counting(*output);
    // Paced until the file is in place: flushing a large file to the disk takes a while too.
    ProgressPacer pacer(context.progress);
    const ProgressSink send = [&pacer](const ExportProgress& record) { pacer.send(record); };
    // The sink is swapped only when the caller has one: send is a filled function even without a
    // listener, and the builder would then make records for nobody.
    const BuildContext paced{context.album,  context.options,
                             context.layers, context.progress ? send : context.progress,
                             context.cancel, context.pipeline};
    PDF_TRY(build_pdf(paced, pages, counting));
    if (cancelled(context.cancel)) return std::unexpected(ExportError::cancelled());
    PDF_TRY(output->commit());
    return PdfExportSummary{text::utf8_lossy(target.path.string()),
                            static_cast<std::uint32_t>(pages.size()),
                            counting.count,
                            context.options.dpi,
                            context.options.mode == LabSpreadMode::Page ? "page" : "spread",
                            context.options.watermark.has_value()};
}

// Options, preflight, cancel, scope and page list are settled before write_pdf_file creates the
// output, so a refusal here comes before any work on the target. No scope means scope::All.
std::expected<PdfExportSummary, ExportError> export_pdf_scoped_with_progress_and_color(
    const Album& album, const PdfTarget& target, const PdfExportOptions& options,
    const preflight::assets::AssetIndex& assets, const std::optional<ExportScope>& scope, const ProgressSink& progress,
    const std::atomic<bool>* cancel, const color::OutputPipeline* pipeline) {
    PDF_TRY(check_options(options));
    PDF_TRY(ensure_preflight(album, assets));
    if (cancelled(cancel)) return std::unexpected(ExportError::cancelled());
    const ExportScope chosen = scope.value_or(ExportScope(scope::All{}));
    auto spreads = chosen.resolve(album);
    if (!spreads) return std::unexpected(std::move(spreads.error()));
    const std::vector<PageDef> pages = scoped_pages(album, *spreads, options);
    if (pages.empty()) return std::unexpected(ExportError::pdf("album has no pages"));
    const RasterizerLayers layers(album, assets, options.dpi, options.sharpening, cancel);
    const BuildContext context{album, options, layers, progress, cancel, pipeline};
    return write_pdf_file(context, pages, target);
}

// Writes the cover as a document of one page, without progress or cancel. The cover is tested
// before PageDef::cover and trim_box need it.
std::expected<PdfExportSummary, ExportError> export_cover_pdf_with_color(const Album& album, const PdfTarget& target,
                                                                         const PdfExportOptions& options,
                                                                         const preflight::assets::AssetIndex& assets,
                                                                         const color::OutputPipeline* pipeline) {
    PDF_TRY(check_options(options));
    if (!album.cover) return std::unexpected(ExportError::cover_missing());
    PDF_TRY(ensure_preflight(album, assets));
    const std::vector<PageDef> pages{PageDef::cover(album)};
    const RasterizerLayers layers(album, assets, options.dpi, options.sharpening, nullptr);
    const ProgressSink none;
    const BuildContext context{album, options, layers, none, nullptr, pipeline};
    auto summary = write_pdf_file(context, pages, target);
    // write_pdf_file reports "page" when options.mode is Page; a cover export is reported as
    // "spread" in either mode.
    if (summary) summary->mode = "spread";
    return summary;
}

}  // namespace folio_harbor::export_engine::pdf
