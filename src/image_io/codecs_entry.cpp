// The codec module's one entry point.

#include "image_io/codec_module.hpp"

// Hands out one static table of the module's functions. Version and size keep their defaults,
// which the loading side compares before use; C linkage keeps the name findable as a plain string.
extern "C" __attribute__((visibility("default"))) const folio_harbor::image_io::CodecTable* corvane_codec_table() {
    namespace parts = folio_harbor::image_io::codec_parts;
    static const folio_harbor::image_io::CodecTable table{
        .heif_header = &parts::heif_header,
        .heif_decode = &parts::heif_decode,
        .raw_size = &parts::raw_size,
        .raw_thumbnail = &parts::raw_thumbnail,
        .raw_develop = &parts::raw_develop,
        .vertical_row = &parts::vertical_row,
        .horizontal_row = &parts::horizontal_row,
    };
    return &table;
}
