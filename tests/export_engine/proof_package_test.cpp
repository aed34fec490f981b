// The proof package: its options and their checks, the contact rules, the manifest, the
// photo areas of a page, the page's resolution, and a small album built end to end into a
// page whose data block, pictures and no-script view read back.

#include "export_engine/proof_package/render.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "export_engine/offline_viewer/shell.hpp"
#include "export_engine/package_options.hpp"
#include "export_engine/proof_package/cyrb53.hpp"
#include "export_engine/proof_package/estimate.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/fs/write.hpp"
#include "proof_engine/png_writer.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_album.hpp"
#include "text/base64.hpp"

namespace folio_harbor::export_engine::proof_package {
namespace {

using domain::album::Album;
using domain::album::ImageElement;

// Both shortcuts take option JSON as text. The first gives the options or a refusal to read them;
// the second gives the validation message, which is an empty string when the options pass.
constexpr auto read = &test::read_options<ProofPackageOptions>;
constexpr auto invalid = &test::invalid_message<ProofPackageOptions>;

TEST(ProofOptions, DefaultsAndReaderRefusals) {
    auto empty = read("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->long_edge_px, 1600U);
    EXPECT_EQ(empty->quality, 75);
    EXPECT_EQ(empty->image_format, ProofImageFormat::Webp);
    EXPECT_EQ(empty->locale, preferences::LanguagePreference::En);
    EXPECT_FALSE(empty->pin.has_value());
    // A language outside the known ones falls back to English instead of refusing the options. A
    // locale of the wrong JSON type, as in the list below, is refused.
    EXPECT_EQ(read(R"({"locale":"it"})")->locale, preferences::LanguagePreference::En);
    EXPECT_EQ(read(R"({"locale":"fr","imageFormat":"jpeg","unknown":1})")->image_format, ProofImageFormat::Jpeg);
    // Reading and validation refuse different things: quality 256 and a numeric PIN already fail
    // here, while quality 91 reads well and is turned down later by the range check.
    for (const char* bad : {R"({"locale":3})", R"({"quality":256})", R"({"imageFormat":"png"})",
                            R"({"title":"a","title":"b"})", R"({"pin":1234})"}) {
        EXPECT_FALSE(read(bad).has_value()) << bad;
    }
}

TEST(ProofOptions, ValidationInOrderWithItsMessages) {
    // Limits are tested on both sides: 800 and 3000 pass, 799 and 3001 fail. With long edge 3001
    // and quality 10 both wrong, the long edge is reported, so the order of the checks is part of
    // the contract. The PIN is taken untrimmed and in ASCII digits: " 123" has four characters and
    // still fails. Contacts made of blanks count as not given.
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"longEdgePx":800,"quality":50})", ""},
        {R"({"longEdgePx":3000,"quality":90,"pin":"0123"})", ""},
        {R"({"longEdgePx":799})", "invalid proof package option: long edge 799 px (allowed 800..=3000)"},
        {R"({"longEdgePx":3001,"quality":10})", "invalid proof package option: long edge 3001 px (allowed 800..=3000)"},
        {R"({"quality":49})", "invalid proof package option: quality 49 (allowed 50..=90)"},
        {R"({"quality":91})", "invalid proof package option: quality 91 (allowed 50..=90)"},
        {R"({"pin":"123"})", "invalid proof package option: the PIN must be exactly 4 digits"},
        {R"({"pin":" 123"})", "invalid proof package option: the PIN must be exactly 4 digits"},
        {R"({"pin":"12a4"})", "invalid proof package option: the PIN must be exactly 4 digits"},
        {R"({"pin":""})", "invalid proof package option: the PIN must be exactly 4 digits"},
        {R"({"pin":"١٢٣٤"})", "invalid proof package option: the PIN must be exactly 4 digits"},
        {R"({"studioWhatsapp":"   ","studioEmail":" "})", ""},
        {R"({"studioWhatsapp":"0049 170 1234"})",
         "invalid proof package option: the WhatsApp number must be in international form (8 to 15 digits)"},
        {R"({"studioEmail":"a@b"})", "invalid proof package option: the e-mail address is not valid"},
        {R"({"note":"line\rbreak"})",
         "invalid proof package option: the note holds a refused character or is longer than 600 characters"},
        {R"({"note":null,"pin":null})", ""},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(invalid(text), message) << text;
}

TEST(ProofOptions, ContactRules) {
    // A leading plus, spaces, brackets, hyphens and dots are dropped, then 8 to 15 digits must
    // remain. "0049 170 1234567" has 14 digits, so its length would pass; the leading 00 is what
    // gets it refused. A letter refuses the whole number and is not skipped.
    const std::vector<std::pair<std::string, std::optional<std::string>>> numbers{
        {"+49 (170) 123-45.67", "491701234567"},
        {"+90 532 123 45 67", "905321234567"},
        {"0049 170 1234567", std::nullopt},
        {"+", std::nullopt},
        {"1234567", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"12345678", "12345678"},
        {"+49 170 12a4567", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, digits] : numbers) EXPECT_EQ(whatsapp_digits(text), digits) << text;

    // 64 characters is the longest local part accepted; the later case puts one more "a" in front
    // of the @ and fails. The domain needs a dot that is neither its first nor its last character,
    // and letters beyond ASCII are allowed on both sides.
    const std::string local64(64, 'a');
    const std::vector<std::pair<std::string, bool>> mails{
        {"a@b.c", true},
        {"anna.tom@studio.example", true},
        {"a@bc", false},
        {"a@.bc", false},
        {"a@b.c.", false},
        {"a b@c.d", false},
        {"a@b@c.d", false},
        {"@b.c", false},
        {"a@", false},
        {local64 + "@b.c", true},
        {local64 + "a@b.c", false},
        {"şükrü@örnek.tr", true},
        {"a<b@c.d", false},
        {"a@c,d.e", false},
    };
    for (const auto& [text, ok] : mails) EXPECT_EQ(plain_email(text).has_value(), ok) << text;
}

// Builds a frame that holds a photo, since the photo id is derived from the element id. Tests that
// want an empty frame must reset photo_id afterwards.
ImageElement photo(std::string id, double x, double y, double w, double h, double rotation = 0) {
    ImageElement e;
    e.id = std::move(id);
    e.photo_id = "ph-" + e.id;
    e.x_mm = x;
    e.y_mm = y;
    e.width_mm = w;
    e.height_mm = h;
    e.rotation_deg = rotation;
    return e;
}

TEST(ProofHotspots, RotatedClippedDroppedAndRenumbered) {
    std::vector<domain::album::SpreadElement> elements;
    // The turn is about the centre (120, 10), which swaps the sides 40 × 20 to 20 × 40 and puts
    // the top edge above the page.
    elements.emplace_back(photo("turned", 100, 0, 40, 20, 90));  // box 110..130 × -10..30
    elements.emplace_back(photo("outside", 500, 10, 20, 20));
    elements.emplace_back(photo("lower", 0, 50, 50, 50));
    elements.emplace_back(photo("upper", 0, 0, 50, 50));
    // An empty frame, a hidden photo and a fully transparent one all lie inside the page, so each
    // is dropped for its own state and not for its position.
    ImageElement empty = photo("frame", 10, 10, 10, 10);
    empty.photo_id.reset();
    elements.emplace_back(empty);
    ImageElement hidden = photo("hidden", 10, 10, 10, 10);
    hidden.visible = false;
    elements.emplace_back(hidden);
    ImageElement clear = photo("clear", 10, 10, 10, 10);
    clear.opacity = 0;
    elements.emplace_back(clear);

    // Seven elements go in and three areas come out. "turned" starts at the top edge after
    // clipping but still follows "lower", which starts at 50 mm, so the order is not simply top to
    // bottom.
    const auto spots = hotspots_of(elements, RegionMm{0, 0, 200, 100});
    ASSERT_EQ(spots.size(), 3U);
    EXPECT_EQ(spots[0].id, "upper");
    EXPECT_EQ(spots[1].id, "lower");
    EXPECT_EQ(spots[2].id, "turned");
    // Numbers start at 1 and are given after dropping and sorting: "turned" was added first and
    // ends up as 3.
    EXPECT_EQ(spots[2].index, 3U);
    // Positions are fractions of the region: 110 / 200 = 0.55 across. The height is what is left
    // after the clip, 30 mm of the turned 40, so 0.3.
    EXPECT_NEAR(spots[2].x, 110.0 / 200, 1e-9);
    EXPECT_NEAR(spots[2].w, 20.0 / 200, 1e-9);
    EXPECT_NEAR(spots[2].y, 0.0, 1e-9);  // clipped at the top edge
    EXPECT_NEAR(spots[2].h, 30.0 / 100, 1e-9);
}

TEST(ProofPages, ResolutionFollowsTheLongEdge) {
    // The resolution is pixels × 25.4 / longer side in mm, rounded to the nearest whole: 1600 ×
    // 25.4 / 600 = 67.7 gives 68. Results are held between 1 and 600, so a 40 mm page (1016) stops
    // at 600 and a huge one does not reach 0. A side that is not a number is passed over, leaving
    // 300 mm: 135.5 rounds down from 135.47 to 135.
    EXPECT_EQ(page_dpi(600, 300, 1600), 68U);
    EXPECT_EQ(page_dpi(606, 306, 3000), 126U);
    EXPECT_EQ(page_dpi(40, 30, 1600), 600U);
    EXPECT_EQ(page_dpi(std::nan(""), 300, 1600), 135U);
    EXPECT_EQ(page_dpi(1e9, 1, 800), 1U);
}

Album small_album(std::size_t spreads) {
    Album album = test_support::blank_album("Anna & Tom");
    for (std::size_t i = 0; i < spreads; ++i) {
        domain::album::Spread spread = test_support::two_page_spread(fmt::format("s{}", i), 100, 100);
        spread.spread_number = i + 1;
        // Each spread gets its own blue value (40, 70, A0, ...), repeating only after 16 spreads.
        // The pages therefore encode to different pictures, which the test counting each picture
        // once in the file relies on.
        spread.background = domain::album::SolidBackground{fmt::format("#3366{:02X}", (0x40 + 0x30 * i) % 0x100)};
        album.spreads.push_back(spread);
    }
    return album;
}

ProofPackageOptions options_of(std::string_view text) {
    // A failed read is recorded but the helper still returns default options, because the fatal
    // ASSERT macros cannot be used in a function that returns a value.
    auto options = read(text);
    EXPECT_TRUE(options.has_value()) << text;
    return options ? *options : ProofPackageOptions{};
}

// Cuts out the JSON between the assignment and the first semicolon followed by a real line break.
// A line break inside a JSON string is written as an escape, so a note such as "a;\nb" does not
// end the block early. Returns an empty string when the assignment is not found.
std::string data_block(const std::string& html) {
    const std::string start = "var DATA = ";
    const std::size_t at = html.find(start);
    if (at == std::string::npos) return {};
    const std::size_t end = html.find(";\n", at);
    return html.substr(at + start.size(), end - at - start.size());
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ProofPackageBuild, ManifestPagesAndNoScriptViewOfASmallAlbum) {
    const Album album = small_album(3);
    std::vector<ExportProgress> progress;
    const auto options = options_of(
        R"({"title":"  </script><b>Wedding</b>\u2028x  ","note":"  Dear <Anna>,\nenjoy!  ","pin":"0427","longEdgePx":800,)"
        R"("studioName":"  Studio  ","studioWhatsapp":"+49 170 1234567","studioEmail":"  ","imageFormat":"webp"})");
    auto built = render_proof_package(
        album, options, preflight::assets::AssetIndex{}, [&](const ExportProgress& p) { progress.push_back(p); },
        nullptr);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    const ProofManifest& m = built->manifest;
    // The id depends on the generation time, so the expected value is worked out from the time
    // stored in the manifest.
    EXPECT_EQ(m.package_id, package_id_of("album-1", m.generated_at_iso));
    EXPECT_EQ(m.reply.code, offline_viewer::mint_code(m.package_id, 0));
    EXPECT_EQ(m.reply.label, "A1-" + m.reply.code);
    // The salt is the first 8 characters of the package id, and the hash covers salt, colon and
    // PIN. The PIN stays text, which keeps the leading zero of 0427.
    EXPECT_EQ(m.pin->salt, m.package_id.substr(0, 8));
    EXPECT_EQ(m.pin->hash, cyrb53_hex(m.pin->salt + ":0427"));
    EXPECT_EQ(m.contact.whatsapp, "491701234567");
    EXPECT_FALSE(m.contact.email.has_value());
    // The manifest keeps the studio name with its spaces, whereas title and note come out trimmed
    // in the data block below.
    EXPECT_EQ(m.studio, "  Studio  ");
    ASSERT_EQ(m.spreads.size(), 3U);
    // 800 × 25.4 / 200 = 101.6 rounds to 102 dpi, and 200 mm at 102 dpi is 803 px. Rounding the
    // resolution lets a page pass the requested long edge by a few pixels.
    EXPECT_EQ(m.spreads[0].width_px, 803U);  // 200 mm at 102 dpi
    EXPECT_EQ(m.spreads[0].height_px, 402U);
    // Two reports per spread, the last of them sent once the spread is encoded.
    EXPECT_EQ(progress.size(), 6U);
    EXPECT_EQ(progress.back(), ExportProgress::make(3, 3, "encoded", "Spread 3"));

    const std::string& html = built->html;
    // The data block reads back as the manifest, its keys in order, and cannot end the script.
    const std::string data = data_block(html);
    // Without a raw "<" in the data, the title's closing tag cannot end the script element. U+2028
    // must be escaped as well, since older JavaScript treats it as a line end inside a string
    // literal.
    EXPECT_EQ(data.find('<'), std::string::npos);
    EXPECT_EQ(data.find("\u2028"), std::string::npos);
    auto parsed = json::parse(data);
    ASSERT_TRUE(parsed.has_value()) << data.substr(0, 200);
    std::vector<std::string> keys;
    for (const auto& member : *parsed->as_object()) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "packageId", "albumId", "title", "fileStem",
                                              "studio", "studioLogo", "locale", "generatedAtIso", "pin", "reply",
                                              "contact", "note", "spreads"}));
    EXPECT_EQ(*parsed->find("note")->as_string(), "Dear <Anna>,\nenjoy!");
    EXPECT_EQ(*parsed->find("title")->as_string(), "</script><b>Wedding</b>\u2028x");
    // Each page picture is in the file once, inside the no-script view.
    for (std::size_t i = 0; i < 3; ++i) {
        // The data URI is matched in full, so a second copy in the data block would raise the
        // count to 2 and make the file larger.
        EXPECT_EQ(count(html, m.spreads[i].picture), 1U);
        EXPECT_NE(html.find(fmt::format("<img id=\"pg-{}\"", i)), std::string::npos);
    }
    // With a PIN set the page starts locked and has a lock notice for readers without scripts; the
    // build without a PIN has the plain html tag.
    EXPECT_NE(html.find("<html lang=\"en\" class=\"locked\">"), std::string::npos);
    EXPECT_NE(html.find("<title>&lt;/script&gt;&lt;b&gt;Wedding&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>Wedding"), std::string::npos);
    EXPECT_NE(html.find("nojs-lock"), std::string::npos);
    for (const char* marker : {"{{TITLE}}", "PROOF_DATA", "@@NO_SCRIPT", "/*@@"}) {
        EXPECT_EQ(html.find(marker), std::string::npos) << marker;
    }

    // A new code rebuilds the page from the manifest with the pictures kept.
    ProofPackage again = *built;
    ASSERT_TRUE(again.recode(3).has_value());
    EXPECT_EQ(again.manifest.reply.code, offline_viewer::mint_code(m.package_id, 3));
    EXPECT_NE(again.html.find("\"label\":\"A1-" + again.manifest.reply.code + "\""), std::string::npos);
    EXPECT_EQ(again.html.find("\"code\":\"" + m.reply.code + "\""), std::string::npos);
}

