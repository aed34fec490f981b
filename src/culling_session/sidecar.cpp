/*
 * Edits XMP sidecars by splicing pieces into the original text. A rating or client edit checks the
 * UTF-8, reads the text into a Model and hands both to an Editor, whose setters find properties by
 * namespace and queue changes against positions as read. The Editor's result applies the whole
 * queue in one pass. That text is then tested with expat against the input, so a failed or stopped
 * edit gives an error and no half-changed text. The other functions look up positions and
 * prefixes, clean values and build new sidecars.
 */
#include "culling_session/sidecar.hpp"

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <vector>

#include "export_engine/metadata.hpp"
#include "image_io/xmp_packet.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::sidecar {

using storage::culling::ColorLabel;

namespace {

using image_io::xmp::Attribute;
using image_io::xmp::Element;
using image_io::xmp::kDc;
using image_io::xmp::kPhotoshop;
using image_io::xmp::kRdf;
using image_io::xmp::kWantedCount;
using image_io::xmp::kWantedUris;
using image_io::xmp::kXmp;
using image_io::xmp::Model;
using image_io::xmp::read_model;
using image_io::xmp::Wanted;

// "xmp:Rating" gives "xmp" and "Rating"; a name without a colon gives an empty prefix. Both views
// point into `name`.
std::pair<std::string_view, std::string_view> split_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return {std::string_view(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Changes to the text read once: each replaces [at, at + length) by `text`; made from the
// end, so every position refers to the text as it was read. Insertions at one position
// keep their order.
struct Edits {
    struct Edit {
        std::size_t at;
        std::size_t length;
        std::string text;
    };
    std::vector<Edit> list;
    void add(std::size_t at, std::size_t length, std::string text) { list.push_back({at, length, std::move(text)}); }
    // Copies the untouched text between edits and steps over each replaced range. With "abcdef",
    // replacing one byte at 2 by "X" and inserting "Y" at 4 gives "abXdYef". Ranges must not
    // overlap, because `edit.at - from` is unsigned.
    std::string applied(std::string_view text) && {
        // The sort has to be stable: edits at one position are told apart only by the order in
        // which they were added.
        std::stable_sort(list.begin(), list.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
        std::string out;
        out.reserve(text.size() + 256);
        std::size_t from = 0;
        for (const Edit& edit : list) {
            out.append(text.substr(from, edit.at - from));
            out += edit.text;
            from = edit.at + edit.length;
        }
        out.append(text.substr(from));
        return out;
    }
};

// What a top-level description gets: attributes at the end of its start tag and elements at
// the start of its content.
struct Additions {
    std::string attributes;
    std::string content;
};

std::vector<std::size_t> top_descriptions(const Model& model) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < model.elements.size(); ++i)
        if (model.elements[i].top) out.push_back(i);
    return out;
}

// Where properties of the namespace `w` go: the first top-level description where the
// namespace has a prefix, else the first one.
std::size_t owner_of(const Model& model, const std::vector<std::size_t>& tops, Wanted w) {
    for (std::size_t index : tops)
        if (model.elements[index].prefix_of[w]) return index;
    // Needs at least one top-level description, which ready() establishes before a setter runs.
    return tops.front();
}

// Collects the changes to one sidecar. Call ready() first, then the setters, then result() once,
// which consumes the editor. The text is held as a view and must outlive it. A setter that fails
// may already have queued edits, so the editor is to be dropped after an error.
class Editor {
public:
    Editor(std::string_view text, Model model)
        : text_(text), model_(std::move(model)), tops_(top_descriptions(model_)) {}

    EditResult<void> ready() const {
        // The stop is tested first, because a reading cut short may not have reached a description
        // and would otherwise be reported as unrecognized.
        if (model_.stopped) return std::unexpected(std::string(kStopped));
        if (tops_.empty()) return std::unexpected(std::string(model_.broken ? "xmp description" : "unrecognized xmp"));
        return {};
    }

    // The prefix of namespace `w` at the description `index`, declared there when none is in scope.
    std::string owner(std::size_t index, Wanted w, std::string_view preferred) {
        if (const auto& scoped = model_.elements[index].prefix_of[w]) return std::string(*scoped);
        // A namespace declared by an earlier call is reused. When both Rating and Label are
        // missing, the second finds the first one's prefix here, so the start tag does not receive
        // the same declaration twice.
        auto& declared = declared_[index];
        if (const auto found = declared.find(w); found != declared.end()) return found->second;
        std::string fresh = model_.free_prefix(preferred);
        // The new prefix joins those the model knows. A deque does not move its existing strings
        // when it grows at the end, so references to earlier prefixes stay valid.
        model_.prefixes.insert(owned_.emplace_back(fresh));
        additions_[index].attributes += " xmlns:" + fresh + "=\"" + std::string(kWantedUris[w]) + "\"";
        declared[w] = fresh;
        return fresh;
    }

    // Sets the simple property (namespace `w`, local name) of the top-level descriptions to an
    // escaped value: each attribute or element form of it there is rewritten; without one, an
    // attribute is added to the namespace's owner.
    EditResult<void> set_property(Wanted w, std::string_view local, std::string_view value,
                                  std::string_view preferred) {
        bool found = false;
        // Goes on after a match, so a property repeated in several descriptions ends up with the
        // same value in each.
        for (std::size_t index : tops_) {
            for (const Attribute& attribute : model_.elements[index].attributes) {
                if (attribute.declaration || attribute.uri != kWantedUris[w] || attribute.local != local) continue;
                // Replaces just the value and keeps the file's own quotes, single or double. The
                // value must therefore be escaped for both kinds.
                edits_.add(attribute.value_at, attribute.value_end - attribute.value_at, std::string(value));
                found = true;
            }
        }
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& element = model_.elements[i];
            // Only direct children of a top-level description count; a property of the same name
            // nested deeper belongs to another structure.
            if (element.parent < 0 || !model_.elements[std::size_t(element.parent)].top) continue;
            if (element.uri != kWantedUris[w] || element.local != local) continue;
            if (auto set = set_content(element, value); !set) return set;
            found = true;
        }
        if (found) return {};
        // Reached when neither form exists. The attribute waits in additions_ so that it can share
        // the description's start tag with new namespace declarations.
        const std::size_t owner = owner_of(model_, tops_, w);
        const std::string p = this->owner(owner, w, preferred);
        additions_[owner].attributes += " " + p + ":" + std::string(local) + "=\"" + std::string(value) + "\"";
        return {};
    }

    // Adds `k` to the first dc:subject, or creates one. `k` must already be escaped, since it is
    // compared with and inserted into raw text. A keyword that is present already queues no edit,
    // so repeating the call on an edited text does not duplicate it.
    EditResult<void> keyword(std::string_view k) {
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& subject = model_.elements[i];
            if (subject.parent < 0 || !model_.elements[std::size_t(subject.parent)].top) continue;
            if (subject.uri != kDcNs || subject.local != "subject") continue;
            const std::optional<std::size_t> bag = child(i, "Bag");
            // A subject without an RDF Bag, or with a self-closing or unclosed one, offers no end
            // tag to insert before, so the edit fails.
            if (!bag || !model_.elements[*bag].closed || model_.elements[*bag].empty)
                return std::unexpected(std::string("xmp subject"));
            // Elements are walked in document order from the bag to the end of its content. The
            // parent test below skips items of lists nested inside it.
            for (std::size_t j = *bag + 1;
                 j < model_.elements.size() && model_.elements[j].at < model_.elements[*bag].content_end; ++j) {
                const Element& li = model_.elements[j];
                if (li.parent != int(*bag) || li.uri != kRdfNs || li.local != "li" || !li.closed || li.empty) continue;
                // The item's text runs from just after its start tag to its end tag. The match is
                // exact, so differing case or inner whitespace makes it another keyword.
                if (text_.substr(li.end + 1, li.content_end - li.end - 1) == k) return {};
            }
            // The item copies the bag's prefix, which is known to be in scope there: "rdf:Bag"
            // leads to "rdf:li", and a bare "Bag" to "li".
            const std::string li = qualified(model_.elements[*bag].name, "li");
            // A zero-length edit at the end of the content puts the new keyword after the existing
            // ones.
            edits_.add(model_.elements[*bag].content_end, 0, "<" + li + ">" + std::string(k) + "</" + li + ">");
            return {};
        }
        const std::size_t owner = owner_of(model_, tops_, kDc);
        const std::string dc = this->owner(owner, kDc, "dc");
        const std::string rdf = this->owner(owner, kRdf, "rdf");
        additions_[owner].content += "<" + dc + ":subject><" + rdf + ":Bag><" + rdf + ":li>" + std::string(k) + "</" +
                                     rdf + ":li></" + rdf + ":Bag></" + dc + ":subject>";
        return {};
    }

