/*
 * Builds the errors an export can end with, each a kind, a stable code for programs and a message
 * for people. Named factories keep the three consistent, and most put a fixed prefix before the
 * caller's text. Errors of the rasterizer and the PSD writer are wrapped so that their own, finer
 * codes survive. At the end of the path error_string joins code and message into one line and logs
 * it.
 */
#include "export_engine/export_error.hpp"

#include <utility>

#include <fmt/format.h>

#include "diagnostics/log.hpp"

namespace folio_harbor::export_engine {

using rasterizer::RasterizeError;

// These codes reach callers unchanged through ExportError::psd, so a PSD input or output failure
// reads "psd.io" while others read "io_error".
std::string_view PsdError::code() const {
    switch (kind_) {
        case Kind::TooLarge: return "psd.too_large";
        case Kind::Invalid: return "psd.invalid";
        case Kind::Io: return "psd.io";
    }
    return "psd.invalid";
}

// The codes passed in here are string literals or come from functions that return literals, so a
// view of them never dangles; a new factory should keep to that.
ExportError::ExportError(Kind kind, std::string_view code, std::string message)
    : kind_(kind), code_(code), message_(std::move(message)) {}

// Formats and checks nothing: the range is plain text, so it has to be edited along with the check
// that enforces it. A value of 100 gives "invalid DPI 100 (allowed 150..=600)".
ExportError ExportError::invalid_dpi(std::uint32_t dpi) {
    return {Kind::InvalidDpi, "invalid_dpi", fmt::format("invalid DPI {} (allowed 150..=600)", dpi)};
}
ExportError ExportError::invalid_quality(std::uint8_t quality) {
    // The cast hands fmt a plain integer, so the message shows digits such as 85 and not a
    // character.
    return {Kind::InvalidQuality, "invalid_quality",
            fmt::format("invalid JPEG quality {} (allowed 90..=98)", static_cast<unsigned>(quality))};
}
ExportError ExportError::invalid_spread_index(std::size_t index) {
    // The index is printed as passed, counted from zero, with no shift to a page number.
    return {Kind::InvalidSpreadIndex, "invalid_spread_index", fmt::format("spread index {} is out of range", index)};
}
ExportError ExportError::missing_page(std::size_t spread_index, domain::album::PageSide side) {
    const std::string_view name = side == domain::album::PageSide::Left ? "Left" : "Right";
    return {Kind::MissingPage, "missing_page", fmt::format("page {} does not exist on spread {}", name, spread_index)};
}
// The text goes in as an argument, not as part of the format string, so braces inside it are
// printed as they are. The same holds for the other factories that take text.
ExportError ExportError::preflight_blocked(std::string_view text) {
    return {Kind::PreflightBlocked, "preflight_blocked", fmt::format("preflight blocked the export: {}", text)};
}
ExportError ExportError::cover_missing() { return {Kind::CoverMissing, "cover_missing", "cover is not defined"}; }
ExportError ExportError::invalid_cover_geometry(std::string_view text) {
    return {Kind::InvalidCoverGeometry, "invalid_cover_geometry", fmt::format("invalid cover geometry: {}", text)};
}
ExportError ExportError::lab_profile(std::string_view text) {
    return {Kind::LabProfile, "lab_profile_error", fmt::format("lab profile error: {}", text)};
}
ExportError ExportError::pdf(std::string_view text) {
    return {Kind::Pdf, "pdf_error", fmt::format("PDF error: {}", text)};
}
ExportError ExportError::font_not_embeddable(std::string_view family) {
    return {Kind::FontNotEmbeddable, "font_not_embeddable",
            fmt::format("the font \"{}\" does not allow embedding, so it cannot go into a PDF; choose another "
                        "font or export JPEG",
                        family)};
}
ExportError ExportError::collect(std::string_view text) {
    return {Kind::Collect, "collect_error", fmt::format("collect error: {}", text)};
}
// The kind is the general Rasterize, while the code names the precise cause, such as
// "missing_asset".
ExportError ExportError::rasterize(const RasterizeError& error) {
    ExportError wrapped{Kind::Rasterize, rasterize_code(error.kind()),
                        fmt::format("rasterization failed: {}", error.message())};
    // Kept beside the general kind because is_cancelled needs it; without it, a cancellation
    // noticed inside the rasterizer would count as a failure.
    wrapped.rasterize_kind_ = error.kind();
    return wrapped;
}
// Goes through io_text so that file system errors and plain system texts share one code and
// prefix.
ExportError ExportError::io(const platform::fs::FsError& error) { return io_text(error.message()); }
ExportError ExportError::io_text(std::string_view system_text) {
    return {Kind::Io, "io_error", fmt::format("I/O error: {}", system_text)};
}
ExportError ExportError::jpeg_encode(std::string_view text) {
    return {Kind::JpegEncode, "jpeg_encode_error", fmt::format("JPEG encoder error: {}", text)};
}
ExportError ExportError::webp_encode(std::string_view text) {
    return {Kind::WebpEncode, "webp_encode_error", fmt::format("WebP encoder error: {}", text)};
}
ExportError ExportError::icc_profile(std::string_view text) {
    return {Kind::IccProfile, "icc_profile_error", fmt::format("ICC profile error: {}", text)};
}
ExportError ExportError::invalid_scope(std::string_view text) {
    return {Kind::InvalidScope, "invalid_scope", fmt::format("invalid export scope: {}", text)};
}
ExportError ExportError::invalid_file_name_template(std::string_view text) {
    return {Kind::InvalidFileNameTemplate, "invalid_file_name_template",
            fmt::format("invalid file name template: {}", text)};
}
ExportError ExportError::watermark_logo(std::string_view text) {
    return {Kind::WatermarkLogo, "watermark_logo_error", fmt::format("logo watermark error: {}", text)};
}
ExportError ExportError::invalid_proof_options(std::string_view text) {
    return {Kind::InvalidProofOptions, "invalid_proof_options", fmt::format("invalid proof package option: {}", text)};
}
ExportError ExportError::psd(const PsdError& error) {
    return {Kind::Psd, error.code(), fmt::format("PSD error: {}", error.message())};
}
ExportError ExportError::invalid_social_options(std::string_view text) {
    return {Kind::InvalidSocialOptions, "invalid_social_options", fmt::format("invalid share option: {}", text)};
}
ExportError ExportError::cancelled() { return {Kind::Cancelled, "cancelled", "export was cancelled"}; }

// A cancellation arrives in two forms: made by cancelled(), or wrapped by rasterize() with the
// kind Rasterize. Callers should ask here, since comparing the kind alone misses the second.
bool ExportError::is_cancelled() const {
    return kind_ == Kind::Cancelled || rasterize_kind_ == RasterizeError::Kind::Cancelled;
}

// "invalid_spread_index", "cover_missing" and "cancelled" are spelled exactly as in the factories
// above, so whoever goes by the code sees one condition wherever it was detected. Change both
// places together.
std::string_view rasterize_code(RasterizeError::Kind kind) {
    switch (kind) {
        case RasterizeError::Kind::InvalidSpreadIndex: return "invalid_spread_index";
        case RasterizeError::Kind::MissingCover: return "cover_missing";
        case RasterizeError::Kind::MissingAsset: return "missing_asset";
        case RasterizeError::Kind::ImageDecode: return "image_decode_error";
        case RasterizeError::Kind::TextShape: return "text_shape_error";
        case RasterizeError::Kind::UnsupportedShapingVersion: return "unsupported_shaping_version";
        case RasterizeError::Kind::InvalidGeometry: return "invalid_geometry";
        case RasterizeError::Kind::InvalidColor: return "invalid_color";
        case RasterizeError::Kind::Cancelled: return "cancelled";
    }
    // Reached only by a value outside the listed kinds; it keeps the function returning a valid
    // code.
    return "invalid_geometry";
}

// Each call also writes a log record at Error level, cancellations included, so call it once per
// error, where the error is handed on. The line reads like "cancelled: export was cancelled".
std::string error_string(const ExportError& error) {
    std::string text = fmt::format("{}: {}", error.code(), error.message());
    diagnostics::log::record(diagnostics::log::LogLevel::Error, "export", text);
    return text;
}

}  // namespace folio_harbor::export_engine
