#pragma once

// XMP read as XML with namespaces reads it, the one reading of XMP in the program: the cull
// output's sidecar editor works on this model, and every reader of a rating, a label or an
// orientation (sidecars, embedded packets) takes its values from it, so that what the editor
// wrote is what is read back. Names are resolved by the declarations in scope, whatever
// their prefix or a default namespace, compared with the namespace URI byte for byte;
// comments, CDATA sections, processing instructions and declarations are skipped (no entity
// is ever expanded from a declaration). Only the properties of top-level descriptions (an
// rdf:Description inside no other) count. The model keeps no state beyond the text it reads,
// so any number of threads read at once.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace folio_harbor::image_io::xmp {

inline constexpr std::string_view kMetaNs = "adobe:ns:meta/";
inline constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXmpNs = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kPhotoshopNs = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view kTiffNs = "http://ns.adobe.com/tiff/1.0/";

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

// The namespaces the sidecar editor writes into, by index: their prefixes in scope are kept
// for each top-level description and its children.
enum Wanted : std::size_t { kXmp, kDc, kPhotoshop, kRdf, kWantedCount };
inline constexpr std::array<std::string_view, kWantedCount> kWantedUris{kXmpNs, kDcNs, kPhotoshopNs, kRdfNs};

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

// Elements in document order, an end tag closing the open element of its name (elements left
// open above it stay unclosed). A prefix "rdf" that nothing declares is taken as RDF's, as
// fragments written without the declaration mean it. A tag that does not read ends the
// reading (`broken`).
struct Model {
    std::vector<Element> elements;
    std::unordered_set<std::string_view> prefixes;  // every prefix declared or used
    bool broken = false;
    bool stopped = false;  // `stop` was heard before the reading ended

    // A prefix that no declaration or name of the text uses: `preferred`, else the first of
    // preferred1, preferred2, ... (one look-up each, no rescan of the text).
    [[nodiscard]] std::string free_prefix(std::string_view preferred) const;
};

// The model of the text; `stop` (when given) is looked at as the text is read, so a long
// text does not hold a run that was asked to stop.
[[nodiscard]] Model read_model(std::string_view text, const std::atomic<bool>* stop = nullptr);

// The text of a simple property of the top-level descriptions (namespace URI and local name):
// the first in document order of an attribute or an element holding text only, with the
// character and predefined entities decoded. None when there is none.
[[nodiscard]] std::optional<std::string> property(std::string_view text, const Model& model, std::string_view uri,
                                                  std::string_view local);

// The rating and label texts of the XMP basic namespace in a packet; a packet in UTF-16 (with
// or without its byte-order mark) is read as its UTF-8 form.
struct RatingLabel {
    std::optional<std::string> rating;
    std::optional<std::string> label;
};
[[nodiscard]] RatingLabel rating_label(std::string_view packet);
// tiff:Orientation of a packet.
[[nodiscard]] std::optional<std::string> orientation(std::string_view packet);

}  // namespace folio_harbor::image_io::xmp
