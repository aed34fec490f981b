// The PSD writer's pieces as a reader meets them: PackBits rows, Pascal names, the document
// checks with their texts, the resources, the layer records' flags and blocks, a document
// without layers, group folders and deduplicated guides.

#include "export_engine/psd/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include "export_engine/psd/layers.hpp"
#include "export_engine/psd/packbits.hpp"
#include "export_engine/psd/psd_export.hpp"

#include "support/scratch_dir.hpp"

namespace folio_harbor::export_engine::psd {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Drives the PSD writer from its smallest pieces up to whole exports, comparing the bytes produced
// with hand-computed values. The helpers build a valid flat document, read a written file back,
// decode big-endian numbers and search for byte patterns. Fixed-position parts are checked by
// offset, while layer blocks, whose position depends on what precedes them, are checked by search.
// The later tests feed layers through the folder builder and guides through the collector, then
// run the album export with its progress sink and cancel flag. Files go to a scratch directory
// owned by each test that writes.
Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// Reads a big-endian 32-bit number. The casts come before the shifts because a byte promotes to
// signed int, where a value of 128 or more shifted by 24 would reach the sign bit. The caller must
// keep at + 3 inside the buffer.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Tells only that the pattern occurs somewhere, not where or how often. An empty needle would
// match any buffer.
bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Gives the smallest document that passes validation: three bytes per pixel and no layers. The
// uniform value 200 makes each row of a channel a single run, so encoded sizes can be worked out
// by hand.
PsdDocument canvas(std::uint32_t w, std::uint32_t h) {
    PsdDocument doc;
    doc.width = w;
    doc.height = h;
    doc.composite.assign(std::size_t(w) * h * 3, 200);
    return doc;
}

TEST(PsdPackBits, RunsAndLiterals) {
    // A literal of n bytes gets the header n - 1, a run of n gets 257 - n: three 2s give 0xFE and
    // 128 fives give 0x81. The 129th five no longer fits the run and becomes a one-byte literal.
    // The pair 1, 1 stays literal, since a run is used only from three equal bytes here.
    const struct {
        Bytes row;
        Bytes code;
    } cases[] = {
        {{}, {}},
        {{7}, {0x00, 7}},
        {Bytes(128, 5), {0x81, 5}},
        {Bytes(129, 5), {0x81, 5, 0x00, 5}},
        {{1, 1, 2, 2, 2}, {0x01, 1, 1, 0xFE, 2}},
        {{1, 2, 3}, {0x02, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Bytes out;
        encode_row(c.row, out);
        EXPECT_EQ(out, c.code) << c.row.size();
        // The bound must hold for runs as well as literals, and for an empty row.
        EXPECT_LE(out.size(), max_encoded_row(c.row.size()));
    }
    // A long literal is split at 128 bytes.
    Bytes ramp(300);
    // Even and odd positions move in opposite directions, so no three neighbours are equal. Pairs
    // do occur, such as 128 at positions 127 and 128, but they are too short to become a run.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint8_t(i % 2 == 0 ? i : 255 - i);
    Bytes out;
    encode_row(ramp, out);
    EXPECT_EQ(out[0], 127);
    // The second header follows one header and 128 data bytes, hence offset 129. The literals hold
    // 128, 128 and 44 bytes, so 300 bytes cost three headers and reach the worst case of 303.
    EXPECT_EQ(out[129], 127);
    EXPECT_EQ(out.size(), max_encoded_row(300));
}

TEST(PsdNames, PascalNamesAreCutByCharactersAndPrintable) {
    // Each é takes two UTF-8 bytes but becomes a single underscore, so the length byte is 11 and
    // not 13.
    const Bytes accented = pascal_name("\xC3\xA9t\xC3\xA9 picture");  // "été picture": 11 characters
    EXPECT_EQ(accented.size(), 12u);
    EXPECT_EQ(accented[0], 11);
    EXPECT_EQ(std::string(accented.begin() + 1, accented.end()), "_t_ picture");
    // The text is cut to 31 characters, which with the length byte fills 32 bytes.
    const Bytes long_name = pascal_name(std::string(40, 'x'));
    EXPECT_EQ(long_name.size(), 32u);
    EXPECT_EQ(long_name[0], 31);
    // The length byte counts towards the padding to a multiple of four, so an empty name takes
    // four zero bytes while "a_b" needs no padding.
    EXPECT_EQ(pascal_name(""), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(pascal_name("a\tb"), (Bytes{3, 'a', '_', 'b'}));
}

TEST(PsdValidate, RefusalsAndTheirTexts) {
    // Applies one change to a fresh valid 4 × 2 document, so that each case fails for the reason
    // it names.
    const auto with = [](auto change) {
        PsdDocument doc = canvas(4, 2);
        change(doc);
        return doc;
    };
    PsdLayer wrong;
    wrong.name = "Photo";
    wrong.rect = {0, 0, 2, 2};
    // A 2 × 2 layer needs 2 × 2 × 4 = 16 bytes; 15 is one short.
    wrong.pixels.assign(15, 0);
    PsdLayer folder;
    folder.name = "Group 1";
    folder.section = PsdSection::Folder;
    // Even a default-constructed mask counts as carrying one, because presence is tested and not
    // content.
    folder.mask = PsdMask{};
    // The order of the checks matters to the texts: changing only the width also makes the
    // composite size wrong, yet the canvas message is expected.
    const struct {
        PsdDocument doc;
        PsdError::Kind kind;
        std::string text;
    } cases[] = {
        {with([](auto& d) { d.width = 0; }), PsdError::Kind::Invalid, "empty canvas"},
        {with([](auto& d) { d.width = 30001; }), PsdError::Kind::TooLarge,
         "30001\u00D72 px exceeds the 30000 px PSD limit"},
        {with([](auto& d) { d.composite.pop_back(); }), PsdError::Kind::Invalid,
         "composite is not width \u00D7 height \u00D7 3 bytes"},
        {with([](auto& d) { d.layers.resize(32768, PsdLayer{}); }), PsdError::Kind::Invalid,
         "32768 layers (max 32767)"},
        {with([&](auto& d) { d.layers.push_back(wrong); }), PsdError::Kind::Invalid, "layer 'Photo' pixel buffer size"},
        {with([&](auto& d) {
             PsdLayer masked = wrong;
             // The pixel buffer is made valid first, otherwise its error would hide the mask's.
             // The mask needs 2 × 2 = 4 bytes and has 3.
             masked.pixels.assign(16, 0);
             masked.mask = PsdMask{Bytes(3), {0, 0, 2, 2}};
             d.layers.push_back(masked);
         }),
         PsdError::Kind::Invalid, "layer 'Photo' mask buffer size"},
        {with([&](auto& d) { d.layers.push_back(folder); }), PsdError::Kind::Invalid,
         "folder marker 'Group 1' carries a mask"},
    };
    for (const auto& c : cases) {
        const auto checked = validate(c.doc);
        // Stops the test when a document is accepted, since the error read below exists only on
        // failure.
        ASSERT_FALSE(checked.has_value()) << c.text;
        EXPECT_EQ(checked.error().kind(), c.kind) << c.text;
        EXPECT_EQ(checked.error().message(), c.text);
    }
    // The limit itself is allowed, and default layers with an empty rectangle and no pixels are
    // valid.
    EXPECT_TRUE(validate(with([](auto& d) { d.layers.resize(32767, PsdLayer{}); })).has_value());

    // A refused document writes nothing at all.
    const test_support::ScratchDir dir;
    const auto written = write_psd_file(dir.path() / "x.psd", cases[0].doc);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code(), "psd.invalid");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The document is valid here, so the failure comes from the path: the writer does not create
    // the missing parent folder.
    const auto missing = write_psd_file(dir.path() / "no" / "x.psd", canvas(1, 1));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), "io_error");
}

TEST(PsdResources, ResolutionGuidesFlagProfileAndXmp) {
    PsdDocument doc = canvas(100, 50);
    doc.dpi = 300;
    // Positions are in pixels, with direction 0 measured against the width and 1 against the
    // height. The guide at 100 lies on the far edge and stays; -0.1 and 51 fall outside the 100 ×
    // 50 canvas and are dropped.
    doc.guides = {{100, 0}, {-0.1, 0}, {10.5, 1}, {51, 1}};
    doc.copyright = true;
    doc.icc_profile = {1, 2, 3};
    doc.xmp = "<x/>";
    const auto block = resources_block(doc);
    ASSERT_TRUE(block.has_value());
    const Bytes& b = *block;
    // 1005: 16 bytes of resolution.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), (Bytes{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16}));
    // The resolution is 16.16 fixed point, so 300 is written as 0x012C followed by two zero bytes,
    // once for each axis.
    EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 28),
              (Bytes{0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1}));
    // 1032: version, grid, two guides kept (x = width, y = 10.5 → 336).
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 40), (Bytes{'8', 'B', 'I', 'M', 0x04, 0x08, 0, 0, 0, 0, 0, 26}));
    // The data starts at offset 40: four bytes of version and eight of grid put the count at 12.
    // Each guide then takes four bytes of position and one of direction, so the size is 16 + 2 × 5
    // = 26.
    EXPECT_EQ(u32_at(b, 40 + 12), 2u);
    // Positions are stored in 1/32 pixel: 100 × 32 = 3200.
    EXPECT_EQ(u32_at(b, 40 + 16), 3200u);
    EXPECT_EQ(b[40 + 20], 0);
    EXPECT_EQ(u32_at(b, 40 + 21), 336u);
    EXPECT_EQ(b[40 + 25], 1);
    // 1034, 1039 (odd length padded), 1060.
    EXPECT_TRUE(contains(b, {'8', 'B', 'I', 'M', 0x04, 0x0A, 0, 0, 0, 0, 0, 1, 1, 0}));
    // The stored size stays 3 although a fourth byte pads the data to an even length; a reader
    // must skip the padding itself.
    EXPECT_TRUE(contains(b, {'8', 'B', 'I', 'M', 0x04, 0x0F, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0}));
    EXPECT_TRUE(contains(b, {'8', 'B', 'I', 'M', 0x04, 0x24, 0, 0, 0, 0, 0, 4, '<', 'x', '/', '>'}));
}

