#include "culling_session/sidecar.hpp"

#include <algorithm>

#include "export_engine/metadata.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::sidecar {

using storage::culling::ColorLabel;

std::optional<std::size_t> find_element(std::string_view text, std::string_view name) {
    const std::string needle = "<" + std::string(name);
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        const std::size_t after = at + needle.size();
        if (after >= text.size()) return std::nullopt;
        const char c = text[after];
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> start_tag_end(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i > from && text[i - 1] == '/' ? i - 1 : i;
        }
    }
    return std::nullopt;
}

EditResult<std::size_t> open_description(std::string& text, std::size_t at) {
    const auto end = start_tag_end(text, at);
    if (!end) return std::unexpected(std::string("xmp description"));
    if (text.compare(*end, 2, "/>") == 0) text.replace(*end, 2, "></rdf:Description>");
    return *end + 1;
}

std::optional<std::pair<std::string, std::size_t>> ns_prefix(std::string_view text, std::string_view uri) {
    std::size_t at = text.find("=\"" + std::string(uri) + "\"");
    if (at == std::string_view::npos) at = text.find("='" + std::string(uri) + "'");
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t xmlns = text.rfind("xmlns:", at);
    if (xmlns == std::string_view::npos) return std::nullopt;
    std::string_view prefix = text.substr(xmlns + 6, at - (xmlns + 6));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!prefix.empty() && blank(prefix.front())) prefix.remove_prefix(1);
    while (!prefix.empty() && blank(prefix.back())) prefix.remove_suffix(1);
    return std::pair<std::string, std::size_t>(std::string(prefix), xmlns);
}

EditResult<std::pair<std::string, std::size_t>> owner(std::string& text, std::string_view uri,
                                                      std::string_view preferred) {
    const std::size_t first = text.find("<rdf:Description");
    if (first == std::string::npos) return std::unexpected(std::string("unrecognized xmp"));
    if (auto declared = ns_prefix(text, uri)) {
        std::size_t description = first;
        const std::size_t before = std::string_view(text).substr(0, declared->second).rfind("<rdf:Description");
        if (before != std::string::npos &&
            std::string_view(text).substr(before, declared->second - before).find('>') == std::string_view::npos)
            description = before;
        return std::pair<std::string, std::size_t>(std::move(declared->first), description);
    }
    const auto end = start_tag_end(text, first);
    if (!end) return std::unexpected(std::string("xmp description"));
    text.insert(*end, " xmlns:" + std::string(preferred) + "=\"" + std::string(uri) + "\"");
    return std::pair<std::string, std::size_t>(std::string(preferred), first);
}

