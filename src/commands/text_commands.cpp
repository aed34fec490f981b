#include "commands/text_commands.hpp"

#include <array>
#include <optional>
#include <string>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "text/base64.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/language.hpp"
#include "text_engine/shaping.hpp"
#include "text_engine/system_fonts.hpp"

namespace folio_harbor::commands {

namespace te = text_engine;

namespace {

struct TextMeasureReply {
    std::uint32_t line_count = 0;
    float total_height_mm = 0;
    float max_line_width_mm = 0;
};

[[maybe_unused]] const json::Fields<TextMeasureReply>& json_record(json::Tag<TextMeasureReply>) {
    static const json::Fields<TextMeasureReply> fields{
        "TextMeasure",
        json::field("lineCount", &TextMeasureReply::line_count),
        json::field("totalHeightMm", &TextMeasureReply::total_height_mm),
        json::field("maxLineWidthMm", &TextMeasureReply::max_line_width_mm),
    };
    return fields;
}

std::expected<std::string, CommandError> system_font_face_data(const std::string& id, bool bold, bool preview) {
    auto bytes = te::face_bytes_for_webview(id, bold, preview);
    if (!bytes) return std::unexpected(CommandError("font_unavailable: " + id));
    return text::encode_base64(*bytes);
}

std::expected<TextMeasureReply, te::TextShapeError> measure_text(const std::string& content,
                                                                 const te::TextStyleMm& style,
                                                                 const std::optional<std::string>& language) {
    const auto measure = CORVANE_TRY(te::measure_text_in(content, style, te::command_language_tag(language)));
    return TextMeasureReply{measure.line_count, measure.total_height_mm, measure.max_line_width_mm};
}

// Runs `work` (which answers `invoke`) here when the family is at hand, else on the worker
// pool with the invoke moved into the task.
template <class Work>
void run_with_family(Invoke& invoke, const std::string& font_family_id, Work work) {
    if (invoke.app == nullptr || te::at_hand(font_family_id)) {
        work(invoke);
        return;
    }
    TaskRunner& runner = invoke.app->tasks();
    // A task the runner cannot start is destroyed unrun, and its pending reply answers.
    runner.spawn([call = std::move(invoke), work = std::move(work)]() mutable { work(call); });
}

// list_available_fonts: no arguments; the 13 carried families (FontInfo), in catalog order.
void wrap_list_available_fonts(Invoke& invoke) { invoke.reply.ok(json::to_value(te::font_info_list())); }

// list_system_fonts: no arguments; the installed families (FontInfo); may wait for the scan.
void wrap_list_system_fonts(Invoke& invoke) { invoke.reply.ok(json::to_value(te::system_font_info_list())); }

// system_font_face_data: `fontFamilyId`, `bold`, `preview`; the face's bytes in padded Base64,
// or "font_unavailable: <id>".
void wrap_system_font_face_data(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("fontFamilyId"));
    CORVANE_TRY_ARG(invoke, bold, args.required<bool>("bold"));
    CORVANE_TRY_ARG(invoke, preview, args.required<bool>("preview"));
    reply(invoke, system_font_face_data(id, bold, preview));
}

// shape_text_cmd: `content`, `style` (TextStyleMm), `boxWidthMm`, `boxHeightMm`, `language`
// (optional); the ShapedTextMm, or "<code>: <message>".
void wrap_shape_text_cmd(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, content, args.required<std::string>("content"));
    CORVANE_TRY_ARG(invoke, style, args.required<te::TextStyleMm>("style"));
    CORVANE_TRY_ARG(invoke, box_width, args.required<float>("boxWidthMm"));
    CORVANE_TRY_ARG(invoke, box_height, args.required<float>("boxHeightMm"));
    CORVANE_TRY_ARG(invoke, language, args.optional<std::string>("language"));
    const std::string family = style.font_family_id;
    run_with_family(invoke, family,
                    [content = std::move(content), style = std::move(style), box_width, box_height,
                     language = std::move(language)](Invoke& call) {
                        reply(call, te::shape_text_in_box(content, style, box_width, box_height,
                                                          te::command_language_tag(language)));
                    });
}

// measure_text_cmd: `content`, `style`, `language` (optional); {lineCount, totalHeightMm,
// maxLineWidthMm}, or "<code>: <message>".
void wrap_measure_text_cmd(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, content, args.required<std::string>("content"));
    CORVANE_TRY_ARG(invoke, style, args.required<te::TextStyleMm>("style"));
    CORVANE_TRY_ARG(invoke, language, args.optional<std::string>("language"));
    const std::string family = style.font_family_id;
    run_with_family(invoke, family,
                    [content = std::move(content), style = std::move(style), language = std::move(language)](
                        Invoke& call) { reply(call, measure_text(content, style, language)); });
}

// The font lists read files (the system scan, the faces' bytes), so they run on the worker
// pool. Shaping and measuring answer inside the dispatch, except on a "system:" family's
// first use, which waits for the scan and reads the faces: that one moves to the workers
// (run_with_family) so as not to hold the dispatch meanwhile.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"list_available_fonts", CommandMode::AtOnce, wrap_list_available_fonts},
    {"list_system_fonts", CommandMode::Task, wrap_list_system_fonts},
    {"measure_text_cmd", CommandMode::AtOnce, wrap_measure_text_cmd},
    {"shape_text_cmd", CommandMode::AtOnce, wrap_shape_text_cmd},
    {"system_font_face_data", CommandMode::Task, wrap_system_font_face_data},
});

}  // namespace

std::span<const CommandRow> text_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
