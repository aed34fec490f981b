// The sidecar editor on a crafted sidecar: `xmp` and xmp1 ... xmpN all bound to another
// namespace on one description, about 1.5 MB (or BYTES), so the editor has to declare the
// first free prefix. Prints, each the best of 5 runs, the rating-and-label edit beside its
// anchor, expat reading the same text once with namespaces (the editor's own check of the
// result reads it once more).
// Run: build/bin/bench_sidecar [BYTES]

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "culling_session/sidecar.hpp"
#include "support/process.hpp"

namespace sc = folio_harbor::culling_session::sidecar;
using folio_harbor::bench::best;

int main(int argc, char** argv) {
    const std::size_t bytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'500'000;
    std::string declarations;
    int prefixes = 0;
    for (; declarations.size() < bytes; ++prefixes)
        declarations += " xmlns:xmp" + (prefixes == 0 ? std::string() : std::to_string(prefixes)) +
                        "=\"http://example.com/other/\"";
    const std::string text = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(sc::kRdfNs) +
                             "\">\n<rdf:Description rdf:about=\"\"" + declarations + "/>\n</rdf:RDF></x:xmpmeta>\n";
    bool ok = true;
    const double edit = best(5, [&] {
        ok = ok && sc::with_rating_label(text, 3, folio_harbor::storage::culling::ColorLabel::Green).has_value();
    });
    const double anchor = best(5, [&] {
        XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
        ok = ok && XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
    });
    std::printf("sidecar of %zu bytes, %d prefixes bound elsewhere\n", text.size(), prefixes);
    std::printf("  anchor: expat reads it once       %8.1f ms\n", anchor);
    std::printf("  rating and label edit             %8.1f ms  (%.1f x the anchor)\n", edit, edit / anchor);
    return ok ? 0 : 1;
}
