#include "culling_session/sidecar.hpp"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "export_engine/metadata.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::sidecar {

using storage::culling::ColorLabel;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where markup at `at` (a '<') that holds no element ends: a comment, a processing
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

struct Attribute {
    std::string_view name;
    std::size_t name_at = 0;
    std::size_t value_at = 0;  // the first byte of the value
    std::size_t value_end = 0;
    char quote = 0;
};

struct StartTag {
    std::size_t at = 0;  // its "<"
    std::string_view name;
    std::size_t end = 0;  // its ">", or the "/" of "/>"
    bool empty = false;   // "/>"
    std::vector<Attribute> attributes;
};

// The start tags of the text in order, read as XML reads them: comments, CDATA sections,
// processing instructions, declarations, end tags and character data hold none, and an
// attribute may have blanks around its "=" and any ">" inside its quoted value. A tag that
// does not read ends the list.
std::vector<StartTag> start_tags(std::string_view text) {
    std::vector<StartTag> tags;
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        if (const std::size_t end = skipped_end(text, at); end != std::string_view::npos) {
            at = text.find('<', end);
            continue;
        }
        if (text.compare(at, 2, "</") == 0) {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) break;
            at = text.find('<', end);
            continue;
        }
        StartTag tag;
        tag.at = at;
        std::size_t i = at + 1;
        while (i < text.size() && !blank(text[i]) && text[i] != '>' && text[i] != '/') ++i;
        tag.name = text.substr(at + 1, i - at - 1);
        bool ended = false;
        while (i < text.size()) {
            while (i < text.size() && blank(text[i])) ++i;
            if (i >= text.size()) break;
            if (text[i] == '>') {
                tag.end = i;
                ended = true;
                break;
            }
            if (text.compare(i, 2, "/>") == 0) {
                tag.end = i;
                tag.empty = true;
                ended = true;
                break;
            }
            Attribute attribute;
            attribute.name_at = i;
            while (i < text.size() && !blank(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
            attribute.name = text.substr(attribute.name_at, i - attribute.name_at);
            while (i < text.size() && blank(text[i])) ++i;
            if (attribute.name.empty() || i >= text.size() || text[i] != '=') break;
            ++i;
            while (i < text.size() && blank(text[i])) ++i;
            if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
            attribute.quote = text[i];
            attribute.value_at = i + 1;
            const std::size_t close = text.find(attribute.quote, attribute.value_at);
            if (close == std::string_view::npos) break;
            attribute.value_end = close;
            tag.attributes.push_back(attribute);
            i = close + 1;
        }
        if (!ended || tag.name.empty()) break;
        tags.push_back(std::move(tag));
        at = text.find('<', tag.end);
    }
    return tags;
}

constexpr std::string_view kDescription = "rdf:Description";

std::optional<StartTag> first_description(std::string_view text) {
    for (auto& tag : start_tags(text))
        if (tag.name == kDescription) return std::move(tag);
    return std::nullopt;
}

// Whether the prefix is declared anywhere in the text, to whichever namespace.
bool prefix_declared(std::string_view text, std::string_view prefix) {
    const std::string name = "xmlns:" + std::string(prefix);
    for (const auto& tag : start_tags(text))
        for (const auto& attribute : tag.attributes)
            if (attribute.name == name) return true;
    return false;
}

// `preferred`, or when a declaration binds it to another namespace, the first of
// preferred1, preferred2, ... that none binds.
std::string free_prefix(std::string_view text, std::string_view preferred) {
    std::string prefix(preferred);
    for (int n = 1; prefix_declared(text, prefix); ++n) prefix = std::string(preferred) + std::to_string(n);
    return prefix;
}

}  // namespace

std::optional<std::size_t> find_element(std::string_view text, std::string_view name) {
    for (const auto& tag : start_tags(text))
        if (tag.name == name) return tag.at;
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
    for (const auto& tag : start_tags(text))
        for (const auto& attribute : tag.attributes)
            if (attribute.name.starts_with("xmlns:") && attribute.name.size() > 6 &&
                text.substr(attribute.value_at, attribute.value_end - attribute.value_at) == uri)
                return std::pair<std::string, std::size_t>(std::string(attribute.name.substr(6)), attribute.name_at);
    return std::nullopt;
}