    // Makes `n` the single x-default alternative of the first dc:description. The whole old
    // content is replaced, including texts in other languages. `n` must be escaped already.
    EditResult<void> note_description(std::string_view n) {
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& element = model_.elements[i];
            if (element.parent < 0 || !model_.elements[std::size_t(element.parent)].top) continue;
            if (element.uri != kDcNs || element.local != "description") continue;
            // The new list is written inside this element, so it needs an RDF prefix in scope
            // here; no declaration is added to an existing element.
            if (!element.prefix_of[kRdf]) return std::unexpected(std::string("xmp description"));
            const std::string alt = alternative(std::string(*element.prefix_of[kRdf]), n);
            if (element.empty) {
                // For a self-closing element, `end` is the position of the slash, so two bytes are
                // replaced by the closing bracket, the content and an end tag.
                edits_.add(element.end, 2, ">" + alt + "</" + std::string(element.name) + ">");
            } else {
                if (!element.closed) return std::unexpected(std::string("xmp description"));
                edits_.add(element.end + 1, element.content_end - element.end - 1, alt);
            }
            return {};
        }
        const std::size_t owner = owner_of(model_, tops_, kDc);
        const std::string dc = this->owner(owner, kDc, "dc");
        const std::string rdf = this->owner(owner, kRdf, "rdf");
        additions_[owner].content += "<" + dc + ":description>" + alternative(rdf, n) + "</" + dc + ":description>";
        return {};
    }

    std::string result() && {
        for (auto& [index, added] : additions_) {
            const Element& d = model_.elements[index];
            // Attributes must be queued before content. In a self-closing description both edits
            // fall on the same position, and the stable sort then keeps the attributes inside the
            // start tag.
            if (!added.attributes.empty()) edits_.add(d.end, 0, added.attributes);
            if (added.content.empty()) continue;
            if (d.empty) {
                edits_.add(d.end, 2, ">" + added.content + "</" + std::string(d.name) + ">");
            } else {
                // New elements go directly behind the start tag, ahead of what the description
                // already holds.
                edits_.add(d.end + 1, 0, added.content);
            }
        }
        return std::move(edits_).applied(text_);
    }