TEST(ProofPackageBuild, WithoutNoteOrPinTheKeysAreNullOrAbsent) {
    auto built = render_proof_package(small_album(1), options_of(R"({"imageFormat":"jpeg","longEdgePx":800})"),
                                      preflight::assets::AssetIndex{}, nullptr, nullptr);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    auto parsed = json::parse(data_block(built->html));
    ASSERT_TRUE(parsed.has_value());
    // A missing note leaves its key out, while pin, studio and studioLogo stay as null. Code
    // reading the block must handle both forms.
    EXPECT_EQ(parsed->find("note"), nullptr);
    EXPECT_TRUE(parsed->find("pin")->is_null());
    EXPECT_TRUE(parsed->find("studio")->is_null());
    EXPECT_TRUE(parsed->find("studioLogo")->is_null());
    EXPECT_EQ(*parsed->find("title")->as_string(), "Anna & Tom");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // without scanning the long picture text.
    EXPECT_EQ(built->manifest.spreads[0].picture.rfind("data:image/jpeg;base64,", 0), 0U);
    EXPECT_EQ(built->manifest.spreads[0].thumb.rfind("data:image/jpeg;base64,", 0), 0U);
    EXPECT_NE(built->html.find("<html lang=\"en\">"), std::string::npos);
}

TEST(ProofPackageBuild, RefusalsComeBeforeAnyPageAndACancelStopsBeforeASpread) {
    EXPECT_EQ(render_proof_package(small_album(0), {}, {}, nullptr, nullptr).error().message(),
              "invalid export scope: the album has no spreads");
    EXPECT_EQ(
        render_proof_package(small_album(2), options_of(R"({"quality":40})"), {}, nullptr, nullptr).error().code(),
        "invalid_proof_options");
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::size_t pages = 0;
    auto stopped = render_proof_package(
        small_album(3), options_of(R"({"longEdgePx":800})"), {},
        [&](const ExportProgress& p) {
            // The count goes up for encoded reports alone. The flag is set after the first page,
            // and the build must look at it before the second spread, so pages stays 1.
            if (p.stage == "encoded" && ++pages == 1) cancel->store(true);
        },
        cancel.get());
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().code(), "cancelled");
    EXPECT_EQ(pages, 1U);
}