TEST(PsdFile, LayerRecordsAndADocumentWithoutLayers) {
    const test_support::ScratchDir dir;
    PsdDocument empty = canvas(3, 2);
    const auto size = write_psd_file(dir.path() / "empty.psd", empty);
    ASSERT_TRUE(size.has_value()) << size.error().message();
    const Bytes e = read_all(dir.path() / "empty.psd");
    // The returned size must be that of the finished file.
    EXPECT_EQ(*size, e.size());
    EXPECT_EQ(Bytes(e.begin(), e.begin() + 4), (Bytes{'8', 'B', 'P', 'S'}));
    EXPECT_EQ(u32_at(e, 14), 2u);  // height
    EXPECT_EQ(u32_at(e, 18), 3u);  // width
    const std::size_t resources = u32_at(e, 30);
    // The resources length sits at 30, after the 26-byte header and the empty colour mode block's
    // length, so the resources begin at 34.
    const std::size_t section = 34 + resources;
    // Without layers the section still holds two zero lengths of four bytes, one for the layer
    // info and one for the global mask.
    EXPECT_EQ(u32_at(e, section), 8u);
    EXPECT_EQ(u32_at(e, section + 4), 0u);
    // The merged image: compression 1 and six row counts of 2 (a run of three 200s).
    EXPECT_EQ(e[section + 12], 0);
    EXPECT_EQ(e[section + 13], 1);
    // Twelve bytes of section, two of compression, 3 channels × 2 rows × 2 bytes of row counts,
    // then six rows of two bytes.
    EXPECT_EQ(e.size(), section + 12 + 2 + 12 + 6 * 2);

    PsdDocument doc = canvas(1, 1);
    PsdLayer hidden;
    hidden.name = "Hidden";
    hidden.rect = {0, 0, 1, 1};
    hidden.pixels = {10, 20, 30, 255};
    hidden.visible = false;
    hidden.locked = true;
    hidden.layer_id = 7;
    doc.layers.push_back(hidden);
    Folders folders("Group");
    // The copy keeps the name, id and pixels and differs only in visibility and lock, so both flag
    // values appear in one file.
    PsdLayer member = hidden;
    member.visible = true;
    member.locked = false;
    folders.add_grouped("g", {member});
    for (PsdLayer& layer : std::move(folders).finish()) doc.layers.push_back(std::move(layer));
    ASSERT_TRUE(write_psd_file(dir.path() / "layers.psd", doc).has_value());
    const Bytes f = read_all(dir.path() / "layers.psd");
    // Flags 0x0A hidden, 0x08 visible; "lspf" on the locked layer; "lsct" 3/norm and 1/pass.
    EXPECT_TRUE(contains(f, {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0x0A, 0}));
    EXPECT_TRUE(contains(f, {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0x08, 0}));
    EXPECT_TRUE(contains(f, {'l', 's', 'p', 'f', 0, 0, 0, 4, 0x80, 0, 0, 7}));
    // The divider opens the group from below with type 3, and the folder record above its members
    // closes it with type 1 and pass-through blending.
    EXPECT_TRUE(contains(f, {'l', 's', 'c', 't', 0, 0, 0, 12, 0, 0, 0, 3, '8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'}));
    EXPECT_TRUE(contains(f, {'l', 's', 'c', 't', 0, 0, 0, 12, 0, 0, 0, 1, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'}));
    EXPECT_TRUE(contains(f, {'l', 'y', 'i', 'd', 0, 0, 0, 4, 0, 0, 0, 7}));
    // The size 16 is a four-byte character count plus six UTF-16 units for "Hidden"; the search
    // stops after "Hid".
    EXPECT_TRUE(contains(f, {'l', 'u', 'n', 'i', 0, 0, 0, 16, 0, 0, 0, 6, 0, 'H', 0, 'i', 0, 'd'}));
    // The 1 × 1 layer's channels: compression 1, one row count of 2, literal header 00 and the byte.
    EXPECT_TRUE(contains(f, {0, 1, 0, 2, 0x00, 255, 0, 1, 0, 2, 0x00, 10}));
}

TEST(PsdFolders, GroupsNumberedByFirstCloseAndContinued) {
    const auto layer = [](std::string name) {
        PsdLayer l;
        l.name = std::move(name);
        return l;
    };
    // Consecutive additions under one key share a folder, and another key or an ungrouped layer
    // closes it. A number is given at the first close, so "a" becomes Group 1; when "a" returns
    // after "b", it reuses that number with the suffix (2).
    Folders folders("Group");
    folders.add_grouped("a", {layer("A1")});
    folders.add_grouped("a", {});  // an element without layers keeps the group open
    folders.add_grouped("a", {layer("A2")});
    folders.add_grouped("b", {layer("B")});
    folders.add_ungrouped({layer("C")});
    folders.add_grouped("a", {layer("A3")});
    std::vector<std::string> names;
    // finish() also closes the folder still open, here the second one for "a".
    for (const PsdLayer& l : std::move(folders).finish())
        names.push_back(l.name + (l.section == PsdSection::Folder    ? "/F"
                                  : l.section == PsdSection::Divider ? "/D"
                                                                     : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"</Layer group>/D", "A1", "A2", "Group 1/F", "</Layer group>/D", "B",
                                               "Group 2/F", "C", "</Layer group>/D", "A3", "Group 1 (2)/F"}));
}

TEST(PsdGuides, OnePerPixelGridPlaceAndDirection) {
    // The origin is -3 mm, so a rectangle edge at 0 mm lands on 30 px and one at 10 mm on 130 px.
    GuideCollector guides(-3, -3, 254);  // 10 px a millimetre
    guides.rect(0, 0, 10, 5);
    guides.rect(10, 0, 10, 5);  // shares the edge x = 10 mm and both horizontals
    guides.rect(0, 0, 0, 5);    // no area: nothing
    // add() takes pixels directly, without origin or scale, so 10.0 does not meet the edge at 10
    // mm.
    guides.add(0, 10.0);
    guides.add(0, 10.01);  // the same 1/32 px key
    // 10.01 × 32 = 320.32 rounds to the key 320 of 10.0, while 10.02 × 32 = 320.64 rounds to 321
    // and is new. The key serves only the comparison; the guide keeps its position of 10.02.
    guides.add(0, 10.02);
    guides.add(1, 10.0);  // another direction
    std::vector<std::string> seen;
    for (const PsdGuide& g : std::move(guides).take())
        seen.push_back(fmt::format("{}{:g}", g.direction ? 'h' : 'v', g.position));
    EXPECT_EQ(seen, (std::vector<std::string>{"v30", "v130", "h30", "h80", "v230", "v10", "v10.02", "h10"}));
}

TEST(PsdSpreads, ACancelBetweenSpreadsIsASummaryWithTheFilesSoFar) {
    const test_support::ScratchDir dir;
    domain::album::Album album;
    album.settings.name = "my album";
    for (std::uint64_t n = 1; n <= 3; ++n) {
        domain::album::Spread spread;
        spread.id = fmt::format("s{}", n);
        spread.spread_number = n;
        spread.geometry_mm.spread_bleed_rect_mm = {0, 0, 40, 20};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 40, 20};
        spread.left_page.emplace();
        spread.right_page.emplace();
        album.spreads.push_back(spread);
    }
    std::atomic<bool> cancel{false};
    std::vector<std::string> stages;
    const ProgressSink sink = [&](const ExportProgress& p) {
        stages.push_back(fmt::format("{}/{} {} {}", p.completed, p.total, p.stage, p.label));
        // Cancelling from inside the callback fixes the moment: the first file is already encoded
        // and the second spread has not begun.
        if (p.stage == "encoded") cancel = true;
    };
    PsdExportOptions options;
    options.dpi = 150;
    const auto summary = export_spreads_psd(album, dir.path(), options, preflight::assets::AssetIndex{}, scope::All{},
                                            std::nullopt, sink, &cancel);
    // Cancelling is a successful result with a flag, so callers must look at cancelled and not
    // only at has_value().
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_TRUE(summary->cancelled);
    EXPECT_EQ(summary->files, (std::vector<std::string>{(dir.path() / "my-album_spread_01.psd").string()}));
    // No "1/3 layers" entry follows, which shows that the flag is read before the next spread
    // reports its start.
    EXPECT_EQ(stages, (std::vector<std::string>{"0/3 layers Spread 1", "1/3 encoded my-album_spread_01.psd"}));
}

// A 300-character title cuts the title part of each name to the folder entry's limit.
TEST(PsdExport, ALongTitleIsCutToTheNameLimitKeepingTheSpreadNumbers) {
    const test_support::ScratchDir dir;
    domain::album::Album album;
    album.settings.name = std::string(300, 'q');
    for (std::uint64_t n = 1; n <= 2; ++n) {
        domain::album::Spread spread;
        spread.id = fmt::format("s{}", n);
        spread.spread_number = n;
        spread.geometry_mm.spread_bleed_rect_mm = {0, 0, 40, 20};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 40, 20};
        spread.left_page.emplace();
        spread.right_page.emplace();
        album.spreads.push_back(spread);
    }
    PsdExportOptions options;
    options.dpi = 150;
    // Both the progress sink and the cancel flag may be null.
    const auto summary = export_spreads_psd(album, dir.path(), options, preflight::assets::AssetIndex{}, scope::All{},
                                            std::nullopt, nullptr, nullptr);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    ASSERT_EQ(summary->files.size(), 2u);
    // The suffix "_spread_01.psd" has 14 characters, which leaves 255 - 14 = 241 for the title.
    // Cutting the whole name instead would lose the number and make both files collide.
    EXPECT_EQ(fs::path(summary->files[0]).filename().string(), std::string(241, 'q') + "_spread_01.psd");
    EXPECT_EQ(fs::path(summary->files[1]).filename().string(), std::string(241, 'q') + "_spread_02.psd");
    for (const auto& file : summary->files) EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

}  // namespace
}  // namespace folio_harbor::export_engine::psd