private:
    static std::string qualified(std::string_view sibling_name, std::string_view local) {
        const auto [prefix, ignored] = split_name(sibling_name);
        return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
    }
    static std::string alternative(const std::string& rdf, std::string_view n) {
        return "<" + rdf + ":Alt><" + rdf + ":li xml:lang=\"x-default\">" + std::string(n) + "</" + rdf + ":li></" +
               rdf + ":Alt>";
    }
    // The first RDF child element of `parent` with the local name.
    std::optional<std::size_t> child(std::size_t parent, std::string_view local) const {
        const Element& p = model_.elements[parent];
        for (std::size_t j = parent + 1; j < model_.elements.size(); ++j) {
            const Element& e = model_.elements[j];
            // An unclosed parent has no known content end, so it is treated as having no such
            // child.
            if (!p.closed || e.at >= p.content_end) break;
            if (e.parent == int(parent) && e.uri == kRdfNs && e.local == local) return j;
        }
        return std::nullopt;
    }
    // A property element's text replaced; one holding elements, or open to the end, is
    // not a simple property and is not touched.
    EditResult<void> set_content(const Element& element, std::string_view value) {
        if (element.empty) {
            // An empty element with a real attribute may carry its value there, for example as
            // rdf:resource, so giving it text could leave two values. Namespace declarations do no
            // harm.
            for (const Attribute& attribute : element.attributes)
                if (!attribute.declaration) return std::unexpected(std::string("xmp property is not simple"));
            edits_.add(element.end, 2, ">" + std::string(value) + "</" + std::string(element.name) + ">");
            return {};
        }
        if (!element.closed) return std::unexpected(std::string("xmp element"));
        if (element.has_children) return std::unexpected(std::string("xmp property is not simple"));
        edits_.add(element.end + 1, element.content_end - element.end - 1, std::string(value));
        return {};
    }

    std::string_view text_;
    // Must stay declared before tops_, which the constructor computes from it: members are
    // initialized in declaration order.
    Model model_;
    std::vector<std::size_t> tops_;
    Edits edits_;
    std::map<std::size_t, Additions> additions_;
    // Kept per description, because a declaration on one is not in scope on its siblings.
    std::map<std::size_t, std::map<Wanted, std::string>> declared_;
    std::deque<std::string> owned_;  // the prefixes declared here, which model_.prefixes names
};

}  // namespace

