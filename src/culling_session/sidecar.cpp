#include "culling_session/sidecar.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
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

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

struct Attribute {
    std::string_view name;
    std::size_t name_at = 0;
    std::size_t value_at = 0;  // the first byte of the value
    std::size_t value_end = 0;
    char quote = 0;
    std::string_view uri;  // resolved; empty for an unprefixed attribute
    std::string_view local;
    bool declaration = false;  // xmlns or xmlns:prefix
};

// The namespaces the editor writes into, by index.
enum Wanted : std::size_t { kXmp, kDc, kPhotoshop, kRdf, kWantedCount };
constexpr std::array<std::string_view, kWantedCount> kWantedUris{kXmpNs, kDcNs, kPhotoshopNs, kRdfNs};

struct Element {
    std::size_t at = 0;  // its "<"
    std::string_view name;
    std::size_t end = 0;  // its ">", or the "/" of "/>"
    bool empty = false;   // "/>"
    std::vector<Attribute> attributes;
    std::string_view uri, local;
    int parent = -1;
    bool closed = false;                          // an empty element, or one whose end tag was read
    std::size_t content_end = std::string::npos;  // the "<" of its end tag
    bool has_children = false;                    // element children
    bool top = false;                             // an rdf:Description inside no other
    std::array<std::optional<std::string_view>, kWantedCount> prefix_of{};  // in scope here (top and its children)
};

// The sidecar read once as XML with namespaces reads it: elements in document order with
// their names resolved by the declarations in scope, comments, CDATA sections, processing
// instructions and declarations skipped, an end tag closing the open element of its name
// (elements left open above it stay unclosed). A prefix "rdf" that nothing declares is
// taken as RDF's, as fragments written without the declaration mean it. A tag that does not
// read ends the reading (`broken`).
struct Model {
    std::vector<Element> elements;
    std::unordered_set<std::string_view> prefixes;  // every prefix declared or used
    bool broken = false;
    bool stopped = false;  // the run's stop was heard before the reading ended

    // A prefix that no declaration or name of the text uses: `preferred`, else the first of
    // preferred1, preferred2, ... (one look-up each, no rescan of the text).
    std::string free_prefix(std::string_view preferred) const {
        std::string prefix(preferred);
        for (int n = 1; prefixes.contains(prefix); ++n) prefix = std::string(preferred) + std::to_string(n);
        return prefix;
    }
};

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
        if (attribute.name.empty() || i >= text.size() || text[i] != '=') return false;
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
        attribute.quote = text[i];
        attribute.value_at = i + 1;
        const std::size_t close = text.find(attribute.quote, attribute.value_at);
        if (close == std::string_view::npos) return false;
        attribute.value_end = close;
        tag.attributes.push_back(attribute);
        i = close + 1;
    }
    return false;
}

class Scopes {
public:
    void declare(std::string_view prefix, std::string_view uri) {
        bound_[prefix].push_back(uri);
        if (!prefix.empty()) by_uri_[uri].push_back(prefix);
    }
    void undeclare(std::string_view prefix, std::string_view uri) {
        bound_[prefix].pop_back();
        if (!prefix.empty()) by_uri_[uri].pop_back();
    }
    // The namespace of a prefix ("" the default), or nothing when none is bound.
    std::optional<std::string_view> resolve(std::string_view prefix) const {
        if (prefix == "xml") return kXmlNs;
        if (const auto found = bound_.find(prefix); found != bound_.end() && !found->second.empty())
            return found->second.back();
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

Model read_model(std::string_view text, const std::atomic<bool>* stop = nullptr) {
    Model model;
    StopCheck check(stop);
    Scopes scopes;
    struct Open {
        int index;
        std::vector<std::pair<std::string_view, std::string_view>> declared;
    };
    std::vector<Open> stack;
    int open_descriptions = 0;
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
            model.broken = !model.stopped;
            break;
        }
        Open open{int(model.elements.size()), {}};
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
        element.uri = scopes.resolve(prefix).value_or(std::string_view());
        for (Attribute& attribute : element.attributes) {
            if (model.stopped || (model.stopped = check.heard())) break;
            if (attribute.declaration) continue;
            const auto [a_prefix, a_local] = split_name(attribute.name);
            attribute.local = a_local;
            if (!a_prefix.empty()) {
                model.prefixes.insert(a_prefix);
                attribute.uri = scopes.resolve(a_prefix).value_or(std::string_view());
            }
        }
        if (model.stopped) break;
        if (!stack.empty()) {
            element.parent = stack.back().index;
            model.elements[std::size_t(element.parent)].has_children = true;
        }
        const bool description = element.uri == kRdfNs && element.local == "Description";
        element.top = description && open_descriptions == 0;
        const bool wanted_here =
            element.top || (element.parent >= 0 && model.elements[std::size_t(element.parent)].top);
        if (wanted_here)
            for (std::size_t w = 0; w < kWantedCount; ++w) element.prefix_of[w] = scopes.prefix_for(kWantedUris[w]);
        if (description) ++open_descriptions;
        element.closed = element.empty;
        const std::size_t next = element.end;
        model.elements.push_back(std::move(element));
        stack.push_back(std::move(open));
        if (model.elements.back().empty) close(false, 0);
        at = text.find('<', next);
    }
    while (!stack.empty()) close(false, 0);
    return model;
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
    std::string applied(std::string_view text) && {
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
    return tops.front();
}

class Editor {
public:
    Editor(std::string_view text, Model model)
        : text_(text), model_(std::move(model)), tops_(top_descriptions(model_)) {}