TEST(ProofLogo, ReducedToFitAndPngOnly) {
    test_support::ScratchDir dir;
    auto write_png = [&](std::string name, std::uint32_t w, std::uint32_t h) {
        // Four bytes per pixel; widening to size_t first keeps the product out of 32-bit
        // arithmetic.
        std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 200);
        auto png = color::proof_engine::encode_png(rgba, w, h, color::proof_engine::PixelKind::rgba8, std::nullopt);
        return dir.file(name, *png);
    };
    // Reads the size from the PNG header: 8 signature bytes, 4 of chunk length and 4 of chunk type
    // put the big-endian width at byte 16 and the height at byte 20. A missing logo gives 0 × 0,
    // so the comparison fails with readable numbers.
    auto size_of = [](const std::optional<std::string>& uri) -> std::pair<std::uint32_t, std::uint32_t> {
        if (!uri) return {0, 0};
        auto bytes = text::decode_base64(uri->substr(std::string("data:image/png;base64,").size()));
        const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
        auto be = [&](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
        return {static_cast<std::uint32_t>(be(16)), static_cast<std::uint32_t>(be(20))};
    };
    // 2000 × 1000 is scaled by 0.24 to 480 × 240. The smaller logo keeps its size, as nothing is
    // enlarged, and its .PNG ending shows that case does not matter.
    EXPECT_EQ(size_of(studio_logo_data_uri(write_png("big.png", 2000, 1000))), std::make_pair(480U, 240U));
    EXPECT_EQ(size_of(studio_logo_data_uri(write_png("small.PNG", 300, 200))), std::make_pair(300U, 200U));
    EXPECT_FALSE(studio_logo_data_uri(dir.path("missing.png")).has_value());
    EXPECT_FALSE(studio_logo_data_uri(dir.file("logo.svg", "<svg/>")).has_value());
    // The ending alone is not enough: content that does not decode as PNG gives no logo either.
    EXPECT_FALSE(studio_logo_data_uri(dir.file("broken.png", "not a png")).has_value());
}

