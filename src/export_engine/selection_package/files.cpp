/*
 * Turns encoded frames into one or more self-contained HTML pages that stay under a byte budget.
 * build_files splits the frames by size, fills a manifest for each section and, if asked, renders
 * it through assemble_html. A page is the embedded template with four markers replaced in one
 * pass, one by the manifest as JSON and another by static markup that carries the pictures. Both
 * renderers write to a sink, so a page can be streamed or collected in a string.
 * SelectionFile::recode swaps in another reply code later and renders again from the same
 * manifest, which therefore has to keep its pictures.
 */
#include "export_engine/selection_package/files.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "color/digest.hpp"
#include "domain/client_note/client_note.hpp"
#include "export_engine/file_name.hpp"
#include "export_engine/offline_viewer/shell.hpp"
#include "export_engine/proof_package/cyrb53.hpp"
#include "export_engine/proof_package/render.hpp"
#include "json/write.hpp"
#include "platform/fs/target_path.hpp"
#include "text/white_space.hpp"

extern "C" {
extern const char corvane_client_selection_page_html[];
extern const unsigned long corvane_client_selection_page_html_size;
}

namespace folio_harbor::export_engine::selection_package {
namespace {

using offline_viewer::escape_html;
using offline_viewer::fallback_word;

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again. The token must not be empty, as an empty one matches everywhere and the loop
// would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string section_line(const SelectionManifest& m) {
    std::string line = fallback_word(m.locale, "section");
    replace_all(line, "{k}", std::to_string(m.section.index));
    replace_all(line, "{n}", std::to_string(m.section.count));
    replace_all(line, "{a}", std::to_string(m.section.first));
    replace_all(line, "{b}", std::to_string(m.section.last));
    return line;
}

// "Section 2/3" of the word "Section {k}/{n} · photos {a}–{b}".
std::string section_label(preferences::LanguagePreference language, std::uint32_t k, std::uint32_t n) {
    std::string word = fallback_word(language, "section");
    // Cutting before the substitutions drops {a} and {b}, for which this function has no values. A
    // word without the separator is kept whole.
    const std::size_t cut = word.find(" \u00b7 ");
    if (cut != std::string::npos) word.resize(cut);
    replace_all(word, "{k}", std::to_string(k));
    replace_all(word, "{n}", std::to_string(n));
    return word;
}

// Unset and blank values give no contact without asking the rule; otherwise the rule sees the
// trimmed text and may itself answer none.
std::optional<std::string> contact_of(const std::optional<std::string>& value,
                                      std::optional<std::string> (*rule)(std::string_view)) {
    if (!value) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return rule(trimmed);
}

}  // namespace

std::string_view selection_page_template() {
    return {corvane_client_selection_page_html, corvane_client_selection_page_html_size};
}

// The code is minted from the package id and the attempt, so a caller that needs another code for
// the same package raises the attempt. The label always carries the same code as the reply.
proof_package::ProofReply selection_reply(std::string_view package_id, std::uint32_t attempt,
                                          preferences::LanguagePreference language) {
    proof_package::ProofReply reply;
    reply.kind = "S";
    reply.code = offline_viewer::mint_code(package_id, attempt);
    reply.label = "S1-" + reply.code;
    reply.heading = fallback_word(language, "selectionHeading");
    return reply;
}

// The first 16 hex digits (64 bits) of the SHA-256 of "seed|generated_at". Equal inputs give the
// same id again; build_files appends "-1", "-2" and so on for the sections.
std::string base_id(std::string_view seed, std::string_view generated_at) {
    const std::string text = fmt::format("{}|{}", seed, generated_at);
    return color::sha256_hex(
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        .substr(0, 16);
}

// Splits the frames into contiguous, non-empty [first, end) ranges of similar byte size. It starts
// from the smallest section count the total allows, places each frame by the midpoint of its bytes
// and retries with one section more while a range is too large. The 128-bit type keeps the
// products of count and byte sums from overflowing.
std::vector<std::pair<std::size_t, std::size_t>> split_sections(std::span<const std::uint64_t> sizes,
                                                                std::uint64_t budget) {
    using Wide = unsigned __int128;
    if (sizes.empty()) return {};
    Wide total = 0;
    for (const std::uint64_t s : sizes) total += s;
    // With all sizes zero this avoids a division by zero, and every frame lands in one range.
    if (total == 0) total = 1;
    // The page's own bytes come off the budget first. A budget that does not exceed them leaves a
    // room of 1, which avoids both an unsigned wrap and a zero divisor.
    const std::uint64_t room = budget > kPageBytes ? budget - kPageBytes : 1;
    // Rounds up: 40 bytes of frames with a room of 25 start at (40 + 24) / 25 = 2 sections.
    Wide j = std::max<Wide>(1, (total + room - 1) / room);
    for (;;) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        Wide before = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // The frame's midpoint, as a share of the total, times j. For four frames of 10 and j
            // = 2 the values are 20/80, 60/80, 100/80 and 140/80, so the targets are 0, 0, 1, 1
            // and the ranges [0, 2) and [2, 4).
            Wide t = j * (2 * before + sizes[i]) / (2 * total);
            // A zero-sized frame at the very end has its midpoint at the total, which would give j
            // itself.
            t = std::min(t, j - 1);
            // The first frame always opens a range because ranges is still empty, so back() is
            // valid here. A jump over several targets opens just one range, so there may be fewer
            // than j ranges.
            if (t < ranges.size()) {
                ranges.back().second = i + 1;
            } else {
                ranges.emplace_back(i, i + 1);
            }
            before += sizes[i];
        }
        const bool fits = std::all_of(ranges.begin(), ranges.end(), [&](const auto& r) {
            // A single frame cannot be split further, so it passes even when it is larger than the
            // room.
            if (r.second - r.first < 2) return true;
            Wide sum = 0;
            for (std::size_t i = r.first; i < r.second; ++i) sum += sizes[i];
            return sum <= room;
        });
        // Three frames of 30 with a room of 50 start at j = 2 and give sums of 30 and 60; 60 is
        // too much, so j = 3 puts each in its own range. Stopping once j reaches the frame count
        // bounds the loop.
        if (fits || j >= sizes.size()) return ranges;
        ++j;
    }
}