std::optional<std::size_t> find_element(std::string_view text, std::string_view name) {
    const Model model = read_model(text);
    // Compares the name as written, so "rdf:Description" does not match the same element under
    // another prefix.
    for (const auto& element : model.elements)
        if (element.name == name) return element.at;
    return std::nullopt;
}

// `from` must lie outside quotes. A bracket inside a quoted value is passed over, and an
// apostrophe within double quotes does not end them. None is returned when the text ends before
// the tag does.
std::optional<std::size_t> start_tag_end(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // The `i > from` test comes first so that the byte before the starting position is
            // never read.
            return i > from && text[i - 1] == '/' ? i - 1 : i;
        }
    }
    return std::nullopt;
}

EditResult<std::size_t> open_description(std::string& text, std::size_t at) {
    const auto end = start_tag_end(text, at);
    if (!end) return std::unexpected(std::string("xmp description"));
    if (text.compare(*end, 2, "/>") == 0) text.replace(*end, 2, "></rdf:Description>");
    // Holds in both cases: the replacement begins with the closing bracket, so that bracket sits
    // at `*end` whether or not the tag was self-closing.
    return *end + 1;
}

std::optional<std::pair<std::string, std::size_t>> ns_prefix(std::string_view text, std::string_view uri) {
    const Model model = read_model(text);
    for (const auto& element : model.elements) {
        if (!element.top) continue;
        // Only the namespaces the model tracks can be found; another URI gives none, even when the
        // text declares it.
        for (std::size_t w = 0; w < kWantedCount; ++w)
            if (kWantedUris[w] == uri && element.prefix_of[w])
                return std::pair<std::string, std::size_t>(std::string(*element.prefix_of[w]), element.at);
    }
    return std::nullopt;
}

