/*
 * Reads XMP text in one forward pass into a flat list of elements, with namespaces resolved and
 * places kept as offsets into the text, and looks single properties up in that list. A UTF-16
 * packet is turned into UTF-8 first, and the model is read from the converted text. Since the
 * model holds offsets, a lookup needs the very text the model was read from. Broken markup ends
 * the pass early, and what was read before it stays usable.
 */
#include "image_io/xmp_packet.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace folio_harbor::image_io::xmp {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where markup at `at` (a '<') that holds no element ends: a comment, a processing
// instruction, a CDATA section or a declaration. npos when `at` starts an element's tag.
std::size_t skipped_end(std::string_view text, std::size_t at) {
    // The order matters: "<!" also begins a comment and a CDATA section, so it comes last. Tried
    // first, it would end "<!-- a > b -->" at the inner '>'.
    static constexpr std::pair<std::string_view, std::string_view> kSkipped[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    for (const auto& [open, close] : kSkipped) {
        if (text.compare(at, open.size(), open) != 0) continue;
        const std::size_t end = text.find(close, at + open.size());
        // Unterminated markup swallows the rest of the text, so the caller finds no further '<'
        // and its loop ends.
        return end == std::string_view::npos ? text.size() : end + close.size();
    }
    return std::string_view::npos;
}

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Splits at the first colon: "xmp:Rating" gives "xmp" and "Rating", and a name without a colon
// gets an empty prefix.
std::pair<std::string_view, std::string_view> split_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return {std::string_view(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Whether the run's stop was raised; looked at once every `every` calls.
class StopCheck {
public:
    explicit StopCheck(const std::atomic<bool>* stop) : stop_(stop) {}
    bool heard(unsigned every = 1024) {
        // A null flag never stops the run. Relaxed order is enough, as the flag announces no other
        // data.
        return stop_ != nullptr && ++count_ % every == 0 && stop_->load(std::memory_order_relaxed);
    }

private:
    const std::atomic<bool>* stop_;
    unsigned count_ = 0;
};

// Reads the start tag at `at` (its name and attributes); false when it does not read or
// the stop was heard (`stopped`).
bool read_tag(std::string_view text, std::size_t at, Element& tag, StopCheck& stop, bool& stopped) {
    tag.at = at;
    // The name also ends at '/', so "<a/>" is named "a".
    std::size_t i = at + 1;
    while (i < text.size() && !blank(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    tag.name = text.substr(at + 1, i - at - 1);
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size()) return false;
        if (text[i] == '>') {
            tag.end = i;
            return !tag.name.empty();
        }
        if (text.compare(i, 2, "/>") == 0) {
            tag.end = i;
            tag.empty = true;
            return !tag.name.empty();
        }
        if (stop.heard()) {
            stopped = true;
            return false;
        }
        Attribute attribute;
        attribute.name_at = i;
        while (i < text.size() && !blank(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
        attribute.name = text.substr(attribute.name_at, i - attribute.name_at);
        while (i < text.size() && blank(text[i])) ++i;
        // A stray '/' or '=' yields an empty name and fails here, so the loop cannot stand still
        // on it.
        if (attribute.name.empty() || i >= text.size() || text[i] != '=') return false;
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
        attribute.quote = text[i];
        attribute.value_at = i + 1;
        // Only the quote that opened the value closes it, so the other quote and '>' may stand
        // inside. In `<a b="cd">` at 0, value_at is 6, value_end 8 (the closing quote) and the
        // tag's end 9.
        const std::size_t close = text.find(attribute.quote, attribute.value_at);
        if (close == std::string_view::npos) return false;
        attribute.value_end = close;
        tag.attributes.push_back(attribute);
        i = close + 1;
    }
    return false;
}

// The namespace bindings in force at the scan's current place, kept as one stack for each prefix
// and one for each URI. undeclare pops without looking at what it removes, so declarations must be
// undone in exactly the reverse order. The keys are views, so the scanned text must outlive this
// object.
class Scopes {
public:
    void declare(std::string_view prefix, std::string_view uri) {
        bound_[prefix].push_back(uri);
        // The default namespace is left out, so prefix_for never offers an empty prefix; an
        // attribute without a prefix would be in no namespace.
        if (!prefix.empty()) by_uri_[uri].push_back(prefix);
    }
    void undeclare(std::string_view prefix, std::string_view uri) {
        bound_[prefix].pop_back();
        if (!prefix.empty()) by_uri_[uri].pop_back();
    }
    // The namespace of a prefix ("" the default), or nothing when none is bound.
    std::optional<std::string_view> resolve(std::string_view prefix) const {
        // XML binds this prefix by itself, without a declaration.
        if (prefix == "xml") return kXmlNs;
        // The list can be empty after undeclare, which keeps the map entry.
        if (const auto found = bound_.find(prefix); found != bound_.end() && !found->second.empty())
            return found->second.back();
        // A packet that uses rdf: without declaring it is still understood; a real declaration was
        // found above and wins.
        if (prefix == "rdf") return kRdfNs;
        return std::nullopt;
    }
    // A prefix bound to `uri` here, not hidden by a nearer declaration of the same prefix.
    // Looks at the nearest few only: a text that binds the namespace more often than that
    // gets a declaration of its own instead, which is as correct.
    std::optional<std::string_view> prefix_for(std::string_view uri) const {
        if (const auto found = by_uri_.find(uri); found != by_uri_.end()) {
            const auto& list = found->second;
            for (std::size_t k = 0; k < list.size() && k < 64; ++k) {
                const std::string_view prefix = list[list.size() - 1 - k];
                // With a bound to U outside and to V inside, U still lists a, but a now resolves
                // to V and must be passed over.
                if (resolve(prefix) == uri) return prefix;
            }
        }
        if (uri == kRdfNs && resolve("rdf") == kRdfNs) return std::string_view("rdf");
        return std::nullopt;
    }

private:
    std::unordered_map<std::string_view, std::vector<std::string_view>> bound_;
    std::unordered_map<std::string_view, std::vector<std::string_view>> by_uri_;
};

// Appends the code point as UTF-8.
void append_utf8(std::string& out, std::uint32_t c) {
    // The lead byte tells the length and each further byte carries six bits: U+00E9 becomes C3 A9,
    // U+20AC becomes E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Text with the predefined entities and character references decoded; one that does not read
// stays as it is written.
std::string decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // An ampersand whose semicolon is missing or more than 12 characters on is taken as plain
        // text; the longest plain reference, "&#x10FFFF;", has it 9 on.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out.push_back(text[i]);
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto named =
            std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& entry) { return entry.first == name; });
        if (named != std::end(kNamed)) {
            out.push_back(named->second);
            // Moving past the semicolon keeps decoded output from being decoded again: "&amp;lt;"
            // gives "&lt;", not "<".
            i = semicolon;
            continue;
        }
        std::uint32_t code = 0;
        bool read = false;
        if (name.size() > 1 && name[0] == '#') {
            // XML allows only the small x, so "&#X41;" fails as a decimal number and stays as
            // written.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The digits must be used up to the last one, so "&#65;" gives "A" while "&#65x;" is
            // left alone. Zero, surrogates and values above 0x10FFFF are refused.
            read = !digits.empty() && error == std::errc() && end == digits.data() + digits.size() && code != 0 &&
                   code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        if (!read) {
            // Only the ampersand is copied here; the following rounds copy the rest of the unread
            // reference.
            out.push_back(text[i]);
            continue;
        }
        append_utf8(out, code);
        i = semicolon;
    }
    return out;
}

// A packet written in UTF-16 (a byte-order mark, or its first "<" next to a zero byte) as
// UTF-8; none when it is not.
std::optional<std::string> from_utf16(std::string_view packet) {
    if (packet.size() < 2) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(packet[i]); };
    bool big = false;
    std::size_t from = 0;
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
        big = true;
        from = 2;
    } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
        from = 2;
    } else if (byte(0) == 0 && byte(1) == '<') {
        // Without a byte-order mark the zero beside '<' gives the byte order, and `from` stays 0
        // so that the '<' itself is kept.
        big = true;
    } else if (!(byte(0) == '<' && byte(1) == 0)) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(packet.size() / 2);
    for (std::size_t i = from; i + 1 < packet.size(); i += 2) {
        std::uint32_t unit = big ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < packet.size()) {
            const std::uint32_t low = big ? (byte(i + 2) << 8 | byte(i + 3)) : (byte(i + 3) << 8 | byte(i + 2));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of two skips
                // the low half, which is already used.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, unit);
    }
    return out;
}

}  // namespace

