// The metadata module's one entry point.

#include "image_io/metadata_module.hpp"

// C linkage keeps the name unmangled, so it can be looked up as plain text, and default visibility
// exports it even if the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const folio_harbor::image_io::MetadataTable*
corvane_metadata_table() {
    namespace parts = folio_harbor::image_io::metadata_parts;
    // Designated initialisers must follow the order of the struct's declaration. The version and
    // size that the loading side compares are not named here, so they take what that declaration
    // gives them.
    static const folio_harbor::image_io::MetadataTable table{
        .read_facts = &parts::read_facts,
        .read_facts_of_file = &parts::read_facts_of_file,
        .xmp_values_of_packet = &parts::xmp_values_of_packet,
        .embedded_xmp_values = &parts::embedded_xmp_values,
        .embedded_xmp_values_of_file = &parts::embedded_xmp_values_of_file,
        .copy_metadata_into_jpeg = &parts::copy_metadata_into_jpeg,
        .jpeg_without_gps = &parts::jpeg_without_gps,
        .jpeg_with_orientation = &parts::jpeg_with_orientation,
    };
    return &table;
}
