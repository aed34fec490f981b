#pragma once

// The one error of all export code (PDF, JPEG, PSD, covers, collect, client packages):
// a stable lower-case code per kind, the message the user reads, and error_string, the
// reply text "<code>: <message>" that also goes into the session log.
//
// The codes are a contract with the interface, which splits a reply at its first colon
// and maps the code to a translation key; only the PSD writer's codes carry a dot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/spread/enums.hpp"
#include "platform/fs/fs_error.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::export_engine {

// The error of the PSD file writer, wrapped by ExportError::psd.
class PsdError {
public:
    enum class Kind { TooLarge, Invalid, Io };

    [[nodiscard]] static PsdError too_large(std::string text) { return PsdError(Kind::TooLarge, std::move(text)); }
    [[nodiscard]] static PsdError invalid(std::string text) { return PsdError(Kind::Invalid, std::move(text)); }
    [[nodiscard]] static PsdError io(const platform::fs::FsError& error) { return PsdError(Kind::Io, error.message()); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // "psd.too_large", "psd.invalid", "psd.io"
    [[nodiscard]] std::string_view code() const;
    [[nodiscard]] const std::string& message() const { return message_; }

    friend bool operator==(const PsdError&, const PsdError&) = default;

private:
    PsdError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

class ExportError {
public:
    // In declaration order; the code of each is in code().
    enum class Kind {
        InvalidDpi,
        InvalidQuality,
        InvalidSpreadIndex,
        MissingPage,
        PreflightBlocked,
        CoverMissing,
        InvalidCoverGeometry,
        LabProfile,
        Pdf,
        FontNotEmbeddable,
        Collect,
        Rasterize,
        Io,
        JpegEncode,
        WebpEncode,
        IccProfile,
        InvalidScope,
        InvalidFileNameTemplate,
        WatermarkLogo,
        InvalidProofOptions,
        Psd,
        InvalidSocialOptions,
        Cancelled,
    };

    // "invalid DPI <dpi> (allowed 150..=600)"
    [[nodiscard]] static ExportError invalid_dpi(std::uint32_t dpi);
    // "invalid JPEG quality <q> (allowed 90..=98)"
    [[nodiscard]] static ExportError invalid_quality(std::uint8_t quality);
    // "spread index <i> is out of range"
    [[nodiscard]] static ExportError invalid_spread_index(std::size_t index);
    // "page Left|Right does not exist on spread <i>"
    [[nodiscard]] static ExportError missing_page(std::size_t spread_index, domain::album::PageSide side);
    // "preflight blocked the export: <text>"
    [[nodiscard]] static ExportError preflight_blocked(std::string_view text);
    // "cover is not defined"
    [[nodiscard]] static ExportError cover_missing();
    // "invalid cover geometry: <text>"
    [[nodiscard]] static ExportError invalid_cover_geometry(std::string_view text);
    // "lab profile error: <text>"
    [[nodiscard]] static ExportError lab_profile(std::string_view text);
    // "PDF error: <text>"
    [[nodiscard]] static ExportError pdf(std::string_view text);
    // "the font "<family>" does not allow embedding, ..."
    [[nodiscard]] static ExportError font_not_embeddable(std::string_view family);
    // "collect error: <text>"
    [[nodiscard]] static ExportError collect(std::string_view text);
    // "rasterization failed: <the render error's text>", coded by the render error's kind
    [[nodiscard]] static ExportError rasterize(const rasterizer::RasterizeError& error);
    // "I/O error: <the system's text>"
    [[nodiscard]] static ExportError io(const platform::fs::FsError& error);
    [[nodiscard]] static ExportError io_text(std::string_view system_text);
    // "JPEG encoder error: <text>"
    [[nodiscard]] static ExportError jpeg_encode(std::string_view text);
    // "WebP encoder error: <text>"
    [[nodiscard]] static ExportError webp_encode(std::string_view text);
    // "ICC profile error: <text>"
    [[nodiscard]] static ExportError icc_profile(std::string_view text);
    // "invalid export scope: <text>"
    [[nodiscard]] static ExportError invalid_scope(std::string_view text);
    // "invalid file name template: <text>"
    [[nodiscard]] static ExportError invalid_file_name_template(std::string_view text);
    // "logo watermark error: <text>"
    [[nodiscard]] static ExportError watermark_logo(std::string_view text);
    // "invalid proof package option: <text>"
    [[nodiscard]] static ExportError invalid_proof_options(std::string_view text);
    // "PSD error: <the PSD error's text>", coded by the PSD error's kind
    [[nodiscard]] static ExportError psd(const PsdError& error);
    // "invalid share option: <text>"
    [[nodiscard]] static ExportError invalid_social_options(std::string_view text);
    // "export was cancelled"
    [[nodiscard]] static ExportError cancelled();

    [[nodiscard]] Kind kind() const { return kind_; }
    // The reply code: the kind's own, or for a wrapped render or PSD error the wrapped one's.
    [[nodiscard]] std::string_view code() const { return code_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    // The wrapped render error's kind (Rasterize only).
    [[nodiscard]] std::optional<rasterizer::RasterizeError::Kind> rasterize_kind() const { return rasterize_kind_; }
    // A cancel, whether the export saw it itself or the render it asked for did.
    [[nodiscard]] bool is_cancelled() const;

    friend bool operator==(const ExportError&, const ExportError&) = default;

private:
    ExportError(Kind kind, std::string_view code, std::string message);

    Kind kind_;
    std::string code_;
    std::string message_;
    std::optional<rasterizer::RasterizeError::Kind> rasterize_kind_;
};

// The code of a render error's kind when an export wraps it ("missing_asset", ...).
[[nodiscard]] std::string_view rasterize_code(rasterizer::RasterizeError::Kind kind);

// "<code>: <message>". Also records the text in the session log at level error with the
// source "export" (the log cuts it; the returned text is whole). Never fails.
[[nodiscard]] std::string error_string(const ExportError& error);

}  // namespace folio_harbor::export_engine