// With "xmp" taken it tries "xmp1", then "xmp2". The set holds prefixes from anywhere in the text
// read, in scope or not, so the result cannot hide one of them.
std::string Model::free_prefix(std::string_view preferred) const {
    std::string prefix(preferred);
    for (int n = 1; prefixes.contains(prefix); ++n) prefix = std::string(preferred) + std::to_string(n);
    return prefix;
}

// Walks from '<' to '<' with a stack of the open elements. An element joins the list at its start
// tag, so parents come before their children. On a stop or broken markup the elements already
// listed remain, and those still open are left with `closed` false.
Model read_model(std::string_view text, const std::atomic<bool>* stop) {
    Model model;
    StopCheck check(stop);
    Scopes scopes;
    struct Open {
        // An index rather than a reference, because the list grows while the element is open.
        int index;
        std::vector<std::pair<std::string_view, std::string_view>> declared;
    };
    std::vector<Open> stack;
    int open_descriptions = 0;
    // Leaves the innermost element: undoes its declarations, last one first as Scopes requires,
    // and drops it from the description count. The pop comes last, since `open` refers to the
    // stack's top.
    const auto close = [&](bool with_end_tag, std::size_t end_tag_at) {
        Open& open = stack.back();
        Element& element = model.elements[std::size_t(open.index)];
        if (with_end_tag) {
            element.closed = true;
            element.content_end = end_tag_at;
        }
        for (auto it = open.declared.rbegin(); it != open.declared.rend(); ++it)
            scopes.undeclare(it->first, it->second);
        if (element.uri == kRdfNs && element.local == "Description") --open_descriptions;
        stack.pop_back();
    };
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        if (check.heard()) {
            model.stopped = true;
            break;
        }
        if (const std::size_t end = skipped_end(text, at); end != std::string_view::npos) {
            at = text.find('<', end);
            continue;
        }
        if (text.compare(at, 2, "</") == 0) {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) {
                model.broken = true;
                break;
            }
            std::string_view name = text.substr(at + 2, end - at - 2);
            while (!name.empty() && blank(name.back())) name.remove_suffix(1);
            // The nearest open element with the same written name is the one that ends. In
            // "<a><b></a>" b is closed without an end tag, then a with one; an end tag that
            // matches nothing is ignored.
            const auto match = std::find_if(stack.rbegin(), stack.rend(), [&](const Open& open) {
                return model.elements[std::size_t(open.index)].name == name;
            });
            if (match != stack.rend()) {
                const int index = match->index;
                while (stack.back().index != index) close(false, 0);
                close(true, at);
            }
            at = text.find('<', end);
            continue;
        }
        Element element;
        if (!read_tag(text, at, element, check, model.stopped)) {
            // read_tag also fails when the stop was heard, which does not make the markup broken.
            model.broken = !model.stopped;
            break;
        }
        Open open{int(model.elements.size()), {}};
        // Declarations are gathered in a pass of their own, because an xmlns attribute may follow
        // the names that rely on it, as in `<a:b a:c="1" xmlns:a="U">`.
        for (Attribute& attribute : element.attributes) {
            if ((model.stopped = check.heard())) break;
            const auto [prefix, local] = split_name(attribute.name);
            const std::string_view value = text.substr(attribute.value_at, attribute.value_end - attribute.value_at);
            if (attribute.name == "xmlns") {
                attribute.declaration = true;
                scopes.declare("", value);
                open.declared.emplace_back("", value);
            } else if (prefix == "xmlns") {
                attribute.declaration = true;
                model.prefixes.insert(local);
                scopes.declare(local, value);
                open.declared.emplace_back(local, value);
            }
        }
        const auto [prefix, local] = split_name(element.name);
        if (!prefix.empty()) model.prefixes.insert(prefix);
        element.local = local;
        // An unbound prefix leaves the URI empty, the same as no namespace.
        element.uri = scopes.resolve(prefix).value_or(std::string_view());
        for (Attribute& attribute : element.attributes) {
            if (model.stopped || (model.stopped = check.heard())) break;
            if (attribute.declaration) continue;
            const auto [a_prefix, a_local] = split_name(attribute.name);
            attribute.local = a_local;
            // The default namespace does not apply to attributes, so one without a prefix keeps no
            // URI.
            if (!a_prefix.empty()) {
                model.prefixes.insert(a_prefix);
                attribute.uri = scopes.resolve(a_prefix).value_or(std::string_view());
            }
        }
        // A stop may have left the attributes half resolved, so this element is not added.
        if (model.stopped) break;
        if (!stack.empty()) {
            element.parent = stack.back().index;
            model.elements[std::size_t(element.parent)].has_children = true;
        }
        const bool description = element.uri == kRdfNs && element.local == "Description";
        // Top means not inside another rdf:Description; a nested one holds a structure's fields,
        // not the photo's own properties. The count is raised further down, after this test, so
        // that an element does not count itself.
        element.top = description && open_descriptions == 0;
        // Prefixes are noted for a top description and its direct children only. It has to happen
        // now, while the scopes still hold this element's declarations.
        const bool wanted_here =
            element.top || (element.parent >= 0 && model.elements[std::size_t(element.parent)].top);
        if (wanted_here)
            for (std::size_t w = 0; w < kWantedCount; ++w) element.prefix_of[w] = scopes.prefix_for(kWantedUris[w]);
        if (description) ++open_descriptions;
        element.closed = element.empty;
        const std::size_t next = element.end;
        model.elements.push_back(std::move(element));
        stack.push_back(std::move(open));
        // A self-closing element gets no end tag, so its declarations and its description count
        // are undone at once.
        if (model.elements.back().empty) close(false, 0);
        at = text.find('<', next);
    }
    while (!stack.empty()) close(false, 0);
    return model;
}

