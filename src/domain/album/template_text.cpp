#include "domain/album/template_text.hpp"

#include <fmt/format.h>

#include "json/parse.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::domain::album {

std::string template_error(std::string_view code, std::string_view detail) { return fmt::format("{}: {}", code, detail); }

std::string template_too_large_error() { return template_error(kTemplateTooLarge, "template exceeds 2 MB"); }

std::string_view path_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool has_extension(std::string_view path, std::string_view extension) {
    return text::equals_ignoring_ascii_case(path_extension(path), extension);
}

std::expected<void, std::string> ensure_extension(std::string_view path) {
    if (has_extension(path, kTemplateExtension)) return {};
    return std::unexpected(template_error(kTemplateBadExtension, fmt::format("expected a .{} file", kTemplateExtension)));
}

std::expected<void, std::string> validate_template_json(std::string_view text) {
    if (text.size() > kMaxTemplateBytes) return std::unexpected(template_too_large_error());
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(template_error(kTemplateInvalidJson, parsed.error().message()));
    const json::Value* format = parsed->find("format");
    const auto marker = format != nullptr ? format->as_str() : std::nullopt;
    if (!marker || *marker != kTemplateFormatMarker) {
        return std::unexpected(
            template_error(kTemplateBadFormat, fmt::format("missing \"format\": \"{}\"", kTemplateFormatMarker)));
    }
    return {};
}

}  // namespace folio_harbor::domain::album
