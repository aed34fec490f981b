#include "image_io/heif_boxes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_io/decode.hpp"

namespace folio_harbor::image_io {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}
void put(Bytes& out, const char* text) { out.insert(out.end(), text, text + 4); }

Bytes box(const char* type, const Bytes& payload) {
    Bytes out;
    put(out, payload.size() + 8, 4);
    put(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes full(int version, Bytes body) {
    Bytes out{std::uint8_t(version), 0, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes infe(std::uint16_t item, const char* type) {
    Bytes body;
    put(body, item, 2);
    put(body, 0, 2);
    put(body, type);
    return box("infe", full(2, body));
}

// A file whose meta box holds one item of `type` (grid or iovl) with `data`, stored in idat
// (construction method 1) or after the meta box (method 0).
Bytes file_with_item(const char* type, const Bytes& data, bool in_idat) {
    Bytes iinf_body;
    put(iinf_body, 1, 2);
    const Bytes entry = infe(1, type);
    iinf_body.insert(iinf_body.end(), entry.begin(), entry.end());

    auto meta_for = [&](std::uint64_t offset) {
        Bytes iloc;
        iloc.push_back(0x44);  // offset and length 4 bytes
        iloc.push_back(0x00);  // no base offset, no index
        put(iloc, 1, 2);       // one item
        put(iloc, 1, 2);       // item 1
        put(iloc, in_idat ? 1 : 0, 2);
        put(iloc, 0, 2);  // data reference
        put(iloc, 1, 2);  // one extent
        put(iloc, offset, 4);
        put(iloc, data.size(), 4);
        Bytes children = box("iinf", full(0, iinf_body));
        const Bytes loc = box("iloc", full(1, iloc));
        children.insert(children.end(), loc.begin(), loc.end());
        if (in_idat) {
            const Bytes idat = box("idat", data);
            children.insert(children.end(), idat.begin(), idat.end());
        }
        return box("meta", full(0, children));
    };
    Bytes out = box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0});
    const std::uint64_t meta_size = meta_for(0).size();
    const Bytes meta = meta_for(in_idat ? 0 : out.size() + meta_size);
    out.insert(out.end(), meta.begin(), meta.end());
    if (!in_idat) out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(HeifBoxes, ReadsTheCanvasOfGridAndOverlayItems) {
    struct Case {
        const char* type;
        Bytes data;
        bool in_idat;
        std::uint32_t width, height;
    };
    const std::vector<Case> cases = {
        {"grid", {0, 0, 1, 2, 0x0F, 0xA0, 0x0B, 0xB8}, true, 4000, 3000},
        {"grid", {0, 1, 1, 2, 0, 1, 0, 0, 0, 0, 0x40, 0}, false, 65536, 16384},
        {"iovl", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x80}, true, 256, 128},
    };
    for (const auto& c : cases) {
        const auto sizes = heif_boxes::derived_canvas_sizes(file_with_item(c.type, c.data, c.in_idat));
        ASSERT_TRUE(sizes.has_value()) << c.type;
        ASSERT_EQ(sizes->size(), 1u);
        EXPECT_EQ((*sizes)[0].width, c.width) << c.type;
        EXPECT_EQ((*sizes)[0].height, c.height) << c.type;
    }
}

TEST(HeifBoxes, DamagedOrMissingItemDataIsRefusedAndOrdinaryItemsAreIgnored) {
    const Bytes grid{0, 0, 1, 2, 0x0F, 0xA0, 0x0B, 0xB8};
    // An item of another type carries no canvas.
    const auto plain = heif_boxes::derived_canvas_sizes(file_with_item("hvc1", grid, true));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->empty());
    // Cut anywhere inside the meta box, the locating boxes no longer read.
    const Bytes whole = file_with_item("grid", grid, false);
    for (std::size_t cut = 20; cut < whole.size(); cut += 7)
        EXPECT_FALSE(heif_boxes::derived_canvas_sizes(Bytes(whole.begin(), whole.begin() + cut)).has_value()) << cut;
    // Item data that stops before the size, or even before the fields ahead of it.
    for (const Bytes& data : {Bytes{0, 1, 0, 0, 0, 0}, Bytes{0, 0}, Bytes{0, 0, 1}})
        for (const char* type : {"grid", "iovl"})
            EXPECT_FALSE(heif_boxes::derived_canvas_sizes(file_with_item(type, data, true)).has_value())
                << type << " " << data.size();
}

TEST(HeifBoxes, AGridLargerThanThePictureItDrawsIsRefusedBeforeDecoding) {
    // Found by fuzzing: a 534-byte file whose grid asks libheif for a canvas of about a
    // gigabyte while its picture is small.
    std::ifstream in(std::string(CORVANE_IMAGE_IO_TEST_DATA) + "/grid-canvas-larger-than-picture.heic",
                     std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), 534u);
    const auto decoded = decode_native(file, DecodeOptions{64});
    ASSERT_FALSE(decoded.has_value());
}

}  // namespace
}  // namespace folio_harbor::image_io