// Finds both ways of writing a simple property: `xmp:Rating="3"` on a top description and
// `<xmp:Rating>3</xmp:Rating>` inside it. Descriptions are tried in document order, attributes
// before child elements, and the first usable match wins.
std::optional<std::string> property(std::string_view text, const Model& model, std::string_view uri,
                                    std::string_view local) {
    for (std::size_t d = 0; d < model.elements.size(); ++d) {
        const Element& description = model.elements[d];
        if (!description.top) continue;
        for (const Attribute& attribute : description.attributes)
            if (!attribute.declaration && attribute.uri == uri && attribute.local == local)
                return decoded(text.substr(attribute.value_at, attribute.value_end - attribute.value_at));
        // Children are listed after their parent, so the search starts behind it; the parent test
        // drops deeper elements.
        for (std::size_t i = d + 1; i < model.elements.size(); ++i) {
            const Element& element = model.elements[i];
            if (element.parent != int(d)) continue;
            if (element.uri != uri || element.local != local) continue;
            // Present but empty, which the caller can tell from absent.
            if (element.empty) return std::string();
            // Matches with child elements or without an end tag are passed over and the search
            // goes on. In "<a>5</a>" `end` is 2 and content_end 4, so one character from 3 is
            // taken.
            if (element.closed && !element.has_children)
                return decoded(text.substr(element.end + 1, element.content_end - element.end - 1));
        }
    }
    return std::nullopt;
}

RatingLabel rating_label(std::string_view packet) {
    // `wide` owns the converted text that `text` views, so it has to live until both lookups are
    // done; the results are strings of their own.
    const std::optional<std::string> wide = from_utf16(packet);
    const std::string_view text = wide ? std::string_view(*wide) : packet;
    const Model model = read_model(text);
    return RatingLabel{property(text, model, kXmpNs, "Rating"), property(text, model, kXmpNs, "Label")};
}

std::optional<std::string> orientation(std::string_view packet) {
    const std::optional<std::string> wide = from_utf16(packet);
    const std::string_view text = wide ? std::string_view(*wide) : packet;
    // The value comes back as written text; turning it into a number and checking its range is
    // left to the caller.
    return property(text, read_model(text), kTiffNs, "Orientation");
}

}  // namespace folio_harbor::image_io::xmp