// The pictures are left out on purpose of size: they appear once, in the static markup, where the
// image id "f-" plus n matches the n given here.
json::Value manifest_to_value(const SelectionManifest& m) {
    json::Array frames;
    frames.reserve(m.frames.size());
    for (const SelectionFrame& f : m.frames) {
        json::Object frame{{"n", f.n}, {"name", f.name}, {"w", f.w}, {"h", f.h}};
        // "rec" is present only when true and "note" only when there is one, whereas "limit" is
        // always written, as null when unset.
        if (f.rec) frame.insert_or_assign("rec", true);
        frames.emplace_back(std::move(frame));
    }
    json::Object out{
        {"format", "corvane.selection"}, {"version", 1}, {"packageId", m.package_id}, {"title", m.title},
        {"replyTitle", m.reply_title},
    };
    proof_package::append_envelope(out,
                                   {m.studio, m.studio_logo, m.locale, m.generated_at_iso, m.pin, m.reply, m.contact});
    if (m.note) out.insert_or_assign("note", *m.note);
    out.insert_or_assign("limit", m.limit ? json::Value(*m.limit) : json::Value(nullptr));
    out.insert_or_assign("section", json::Object{{"index", m.section.index},
                                                 {"count", m.section.count},
                                                 {"first", m.section.first},
                                                 {"last", m.section.last}});
    out.insert_or_assign("frames", std::move(frames));
    return json::Value(std::move(out));
}

// Writes the section in pieces, the head first and then each frame, so the pictures need not be
// gathered in one more large string. The sink gets views that hold only for the duration of the
// call.
void no_script_selection_into(const SelectionManifest& m, const std::function<void(std::string_view)>& sink) {
    auto word = [&](std::string_view key) { return escape_html(fallback_word(m.locale, key)); };
    const bool locked = m.pin.has_value();
    std::string head;
    head += "<section id=\"nojs\" class=\"nojs\" data-testid=\"offline-no-script\">";
    head += "<h1>" + escape_html(m.title) + "</h1>";
    if (m.section.count > 1)
        head +=
            "<p class=\"section\" data-testid=\"select-no-script-section\">" + escape_html(section_line(m)) + "</p>";
    head += offline_viewer::no_script_note(m.locale, m.note, locked);
    head += "<h2>" + word("selNoScriptTitle") + "</h2><p>" + word("noScriptWhy") + "</p><p>" + word("selNoScriptHow") +
            "</p>";
    // With a PIN set, this markup shows the lock text in place of the reply line and its
    // instructions.
    if (locked) {
        head += "<p class=\"nojs-lock\">" + word("selLocked") + "</p>";
    } else {
        const std::string line =
            escape_html(offline_viewer::reply_header_line(m.reply.heading, m.reply_title, m.reply.label));
        head += "<h2>" + word("selManualTitle") + "</h2><p>" + word("selManualHow") +
                "</p><pre class=\"nojs-line\" data-testid=\"offline-no-script-label\">" + line + "</pre><p>" +
                word("selManualLines") + "</p><pre class=\"nojs-example\">" + word("selManualExample") + "</pre><p>" +
                word("selManualOnce") + "</p>";
    }
    head += "<div class=\"grid\" data-testid=\"select-no-script-grid\">";
    sink(head);
    const std::string badge = "<span class=\"rec\">" + word("recommended") + "</span>";
    for (const SelectionFrame& f : m.frames) {
        sink(
            fmt::format("<figure><div class=\"ph\"><img id=\"f-{}\" loading=\"lazy\" decoding=\"async\" width=\"{}\" "
                        "height=\"{}\" alt=\"{}\" src=\"",
                        f.n, f.w, f.h, f.n));
        // Picture strings are large, so one without special characters goes to the sink as it is,
        // saving the copy that escaping makes.
        if (f.picture.find_first_of("&<>\"") == std::string::npos) {
            sink(f.picture);
        } else {
            sink(escape_html(f.picture));
        }
        sink(fmt::format("\"></div><figcaption><span class=\"num\">{}</span>{}</figcaption></figure>", f.n,
                         f.rec ? std::string_view(badge) : std::string_view()));
    }
    sink("</div></section>");
}