namespace {

bool is_white_space_before(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    const auto c = static_cast<unsigned char>(text[at - 1]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return true;
    // The other white-space characters end in these bytes: U+0085 (C2 85), U+00A0 (C2 A0),
    // U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
    const auto ends_with = [&](std::string_view tail) {
        return at >= tail.size() && text.substr(at - tail.size(), tail.size()) == tail;
    };
    if (ends_with("\xC2\x85") || ends_with("\xC2\xA0") || ends_with("\xE1\x9A\x80") || ends_with("\xE2\x80\xA8") ||
        ends_with("\xE2\x80\xA9") || ends_with("\xE2\x80\xAF") || ends_with("\xE2\x81\x9F") ||
        ends_with("\xE3\x80\x80"))
        return true;
    for (char last = '\x80'; last <= '\x8A'; ++last)
        if (ends_with(std::string("\xE2\x80") + last)) return true;
    return false;
}

}  // namespace

namespace {

// Where markup at `at` (a '<') that holds no property ends: a comment, a processing
// instruction, a CDATA section or a declaration. npos when `at` starts an element's tag.
std::size_t skipped_end(std::string_view text, std::size_t at) {
    static constexpr std::pair<std::string_view, std::string_view> kSkipped[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    for (const auto& [open, close] : kSkipped) {
        if (text.compare(at, open.size(), open) != 0) continue;
        const std::size_t end = text.find(close, at + open.size());
        return end == std::string_view::npos ? text.size() : end + close.size();
    }
    return std::string_view::npos;
}

struct Found {
    std::size_t start = 0;  // the first byte of the attribute's value or the element's content
    char quote = 0;         // the attribute's quote; 0 for an element
};

// The property `qualified` as an attribute of an rdf:Description tag, or else as an element:
// the search passes over comments, processing instructions, CDATA sections, character data
// and other attributes' values.
std::optional<Found> find_property(std::string_view text, std::string_view qualified) {
    const std::string open = "<" + std::string(qualified) + ">";
    static constexpr std::string_view kDescription = "<rdf:Description";
    std::optional<Found> element;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        if (const std::size_t end = skipped_end(text, at); end != std::string_view::npos) {
            at = end;
            continue;
        }
        if (!element && text.compare(at, open.size(), open) == 0) element = Found{at + open.size(), 0};
        const bool description = text.compare(at, kDescription.size(), kDescription) == 0;
        char quote = 0;
        std::size_t i = at + 1;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (description && text.compare(i, qualified.size(), qualified) == 0 &&
                       is_white_space_before(text, i)) {
                const std::size_t equals = i + qualified.size();
                if (equals + 1 < text.size() && text[equals] == '=' &&
                    (text[equals + 1] == '"' || text[equals + 1] == '\''))
                    return Found{equals + 2, text[equals + 1]};
            }
        }
        at = i;
    }
    return element;
}

}  // namespace

EditResult<void> set_property(std::string& text, std::string_view prefix, std::string_view name, std::string_view value,
                              std::size_t description) {
    const std::string qualified = std::string(prefix) + ":" + std::string(name);
    if (const auto found = find_property(text, qualified)) {
        if (found->quote != 0) {
            const std::size_t close = text.find(found->quote, found->start);
            if (close == std::string::npos) return std::unexpected(std::string("xmp attribute"));
            text.replace(found->start, close - found->start, value);
            return {};
        }
        const std::size_t close = text.find("</" + qualified + ">", found->start);
        if (close == std::string::npos) return std::unexpected(std::string("xmp element"));
        text.replace(found->start, close - found->start, value);
        return {};
    }
    const auto end = start_tag_end(text, description);
    if (!end) return std::unexpected(std::string("xmp description"));
    text.insert(*end, " " + qualified + "=\"" + std::string(value) + "\"");
    return {};
}