    EditResult<void> ready() const {
        if (model_.stopped) return std::unexpected(std::string(kStopped));
        if (tops_.empty()) return std::unexpected(std::string(model_.broken ? "xmp description" : "unrecognized xmp"));
        return {};
    }

    // The prefix of namespace `w` at the description `index`, declared there when none is in scope.
    std::string owner(std::size_t index, Wanted w, std::string_view preferred) {
        if (const auto& scoped = model_.elements[index].prefix_of[w]) return std::string(*scoped);
        auto& declared = declared_[index];
        if (const auto found = declared.find(w); found != declared.end()) return found->second;
        std::string fresh = model_.free_prefix(preferred);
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
        for (std::size_t index : tops_) {
            for (const Attribute& attribute : model_.elements[index].attributes) {
                if (attribute.declaration || attribute.uri != kWantedUris[w] || attribute.local != local) continue;
                edits_.add(attribute.value_at, attribute.value_end - attribute.value_at, std::string(value));
                found = true;
            }
        }
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& element = model_.elements[i];
            if (element.parent < 0 || !model_.elements[std::size_t(element.parent)].top) continue;
            if (element.uri != kWantedUris[w] || element.local != local) continue;
            if (auto set = set_content(element, value); !set) return set;
            found = true;
        }
        if (found) return {};
        const std::size_t owner = owner_of(model_, tops_, w);
        const std::string p = this->owner(owner, w, preferred);
        additions_[owner].attributes += " " + p + ":" + std::string(local) + "=\"" + std::string(value) + "\"";
        return {};
    }