EditResult<std::pair<std::string, std::size_t>> owner(std::string& text, std::string_view uri,
                                                      std::string_view preferred) {
    const auto first = first_description(text);
    if (!first) return std::unexpected(std::string("unrecognized xmp"));
    if (auto declared = ns_prefix(text, uri)) {
        // The description that declares the namespace owns its properties, else the first.
        std::size_t description = first->at;
        for (const auto& tag : start_tags(text))
            if (tag.name == kDescription && tag.at < declared->second && declared->second < tag.end)
                description = tag.at;
        return std::pair<std::string, std::size_t>(std::move(declared->first), description);
    }
    const std::string prefix = free_prefix(text, preferred);
    text.insert(first->end, " xmlns:" + prefix + "=\"" + std::string(uri) + "\"");
    return std::pair<std::string, std::size_t>(prefix, first->at);
}

namespace {

struct Found {
    std::size_t start = 0;  // the first byte of the attribute's value or the element's content
    std::size_t end = 0;    // the attribute's closing quote; npos for an element
};

// The property `qualified` as an attribute of an rdf:Description tag, or else as an element
// (whatever attributes its start tag has, rdf:datatype among them).
std::optional<Found> find_property(std::string_view text, std::string_view qualified) {
    std::optional<Found> element;
    for (const auto& tag : start_tags(text)) {
        if (tag.name == kDescription)
            for (const auto& attribute : tag.attributes)
                if (attribute.name == qualified) return Found{attribute.value_at, attribute.value_end};
        if (!element && !tag.empty && tag.name == qualified) element = Found{tag.end + 1, std::string_view::npos};
    }
    return element;
}

}  // namespace

EditResult<void> set_property(std::string& text, std::string_view prefix, std::string_view name, std::string_view value,
                              std::size_t description) {
    const std::string qualified = std::string(prefix) + ":" + std::string(name);
    if (const auto found = find_property(text, qualified)) {
        if (found->end != std::string::npos) {
            text.replace(found->start, found->end - found->start, value);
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
    if (!first_description(text)) return std::unexpected(std::string("xmp description"));
    return {};
}

// Whether the text reads as XML with namespaces (every prefix bound, no attribute twice).
bool well_formed(std::string_view text) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (parser == nullptr) return false;
    const bool ok = text.size() <= std::size_t(std::numeric_limits<int>::max()) &&
                    XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The edit, unless it would make a well-formed sidecar not well-formed: then the sidecar is
// left as it is and the edit fails. A sidecar that was not well-formed is edited as ever.
EditResult<std::string> kept_well_formed(std::string_view before, std::string after) {
    if (after != before && !well_formed(after) && well_formed(before))
        return std::unexpected(std::string("xmp would not be well-formed"));
    return after;
}

}  // namespace

std::string new_sidecar(std::uint32_t rating, std::optional<ColorLabel> label) {
    return five_lines(" xmlns:xmp=\"" + std::string(kXmpNs) + "\" xmp:Rating=\"" + rating_text(rating) +
                      "\" xmp:Label=\"" + std::string(label_word(label)) + "\"");
}

std::string empty_sidecar() { return five_lines(""); }

namespace {

EditResult<std::string> edit_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    const std::string digit = rating_text(rating);
    const std::string word(label_word(label));
    if (!ns_prefix(text, kXmpNs)) {
        const auto description = first_description(text);
        if (!description) return std::unexpected(std::string("xmp description"));
        const std::string p = free_prefix(text, "xmp");
        text.insert(description->end, " xmlns:" + p + "=\"" + std::string(kXmpNs) + "\" " + p + ":Rating=\"" + digit +
                                          "\" " + p + ":Label=\"" + word + "\"");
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

EditResult<std::string> edit_client(std::string text, std::string_view keyword,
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

}  // namespace

EditResult<std::string> with_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label) {
    auto edited = edit_rating_label(text, rating, label);
    if (!edited) return edited;
    return kept_well_formed(text, std::move(*edited));
}

EditResult<std::string> with_client(std::string text, std::string_view keyword,
                                    const std::optional<std::string>& note) {
    auto edited = edit_client(text, keyword, note);
    if (!edited) return edited;
    return kept_well_formed(text, std::move(*edited));
}

}  // namespace folio_harbor::culling_session::sidecar
