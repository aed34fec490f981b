#pragma once

// The error of every analysis operation, with its fixed code and display text.

#include <string>
#include <string_view>

namespace folio_harbor::image_engine::vision {

class AnalysisError {
public:
    enum class Kind { ProviderUnavailable, UnreadableImage, RequestFailed, Cancelled, Storage };

    static AnalysisError provider_unavailable(std::string text) { return {Kind::ProviderUnavailable, std::move(text)}; }
    static AnalysisError unreadable_image(std::string text) { return {Kind::UnreadableImage, std::move(text)}; }
    static AnalysisError request_failed(std::string text) { return {Kind::RequestFailed, std::move(text)}; }
    static AnalysisError cancelled() { return {Kind::Cancelled, {}}; }
    static AnalysisError storage(std::string text) { return {Kind::Storage, std::move(text)}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    // "analysis_provider_unavailable", "analysis_image_error", "analysis_request_failed",
    // "analysis_cancelled", "analysis_storage_error".
    [[nodiscard]] std::string_view code() const;
    // The variant's prefix and the carried text ("vision request failed: ...").
    [[nodiscard]] std::string display() const;
    // code, ": ", display: the reply of the analysis commands.
    [[nodiscard]] std::string coded() const;

    friend bool operator==(const AnalysisError&, const AnalysisError&) = default;

private:
    AnalysisError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

}  // namespace folio_harbor::image_engine::vision