namespace estimate_cases {

namespace est = proof_package::estimate;

TEST(ProofEstimate, SamplesSpreadEvenlyOverCoverage) {
    std::vector<double> five{0.5, 0.1, 0.9, 0.3, 0.7};
    // Few spreads are all measured and come back in index order, not sorted by coverage.
    EXPECT_EQ(est::sample(five), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    std::vector<double> thirty(30);
    for (std::size_t i = 0; i < 30; ++i) thirty[i] = static_cast<double>(i) / 30;  // already in order
    // Eight samples are taken at ranks k × 29 / 7, rounded: 4.14 gives 4, 16.57 gives 17, and both
    // ends are included. Ranks follow rising coverage, so the reversed list below returns the same
    // ranks as falling indices.
    EXPECT_EQ(est::sample(thirty), (std::vector<std::size_t>{0, 4, 8, 12, 17, 21, 25, 29}));
    std::vector<double> reversed(30);
    for (std::size_t i = 0; i < 30; ++i) reversed[i] = static_cast<double>(29 - i) / 30;
    EXPECT_EQ(est::sample(reversed), (std::vector<std::size_t>{29, 25, 21, 17, 12, 8, 4, 0}));
    // Equal coverage keeps the lower index first.
    std::vector<double> flat(9, 0.5);
    // Nine spreads for eight samples: ranks k × 8 / 7 jump from 3.43 to 4.57, so 3 and 5 are taken
    // and 4 is left out.
    EXPECT_EQ(est::sample(flat), (std::vector<std::size_t>{0, 1, 2, 3, 5, 6, 7, 8}));
}

TEST(ProofEstimate, InterpolatesBetweenKnotsAndHoldsBeyondThem) {
    // Spreads 0 and 1 measured at 0.2 and 0.6; spreads 2, 3 and 4 at 0.4, 0.1 and 0.9.
    const std::vector<double> coverages{0.2, 0.6, 0.4, 0.1, 0.9};
    // Measured spreads count with their own size. Coverage 0.4 lies halfway between the knots and
    // gets 500000; 0.1 and 0.9 lie outside and take the nearest knot's value, with no
    // extrapolation.
    const std::uint64_t sum = est::total(1000, 50, coverages, {{0, 300000.0}, {1, 700000.0}});
    EXPECT_EQ(sum, 1000U + 50U + 300000U + 700000U + 500000U + 300000U + 700000U);
    // Two samples of one coverage become one knot with their mean.
    EXPECT_EQ(est::total(0, 0, {0.5, 0.5, 0.5}, {{0, 100.0}, {1, 300.0}}), 100U + 300U + 200U);
}

TEST(ProofEstimate, CoverageCountsVisiblePhotosInsideThePage) {
    domain::album::Spread spread;
    spread.geometry_mm.spread_trim_rect_mm = {0, 0, 100, 100};
    spread.elements.emplace_back(photo("half-out", -50, 0, 100, 50));  // 50 × 50 inside
    ImageElement empty = photo("frame", 0, 50, 100, 50);
    empty.photo_id.reset();
    spread.elements.emplace_back(empty);
    // 50 × 50 of 100 × 100 mm is 0.25; the empty frame adds nothing although it covers half the
    // page.
    EXPECT_DOUBLE_EQ(est::coverage(spread), 0.25);
    spread.elements.emplace_back(photo("all", 0, 0, 100, 100));
    spread.elements.emplace_back(photo("again", 0, 0, 100, 100));
    // The photo areas now add up to 2.25 pages, yet coverage stays at 1.
    EXPECT_DOUBLE_EQ(est::coverage(spread), 1.0);
}

TEST(ProofEstimate, MeasuresAnAlbumAndStopsWhenAskedBeforeAGroup) {
    // Ten spreads exceed the eight samples, so part of the estimate is interpolated. It must come
    // within 5 % of the size of the page really built.
    const Album album = small_album(10);
    const auto options = options_of(R"({"longEdgePx":800,"imageFormat":"jpeg"})");
    std::atomic<bool> stop{false};
    auto sizes = est::estimate_proof_size(album, options, {}, stop);
    ASSERT_TRUE(sizes.has_value()) << sizes.error().code() << ": " << sizes.error().message();
    auto built = render_proof_package(album, options, {}, nullptr, nullptr);
    ASSERT_TRUE(built.has_value());
    EXPECT_NEAR(static_cast<double>(sizes->jpeg_bytes), static_cast<double>(built->html.size()),
                0.05 * static_cast<double>(built->html.size()));
    stop = true;
    EXPECT_EQ(est::estimate_proof_size(album, options, {}, stop).error().code(), "cancelled");
    // The stop flag is still set here, so this also fixes the order: an empty album is refused
    // before the flag is looked at.
    EXPECT_EQ(est::estimate_proof_size(small_album(0), options, {}, stop).error().message(),
              "invalid export scope: the album has no spreads");
}

}  // namespace estimate_cases

}  // namespace
}  // namespace folio_harbor::export_engine::proof_package
