/*
 * Parses and validates the catalog text linked into the program on first use, then hands out that
 * one object on every call.
 */
#include "lab_catalog/builtin.hpp"

#include <cstdio>
#include <cstdlib>

#include "lab_catalog/validate.hpp"

extern "C" {
extern const char corvane_bundled_lab_catalog[];
extern const unsigned long corvane_bundled_lab_catalog_size;
}

namespace folio_harbor::lab_catalog {

std::string_view bundled_catalog_text() { return {corvane_bundled_lab_catalog, corvane_bundled_lab_catalog_size}; }

const LabCatalogManifest& bundled_catalog() {
    // The first call runs the lambda while concurrent first calls wait; later calls skip it.
    static const LabCatalogManifest catalog = [] {
        auto parsed = parse_and_validate(bundled_catalog_text());
        if (!parsed) {
            std::fputs("bundled catalog is valid\n", stderr);
            std::abort();
        }
        return std::move(*parsed);
    }();
    return catalog;
}

}  // namespace folio_harbor::lab_catalog
