#pragma once

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace folio_harbor::image_io {

// Whether a libjpeg warning says the picture's data are damaged: cut short, or entropy-coded
// data the decoder could not follow (it then fills the rest with grey or stripes). Decoding
// from memory, libjpeg-turbo's fast Huffman path passes over a bad code without a word: the
// scan then ends away from its marker, which shows as bytes left over before it. A few bytes
// of padding before the end marker (some cameras write them), an unknown colour transform or
// a bad profile leave the pixels whole.
inline constexpr int kJpegPaddingBytes = 16;

inline bool jpeg_warning_is_damage(const jpeg_error_mgr& err) {
    switch (err.msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC: return true;
        // Bytes left over before a restart marker: the decoder lost its place in a segment;
        // more than padding before the next scan or the end: in the scan before it.
        case JWRN_EXTRANEOUS_DATA: {
            const int marker = err.msg_parm.i[1];
            if (marker >= 0xD0 && marker <= 0xD7) return true;
            return (marker == 0xD9 || marker == 0xDA) && err.msg_parm.i[0] > kJpegPaddingBytes;
        }
        default: return false;
    }
}

}  // namespace folio_harbor::image_io