std::string xml_text(std::string_view text) {
    const auto blank = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 32 && c != '\n') || c == 127) continue;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        kept.push_back(static_cast<char>(c));
    }
    const std::string escaped = export_engine::metadata::xml_escape(kept);
    std::string out;
    out.reserve(escaped.size());
    for (const char c : escaped) {
        if (c == '\'') {
            out += "&apos;";
        } else if (c == '\n') {
            out += "&#xA;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string rating_text(std::uint32_t rating) { return std::to_string(std::min<std::uint32_t>(rating, 5)); }

std::string_view label_word(std::optional<ColorLabel> label) {
    if (!label) return "";
    switch (*label) {
        case ColorLabel::Red: return "Red";
        case ColorLabel::Yellow: return "Yellow";
        case ColorLabel::Green: return "Green";
        case ColorLabel::Blue: return "Blue";
        case ColorLabel::Purple: return "Purple";
    }
    return "";
}

namespace {

std::string five_lines(std::string_view description_attributes) {
    return "<x:xmpmeta xmlns:x=\"" + std::string(kMetaNs) + "\">\n <rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) +
           "\">\n  <rdf:Description rdf:about=\"\"" + std::string(description_attributes) +
           "/>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

EditResult<void> checked(std::string_view text) {
    if (!text::is_valid_utf8(text)) return std::unexpected(std::string("xmp is not UTF-8"));
    if (text.find("<rdf:Description") == std::string_view::npos)
        return std::unexpected(std::string("unrecognized xmp"));
    return {};
}

}  // namespace

std::string new_sidecar(std::uint32_t rating, std::optional<ColorLabel> label) {
    return five_lines(" xmlns:xmp=\"" + std::string(kXmpNs) + "\" xmp:Rating=\"" + rating_text(rating) +
                      "\" xmp:Label=\"" + std::string(label_word(label)) + "\"");
}

std::string empty_sidecar() { return five_lines(""); }

EditResult<std::string> with_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    const std::string digit = rating_text(rating);
    const std::string word(label_word(label));
    if (!ns_prefix(text, kXmpNs)) {
        const auto end = start_tag_end(text, text.find("<rdf:Description"));
        if (!end) return std::unexpected(std::string("xmp description"));
        text.insert(
            *end, " xmlns:xmp=\"" + std::string(kXmpNs) + "\" xmp:Rating=\"" + digit + "\" xmp:Label=\"" + word + "\"");
        return text;
    }
    for (const auto& [name, value] :
         {std::pair<std::string_view, std::string_view>{"Rating", digit}, {"Label", word}}) {
        auto prefix = owner(text, kXmpNs, "xmp");
        if (!prefix) return std::unexpected(std::move(prefix.error()));
        if (auto set = set_property(text, prefix->first, name, value, prefix->second); !set)
            return std::unexpected(std::move(set.error()));
    }
    return text;
}

EditResult<std::string> with_client(std::string text, std::string_view keyword,
                                    const std::optional<std::string>& note) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    const std::string k = xml_text(keyword);
    auto dc = owner(text, kDcNs, "dc");
    if (!dc) return std::unexpected(std::move(dc.error()));
    const std::string& p = dc->first;
    if (const auto subject = find_element(text, p + ":subject")) {
        const std::size_t end = text.find("</" + p + ":subject>", *subject);
        if (end == std::string::npos) return std::unexpected(std::string("xmp subject"));
        const std::string_view stretch = std::string_view(text).substr(*subject, end - *subject);
        if (stretch.find(">" + k + "</rdf:li>") == std::string_view::npos) {
            const std::size_t bag = stretch.find("</rdf:Bag>");
            if (bag == std::string_view::npos) return std::unexpected(std::string("xmp subject"));
            text.insert(*subject + bag, "<rdf:li>" + k + "</rdf:li>");
        }
    } else {
        auto inside = open_description(text, dc->second);
        if (!inside) return std::unexpected(std::move(inside.error()));
        text.insert(*inside, "<" + p + ":subject><rdf:Bag><rdf:li>" + k + "</rdf:li></rdf:Bag></" + p + ":subject>");
    }

    const std::string n = note ? xml_text(*note) : std::string();
    if (n.empty()) return text;
    auto ps = owner(text, kPhotoshopNs, "photoshop");
    if (!ps) return std::unexpected(std::move(ps.error()));
    if (auto set = set_property(text, ps->first, "Instructions", n, ps->second); !set)
        return std::unexpected(std::move(set.error()));
    auto dc_again = owner(text, kDcNs, "dc");
    if (!dc_again) return std::unexpected(std::move(dc_again.error()));
    const std::string t = dc_again->first + ":description";
    const std::string alt = "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + n + "</rdf:li></rdf:Alt>";
    const std::string whole = "<" + t + ">" + alt + "</" + t + ">";
    if (const auto element = find_element(text, t)) {
        const auto tag_end = start_tag_end(text, *element);
        if (!tag_end) return std::unexpected(std::string("xmp description"));
        if (text.compare(*tag_end, 2, "/>") == 0) {
            text.replace(*element, *tag_end + 2 - *element, whole);
        } else {
            const std::size_t content = *tag_end + 1;
            const std::size_t close = text.find("</" + t + ">", content);
            if (close == std::string::npos) return std::unexpected(std::string("xmp description"));
            text.replace(content, close - content, alt);
        }
    } else {
        auto inside = open_description(text, dc_again->second);
        if (!inside) return std::unexpected(std::move(inside.error()));
        text.insert(*inside, whole);
    }
    return text;
}

}  // namespace folio_harbor::culling_session::sidecar