std::string no_script_selection(const SelectionManifest& m) {
    // The reserve is only an estimate, 360 bytes of markup per frame plus the head; a longer
    // result still fits, at the cost of a reallocation.
    std::size_t reserve = 4096;
    for (const SelectionFrame& f : m.frames) reserve += f.picture.size() + 360;
    std::string out;
    out.reserve(reserve);
    no_script_selection_into(m, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// Finds the nearest of the four markers, writes the template text before it and then its
// replacement. Only the template is searched, never the inserted text, so a title that happens to
// contain "{{TITLE}}" stays as typed.
std::expected<void, ExportError> assemble_html_into(const SelectionManifest& m,
                                                    const std::function<void(std::string_view)>& sink) {
    const std::string data = proof_package::script_safe_json(json::write_compact(manifest_to_value(m)));
    const std::string title = escape_html(m.reply_title);
    const std::string open = offline_viewer::html_open(m.locale, m.pin.has_value());
    const std::string page = offline_viewer::inline_shell(selection_page_template());
    constexpr std::array<std::string_view, 4> markers{
        "<html lang=\"en\">", "{{TITLE}}", "/*SELECT_DATA*/ null; /*END_SELECT_DATA*/", "<!--@@NO_SCRIPT-->"};
    std::size_t from = 0;
    for (;;) {
        std::size_t best = std::string::npos;
        std::size_t kind = markers.size();
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const std::size_t at = page.find(markers[k], from);
            // find answers npos for a missing marker, which is never below best, so kind keeps its
            // starting value when none is left and the loop ends.
            if (at < best) {
                best = at;
                kind = k;
            }
        }
        if (kind == markers.size()) break;
        sink(std::string_view(page).substr(from, best - from));
        switch (kind) {
            case 0: sink(open); break;
            case 1: sink(title); break;
            case 2:
                sink(data);
                // The marker covers the template's "null;" including its semicolon, so the
                // statement has to be closed again here.
                sink(";");
                break;
            default: no_script_selection_into(m, sink);
        }
        from = best + markers[kind].size();
    }
    sink(std::string_view(page).substr(from));
    return {};
}

std::expected<std::string, ExportError> assemble_html(const SelectionManifest& m) {
    std::size_t pictures = 0;
    for (const SelectionFrame& f : m.frames) pictures += f.picture.size() + 360;
    std::string out;
    out.reserve(selection_page_template().size() + 200000 + pictures);
    auto done = assemble_html_into(m, [&](std::string_view piece) { out.append(piece); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

// Gives the file the reply code of another attempt while the package id stays the same. A file
// built without HTML only needs its manifest changed; otherwise the page is rendered again, since
// it has the old code written into it.
std::expected<void, ExportError> SelectionFile::recode(std::uint32_t attempt) {
    proof_package::ProofReply reply = selection_reply(manifest.package_id, attempt, manifest.locale);
    if (html.empty()) {
        manifest.reply = std::move(reply);
        return {};
    }
    std::swap(manifest.reply, reply);
    auto again = assemble_html(manifest);
    if (!again) {
        // After the first swap, reply holds the old value, so swapping back keeps the manifest in
        // agreement with the unchanged html.
        std::swap(manifest.reply, reply);
        return std::unexpected(std::move(again.error()));
    }
    html = std::move(*again);
    return {};
}

// Expects frames in their final order with n already set, because each section's first and last
// numbers are read from them. Values common to all sections are worked out once before the loop;
// the id, reply and frames are made per section.
std::expected<std::vector<SelectionFile>, ExportError> build_files(std::vector<SelectionFrame> frames,
                                                                   const SelectionFileOptions& options,
                                                                   std::string_view fallback_title,
                                                                   std::string_view base, std::string_view generated_at,
                                                                   bool keep_html) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    if (frames.empty()) return std::unexpected(ExportError::invalid_scope("every frame was left out"));
    std::vector<std::uint64_t> sizes;
    sizes.reserve(frames.size());
    // kFrameBytes is added to each picture so that the split also accounts for bytes beyond the
    // picture itself.
    for (const SelectionFrame& f : frames) sizes.push_back(f.picture.size() + kFrameBytes);
    const std::uint64_t budget =
        options.max_section_bytes ? std::max<std::uint64_t>(1, *options.max_section_bytes) : kDefaultSectionBytes;
    const auto ranges = split_sections(sizes, budget);

    std::string title(text::trim_white_space(options.title));
    // The fallback is used only when the chosen title is blank; if both are blank the title stays
    // empty.
    if (title.empty()) title = std::string(text::trim_white_space(fallback_title));
    std::optional<std::string> logo;
    if (options.studio_logo_path) logo = proof_package::studio_logo_data_uri(*options.studio_logo_path);
    proof_package::ProofContact contact;
    contact.whatsapp = contact_of(options.studio_whatsapp, proof_package::whatsapp_digits);
    contact.email = contact_of(options.studio_email, proof_package::plain_email);
    std::optional<std::string> note;
    if (options.note) {
        auto cleaned = domain::client_note::client_note(*options.note);
        // A note that the cleaning does not answer as text, or that comes out empty, is left out
        // without failing the export.
        if (auto* text = std::get_if<std::string>(&cleaned); text != nullptr && !text->empty()) note = std::move(*text);
    }
    std::optional<std::string> studio;
    // Trimming only decides whether the name is blank; a name that is kept goes in untrimmed.
    if (options.studio_name && !text::trim_white_space(*options.studio_name).empty()) studio = options.studio_name;

    const auto count = static_cast<std::uint32_t>(ranges.size());
    std::vector<SelectionFile> files;
    files.reserve(ranges.size());
    for (std::uint32_t k = 1; k <= count; ++k) {
        const auto [start, end] = ranges[k - 1];
        SelectionManifest m;
        m.package_id = fmt::format("{}-{}", base, k);
        // The ranges do not overlap, so each frame is moved out exactly once and the pictures are
        // not copied.
        m.frames.assign(std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>(start)),
                        std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>(end)));
        // Has to follow the assignment above, since it reads the moved frames; front() and back()
        // are valid because no range is empty.
        m.section = SectionInfo{k, count, m.frames.front().n, m.frames.back().n};
        m.title = title;
        // Only a split package gets the section in its reply title, such as "Title · Section 2/3",
        // so replies to different sections can be told apart.
        m.reply_title = count == 1 ? title : title + " \u00b7 " + section_label(options.locale, k, count);
        m.reply = selection_reply(m.package_id, 0, options.locale);
        if (options.pin) {
            proof_package::PinLock pin;
            // The salt is the first 8 characters of the package id, and the hash covers
            // "salt:pin". With a base of 8 or more characters all sections share the same salt and
            // hash.
            pin.salt = m.package_id.substr(0, 8);
            pin.hash = proof_package::cyrb53_hex(pin.salt + ":" + *options.pin);
            m.pin = std::move(pin);
        }
        m.studio = studio;
        m.studio_logo = logo;
        m.locale = options.locale;
        m.generated_at_iso = std::string(generated_at);
        m.contact = contact;
        m.note = note;
        m.limit = options.limit;
        SelectionFile file;
        // Rendering has to happen before the manifest is moved into the file. Without keep_html
        // the html stays empty, which recode takes as the sign that there is no page to render
        // again.
        if (keep_html) {
            auto html = assemble_html(m);
            if (!html) return std::unexpected(std::move(html.error()));
            file.html = std::move(*html);
        }
        file.manifest = std::move(m);
        files.push_back(std::move(file));
    }
    return files;
}

// A single file keeps the chosen path untouched, extension included. For section 2 of 3,
// "wedding.html" is reduced to "wedding" and the callback forms "wedding-2-of-3"; it takes the
// stem as a parameter so that the name can be formed from a shortened one.
std::filesystem::path section_path(const std::filesystem::path& chosen, std::uint32_t index, std::uint32_t count) {
    if (count <= 1) return chosen;
    const std::filesystem::path name = chosen.filename();
    std::string stem = name.string();
    if (stem.empty() || stem == "." || stem == "..") {
        stem = "selection";
    } else {
        const std::size_t dot = stem.rfind('.');
        // Only the last extension goes, so "a.b.html" becomes "a.b", and a name whose only dot
        // leads it, such as ".album", is kept whole.
        if (dot != std::string::npos && dot != 0) stem.resize(dot);
    }
    return chosen.parent_path() / platform::fs::fitted_file_name(stem, ".html", [&](std::string_view cut) {
               return fmt::format("{}-{}-of-{}", cut, index, count);
           });
}

}  // namespace folio_harbor::export_engine::selection_package