    EditResult<void> keyword(std::string_view k) {
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& subject = model_.elements[i];
            if (subject.parent < 0 || !model_.elements[std::size_t(subject.parent)].top) continue;
            if (subject.uri != kDcNs || subject.local != "subject") continue;
            const std::optional<std::size_t> bag = child(i, "Bag");
            if (!bag || !model_.elements[*bag].closed || model_.elements[*bag].empty)
                return std::unexpected(std::string("xmp subject"));
            for (std::size_t j = *bag + 1;
                 j < model_.elements.size() && model_.elements[j].at < model_.elements[*bag].content_end; ++j) {
                const Element& li = model_.elements[j];
                if (li.parent != int(*bag) || li.uri != kRdfNs || li.local != "li" || !li.closed || li.empty) continue;
                if (text_.substr(li.end + 1, li.content_end - li.end - 1) == k) return {};
            }
            const std::string li = qualified(model_.elements[*bag].name, "li");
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

    EditResult<void> note_description(std::string_view n) {
        for (std::size_t i = 0; i < model_.elements.size(); ++i) {
            const Element& element = model_.elements[i];
            if (element.parent < 0 || !model_.elements[std::size_t(element.parent)].top) continue;
            if (element.uri != kDcNs || element.local != "description") continue;
            if (!element.prefix_of[kRdf]) return std::unexpected(std::string("xmp description"));
            const std::string alt = alternative(std::string(*element.prefix_of[kRdf]), n);
            if (element.empty) {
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
            if (!added.attributes.empty()) edits_.add(d.end, 0, added.attributes);
            if (added.content.empty()) continue;
            if (d.empty) {
                edits_.add(d.end, 2, ">" + added.content + "</" + std::string(d.name) + ">");
            } else {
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
            if (!p.closed || e.at >= p.content_end) break;
            if (e.parent == int(parent) && e.uri == kRdfNs && e.local == local) return j;
        }
        return std::nullopt;
    }
    // A property element's text replaced; one holding elements, or open to the end, is
    // not a simple property and is not touched.
    EditResult<void> set_content(const Element& element, std::string_view value) {
        if (element.empty) {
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
    Model model_;
    std::vector<std::size_t> tops_;
    Edits edits_;
    std::map<std::size_t, Additions> additions_;
    std::map<std::size_t, std::map<Wanted, std::string>> declared_;
    std::deque<std::string> owned_;  // the prefixes declared here, which model_.prefixes names
};

}  // namespace

std::optional<std::size_t> find_element(std::string_view text, std::string_view name) {
    const Model model = read_model(text);
    for (const auto& element : model.elements)
        if (element.name == name) return element.at;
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
    const Model model = read_model(text);
    for (const auto& element : model.elements) {
        if (!element.top) continue;
        for (std::size_t w = 0; w < kWantedCount; ++w)
            if (kWantedUris[w] == uri && element.prefix_of[w])
                return std::pair<std::string, std::size_t>(std::string(*element.prefix_of[w]), element.at);
    }
    return std::nullopt;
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
    return {};
}

// Whether the text reads as XML with namespaces (every prefix bound, no attribute twice);
// none when the run's stop was heard first (it is read between pieces of 1 MiB).
std::optional<bool> well_formed(std::string_view text, const std::atomic<bool>* stop) {
    constexpr std::size_t kPiece = 1u << 20;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (parser == nullptr) return false;
    std::optional<bool> ok = true;
    for (std::size_t at = 0;; at += kPiece) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            ok = std::nullopt;
            break;
        }
        const std::size_t length = std::min(kPiece, text.size() - std::min(at, text.size()));
        const bool last = at + length >= text.size();
        if (XML_Parse(parser, text.data() + std::min(at, text.size()), static_cast<int>(length),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (last) break;
    }
    XML_ParserFree(parser);
    return ok;
}

// The edit, unless it would make a well-formed sidecar not well-formed: then the sidecar is
// left as it is and the edit fails. A sidecar that was not well-formed is edited as ever.
EditResult<std::string> kept_well_formed(std::string_view before, std::string after, const std::atomic<bool>* stop) {
    if (after == before) return after;
    const auto after_ok = well_formed(after, stop);
    if (!after_ok) return std::unexpected(std::string(kStopped));
    if (*after_ok) return after;
    const auto before_ok = well_formed(before, stop);
    if (!before_ok) return std::unexpected(std::string(kStopped));
    if (*before_ok) return std::unexpected(std::string("xmp would not be well-formed"));
    return after;
}

}  // namespace

std::string new_sidecar(std::uint32_t rating, std::optional<ColorLabel> label) {
    return five_lines(" xmlns:xmp=\"" + std::string(kXmpNs) + "\" xmp:Rating=\"" + rating_text(rating) +
                      "\" xmp:Label=\"" + std::string(label_word(label)) + "\"");
}

std::string empty_sidecar() { return five_lines(""); }

namespace {

EditResult<std::string> edit_rating_label(std::string text, std::uint32_t rating, std::optional<ColorLabel> label,
                                          const std::atomic<bool>* stop) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    Editor editor(text, read_model(text, stop));
    if (auto ready = editor.ready(); !ready) return std::unexpected(std::move(ready.error()));
    if (auto set = editor.set_property(kXmp, "Rating", rating_text(rating), "xmp"); !set)
        return std::unexpected(std::move(set.error()));
    if (auto set = editor.set_property(kXmp, "Label", label_word(label), "xmp"); !set)
        return std::unexpected(std::move(set.error()));
    return std::move(editor).result();
}

EditResult<std::string> edit_client(std::string text, std::string_view keyword, const std::optional<std::string>& note,
                                    const std::atomic<bool>* stop) {
    if (auto ok = checked(text); !ok) return std::unexpected(std::move(ok.error()));
    Editor editor(text, read_model(text, stop));
    if (auto ready = editor.ready(); !ready) return std::unexpected(std::move(ready.error()));
    if (auto added = editor.keyword(xml_text(keyword)); !added) return std::unexpected(std::move(added.error()));
    const std::string n = note ? xml_text(*note) : std::string();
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
    auto edited = edit_rating_label(text, rating, label, stop);
    if (!edited) return edited;
    return kept_well_formed(text, std::move(*edited), stop);
}

EditResult<std::string> with_client(std::string text, std::string_view keyword, const std::optional<std::string>& note,
                                    const std::atomic<bool>* stop) {
    auto edited = edit_client(text, keyword, note, stop);
    if (!edited) return edited;
    return kept_well_formed(text, std::move(*edited), stop);
}

}  // namespace folio_harbor::culling_session::sidecar
