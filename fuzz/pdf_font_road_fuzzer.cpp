// Arbitrary bytes as the font file of a print PDF: planning (the subset and its widths) and
// writing the font objects either succeed or end with a "pdf_error" or "font_not_embeddable",
// never a crash. The first two bytes choose how many glyphs the text uses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export_engine/pdf/fonts.hpp"
#include "export_engine/pdf/pdf_writer.hpp"

namespace pdf = folio_harbor::export_engine::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
    pdf::FontUsageMap usage;
    pdf::FontUsage& use = usage[pdf::FontKey{"inter", 400, (data[0] & 1) != 0, 0}];
    use.file.bytes = file;
    const unsigned glyphs = 1 + data[1] % 64;
    for (unsigned g = 0; g < glyphs; ++g) {
        const auto id = static_cast<std::uint16_t>(g * (1 + data[0]));
        use.glyphs.insert(id);
        use.texts.emplace(id, g % 5 == 0 ? std::string() : std::string(1, static_cast<char>('a' + g % 26)));
    }
    std::uint32_t next = 6;
    auto plans = pdf::plan_fonts(usage, next);
    if (!plans) {
        const auto code = plans.error().code();
        if (code != "pdf_error" && code != "font_not_embeddable") std::abort();
        return 0;
    }
    if (next != 11 || plans->plans.size() != 1) std::abort();
    pdf::MemoryOutput output;
    pdf::PdfWriter writer(output);
    auto written = pdf::write_fonts(writer, *plans);
    if (!written && written.error().code() != "pdf_error") std::abort();
    return 0;
}