std::string xml_text(std::string_view text) {
    // 0x09 to 0x0D covers tab, LF, vertical tab, form feed and CR. The unsigned type keeps UTF-8
    // bytes above 0x7F from comparing as negative.
    const auto blank = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Dropped characters are not replaced by a space: "a", tab, "b" becomes "ab".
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
    // These entities are added after the general escaping, which would otherwise escape their
    // ampersands again. LF needs one because an XML parser turns a raw line break in an attribute
    // into a space.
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

// 3 gives "3" and 9 gives "5".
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

// The attributes are appended right behind rdf:about, so a non-empty argument must begin with a
// space.
std::string five_lines(std::string_view description_attributes) {
    return "<x:xmpmeta xmlns:x=\"" + std::string(kMetaNs) + "\">\n <rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) +
           "\">\n  <rdf:Description rdf:about=\"\"" + std::string(description_attributes) +
           "/>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

EditResult<void> checked(std::string_view text) {
    if (!text::is_valid_utf8(text)) return std::unexpected(std::string("xmp is not UTF-8"));
    return {};
}

// Whether the text reads as XML with namespaces (every prefix bound, no attribute twice);
// none when the run's stop was heard first (it is read between pieces of 1 MiB).
std::optional<bool> well_formed(std::string_view text, const std::atomic<bool>* stop) {
    constexpr std::size_t kPiece = 1u << 20;
    // The namespace-aware parser is what makes an unbound prefix an error; a plain one would
    // accept it.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (parser == nullptr) return false;
    std::optional<bool> ok = true;
    for (std::size_t at = 0;; at += kPiece) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            ok = std::nullopt;
            break;
        }
        // A text of 2.5 MiB is fed as 1, 1 and 0.5 MiB. One of exactly 1 MiB is final in its first
        // piece, and an empty text still gets one final call, which expat rejects for having no
        // root element.
        const std::size_t length = std::min(kPiece, text.size() - std::min(at, text.size()));
        const bool last = at + length >= text.size();
        if (XML_Parse(parser, text.data() + std::min(at, text.size()), static_cast<int>(length),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (last) break;
    }
    // Every way out of the loop is a break, so the parser is freed on success, error and stop
    // alike.
    XML_ParserFree(parser);
    return ok;
}

// The edit, unless it would make a well-formed sidecar not well-formed: then the sidecar is
// left as it is and the edit fails. A sidecar that was not well-formed is edited as ever.
EditResult<std::string> kept_well_formed(std::string_view before, std::string after, const std::atomic<bool>* stop) {
    // An edit that changed nothing is returned without parsing, so it succeeds even on a malformed
    // sidecar.
    if (after == before) return after;
    const auto after_ok = well_formed(after, stop);
    if (!after_ok) return std::unexpected(std::string(kStopped));
    if (*after_ok) return after;
    // The old text is parsed only after the new one has failed, so a good edit costs a single
    // parse.
    const auto before_ok = well_formed(before, stop);
    if (!before_ok) return std::unexpected(std::string(kStopped));
    if (*before_ok) return std::unexpected(std::string("xmp would not be well-formed"));
    return after;
}

}  // namespace

// Without a label the Label attribute is still written, with an empty value.
std::string new_sidecar(std::uint32_t rating, std::optional<ColorLabel> label) {
    return five_lines(" xmlns:xmp=\"" + std::string(kXmpNs) + "\" xmp:Rating=\"" + rating_text(rating) +
                      "\" xmp:Label=\"" + std::string(label_word(label)) + "\"");
}

std::string empty_sidecar() { return five_lines(""); }

namespace {

EditResult<std::string> edit_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label,
                                          const std::atomic<bool>* stop) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    // The editor views the local `text`, which lives until result() has built a separate string.
    Editor editor(text, read_model(text, stop));
    if (auto ready = editor.ready(); !ready) return std::unexpected(std::move(ready.error()));
    if (auto set = editor.set_property(kXmp, "Rating", rating_text(rating), "xmp"); !set)
        return std::unexpected(std::move(set.error()));
    // No label is written as an empty value, so a label already in the sidecar is cleared, not
    // left behind.
    if (auto set = editor.set_property(kXmp, "Label", label_word(label), "xmp"); !set)
        return std::unexpected(std::move(set.error()));
    return std::move(editor).result();
}

EditResult<std::string> edit_client(std::string text, std::string_view keyword, const std::optional<std::string>& note,
                                    const std::atomic<bool>* stop) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    Editor editor(text, read_model(text, stop));
    if (auto ready = editor.ready(); !ready) return std::unexpected(std::move(ready.error()));
    // The keyword is cleaned before the call, so it is compared in the same escaped form in which
    // it would be stored.
    if (auto added = editor.keyword(xml_text(keyword)); !added) return std::unexpected(std::move(added.error()));
    const std::string n = note ? xml_text(*note) : std::string();
    // A missing note, or one of blanks only, leaves existing instructions and descriptions
    // untouched. Otherwise the note goes into both properties, and a failure of either gives up
    // the keyword too.
    if (!n.empty()) {
        if (auto set = editor.set_property(kPhotoshop, "Instructions", n, "photoshop"); !set)
            return std::unexpected(std::move(set.error()));
        if (auto set = editor.note_description(n); !set) return std::unexpected(std::move(set.error()));
    }
    return std::move(editor).result();
}

}  // namespace

EditResult<std::string> with_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label,
                                          const std::atomic<bool>* stop) {
    // `text` is copied into the edit, not moved, because the original is needed afterwards for the
    // comparison.
    auto edited = edit_rating_label(text, rating, label, stop);
    if (!edited) return edited;
    return kept_well_formed(text, std::move(*edited), stop);
}

EditResult<std::string> with_client(std::string text, std::string_view keyword, const std::optional<std::string>& note,
                                    const std::atomic<bool>* stop) {
    auto edited = edit_client(text, keyword, note, stop);
    if (!edited) return edited;
    // The same stop flag serves the reading and the parsing, so a stop heard late still yields the
    // stopped error in place of the finished text.
    return kept_well_formed(text, std::move(*edited), stop);
}

}  // namespace folio_harbor::culling_session::sidecar
