/*
 * Turns a colour label into a tag inside a file's extended attribute and back into a list of tags.
 * Setting a label reads the current list, takes out the tags that is_color_tag recognises, appends
 * the new colour and writes only if the list changed. parse_tag_list and format_tag_list are the
 * two directions of the text form, and both the recognition and the writing of colours rest on one
 * table of names.
 */
#include "image_engine/finder_tags.hpp"

#include <array>
#include <cerrno>

#include <sys/xattr.h>

#include "i18n/i18n.hpp"
#include "platform/fs/fs_error.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::image_engine::finder_tags {
namespace {

using preferences::LanguagePreference;
using storage::culling::ColorLabel;

// The order of names must match language_index, which supplies the position; swapping two columns
// would write labels in the wrong language.
struct ColorNames {
    ColorLabel label;
    int number;
    std::array<const char*, 6> names;  // en, tr, es, ru, de, fr
};

// The Russian names use е (U+0435), never ё.
constexpr std::array<ColorNames, 5> kColors = {{
    {ColorLabel::Red, 6, {"Red", "Kırmızı", "Rojo", "Красный", "Rot", "Rouge"}},
    {ColorLabel::Yellow, 5, {"Yellow", "Sarı", "Amarillo", "Желтый", "Gelb", "Jaune"}},
    {ColorLabel::Green, 2, {"Green", "Yeşil", "Verde", "Зеленый", "Grün", "Vert"}},
    {ColorLabel::Blue, 4, {"Blue", "Mavi", "Azul", "Синий", "Blau", "Bleu"}},
    {ColorLabel::Purple, 3, {"Purple", "Mor", "Morado", "Фиолетовый", "Lila", "Violet"}},
}};

std::size_t language_index(LanguagePreference language) {
    switch (language) {
        case LanguagePreference::En: return 0;
        case LanguagePreference::Tr: return 1;
        case LanguagePreference::Es: return 2;
        case LanguagePreference::Ru: return 3;
        case LanguagePreference::De: return 4;
        case LanguagePreference::Fr: return 5;
    }
    // Reached only by a value outside the enumerators; it falls back to English.
    return 0;
}

std::string system_error() { return platform::fs::FsError::system(errno).message(); }

// c_str() ends at the first NUL for the system calls, so such a path would reach a different file.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

std::string color_tag(ColorLabel label, LanguagePreference language) {
    for (const auto& color : kColors)
        if (color.label == label) return color.names[language_index(language)];
    return {};
}

// Compares whole strings, byte for byte, in all six languages, so a label written under another
// language is still found and replaced. "Red" and "Red\n6" match; "Red\n5" and "red" do not.
bool is_color_tag(std::string_view tag) {
    for (const auto& color : kColors)
        for (const char* name : color.names)
            if (tag == name || tag == std::string(name) + "\n" + std::to_string(color.number)) return true;
    return false;
}

LanguagePreference tag_language(std::span<const std::string> preferred) {
    if (preferred.empty()) return LanguagePreference::En;
    // Only the first entry counts: pt-BR first means English, even with German after it.
    const std::string_view code = i18n::first_language(preferred.first(1));
    return preferences::language_from_code(code).value_or(LanguagePreference::En);
}

// The text a\,b,c gives the two tags "a,b" and "c".
std::vector<std::string> parse_tag_list(std::string_view attribute) {
    std::vector<std::string> tags;
    std::string tag;
    // Clears the tag even when it is dropped, so that nothing of it runs into the next one.
    auto finish = [&] {
        if (!tag.empty() && text::is_valid_utf8(tag)) tags.push_back(tag);
        tag.clear();
    };
    for (std::size_t i = 0; i < attribute.size(); ++i) {
        const char c = attribute[i];
        // Only an escaped comma or backslash is consumed as a pair. The bounds test sends a
        // backslash at the very end to the last branch, which keeps it.
        if (c == '\\' && i + 1 < attribute.size() && (attribute[i + 1] == ',' || attribute[i + 1] == '\\')) {
            tag.push_back(attribute[++i]);
        } else if (c == ',') {
            finish();
        } else {
            tag.push_back(c);
        }
    }
    finish();
    return tags;
}

// parse_tag_list gives the same list back, provided that no tag is empty or invalid UTF-8.
std::string format_tag_list(std::span<const std::string> tags) {
    std::string out;
    for (const auto& tag : tags) {
        if (!out.empty()) out.push_back(',');
        for (char c : tag) {
            if (c == ',' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

TagResult<std::vector<std::string>> read_tags(const std::filesystem::path& path) {
    if (holds_nul(path)) return std::unexpected(std::string("path"));
    // The size may grow between the two calls; a second try covers one such change.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With no buffer and size 0 the call only reports the attribute's current length.
        const ssize_t size = ::getxattr(path.c_str(), kTagsAttribute, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA) return std::vector<std::string>{};
            return std::unexpected(system_error());
        }
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(path.c_str(), kTagsAttribute, buffer.data(), buffer.size());
        if (read < 0) {
            // ERANGE means the value outgrew the buffer after it was measured. The first time, the
            // loop measures again; the second time, the error is returned.
            if (errno == ERANGE && attempt == 0) continue;
            if (errno == ENODATA) return std::vector<std::string>{};
            return std::unexpected(system_error());
        }
        // The value may also have shrunk in between; this cuts the unused zero bytes.
        buffer.resize(static_cast<std::size_t>(read));
        return parse_tag_list(buffer);
    }
    return std::unexpected(platform::fs::FsError::system(ERANGE).message());
}

TagResult<void> set_label_tag_in(const std::filesystem::path& path, std::optional<ColorLabel> label,
                                 LanguagePreference language) {
    auto current = read_tags(path);
    if (!current) return std::unexpected(current.error());
    std::vector<std::string> next;
    for (const auto& tag : *current)
        if (!is_color_tag(tag)) next.push_back(tag);
    if (label) next.push_back(color_tag(*label, language));
    // Order counts in this comparison. With label Red in English, ["trip", "Red"] is left alone,
    // but ["Red", "trip"] becomes ["trip", "Red"] and is written.
    if (next == *current) return {};
    if (holds_nul(path)) return std::unexpected(std::string("path"));
    // Comes after the comparison, so a tag holding a NUL does not by itself cause a write.
    std::erase_if(next, [](const std::string& tag) { return tag.find('\0') != std::string::npos; });
    if (next.empty()) {
        // ENODATA means the attribute is already gone, which is the wanted result.
        if (::removexattr(path.c_str(), kTagsAttribute) != 0 && errno != ENODATA)
            return std::unexpected(system_error());
        return {};
    }
    const std::string value = format_tag_list(next);
    // Flags 0 create the attribute or replace an existing value.
    if (::setxattr(path.c_str(), kTagsAttribute, value.data(), value.size(), 0) != 0)
        return std::unexpected(system_error());
    return {};
}

TagResult<void> set_label_tag(const std::filesystem::path& path, std::optional<ColorLabel> label) {
    return set_label_tag_in(path, label, tag_language(i18n::system_preferred_languages()));
}

}  // namespace folio_harbor::image_engine::finder_tags
