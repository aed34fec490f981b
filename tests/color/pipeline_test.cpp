/*
 * Tests the path from output settings to finished pixels. OutputPipeline::create takes a working
 * space, optional settings and a store that finds user profiles by their SHA-256, and the tests
 * check what it decides, how it refuses a bad profile and how it converts 8-bit and float pixels.
 * The scratch directory gives each store test its own files. The last two tests cover the profile
 * names shown for given bytes and the parsing of hex colours.
 */
#include "color/pipeline.hpp"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "color/builtin.hpp"
#include "color/digest.hpp"
#include "color/profiles.hpp"
#include "support/scratch_dir.hpp"
#include "test_profiles.hpp"

namespace folio_harbor::color {
namespace {

using profiles::ProfileStore;

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // An ofstream does not create missing directories, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete when the store reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

OutputColorSpec built_in(BuiltInProfile id, IccHandling handling = IccHandling::convert_embed) {
    return {.profile = {.kind = ProfileRef::Kind::built_in, .id = id}, .handling = handling};
}

OutputColorSpec user(std::string sha, IccHandling handling = IccHandling::convert_embed) {
    return {.profile = {.kind = ProfileRef::Kind::user, .sha256 = std::move(sha)}, .handling = handling};
}

// Copies the built-in bytes into a vector, both for comparing with output_icc() and for altering a
// byte later.
std::vector<std::uint8_t> srgb_bytes() { return {SRGB_ICC.begin(), SRGB_ICC.end()}; }

TEST(OutputPipeline, SettingsDecideWhetherItConvertsWhatItEmbedsAndWhetherItEmbeds) {
    test_support::ScratchDir dir;
    const auto store = ProfileStore::in_data_dir(dir.path());
    const auto printer = testing::small_gamut_printer();
    const auto printer_sha = sha256_hex(printer);
    // The store finds a user profile at icc-profiles/<sha>.icc under the data directory. The file
    // is written after the store is made, so the store must see files that arrive later.
    write_bytes(dir / "icc-profiles" / (printer_sha + ".icc"), printer);
    const auto adobe = builtin_icc_bytes(BuiltInProfile::adobe_rgb);
    // Has the length of a SHA-256 in hex, but no file of that name exists.
    const std::string absent(64, 'a');

    // Conversion is skipped when the target is the working space itself, and embed_working
    // succeeds even with a profile that does not exist. Without embedding, output_icc() still
    // returns the profile; skip_embed() alone tells the caller to leave it out.
    const struct {
        const char* name;
        std::optional<OutputColorSpec> spec;
        bool converts;
        std::vector<std::uint8_t> icc;
        bool skip_embed;
    } cases[] = {
        {"no settings", std::nullopt, false, srgb_bytes(), false},
        {"embed working ignores a missing profile", user(absent, IccHandling::embed_working), false, srgb_bytes(),
         false},
        {"built-in sRGB is the working space", built_in(BuiltInProfile::srgb), false, srgb_bytes(), false},
        {"built-in sRGB without embedding", built_in(BuiltInProfile::srgb, IccHandling::convert_no_embed), false,
         srgb_bytes(), true},
        {"built-in Adobe RGB", built_in(BuiltInProfile::adobe_rgb), true, {adobe.begin(), adobe.end()}, false},
        {"stored printer profile, no embedding", user(printer_sha, IccHandling::convert_no_embed), true, printer, true},
    };
    for (const auto& c : cases) {
        auto pipeline = OutputPipeline::create(BuiltInProfile::srgb, c.spec, store);
        // The error text is evaluated only if the assertion fails, so error() is not called on a
        // pipeline that holds a value.
        ASSERT_TRUE(pipeline.has_value()) << c.name << ": " << pipeline.error().message;
        EXPECT_EQ(pipeline->converts(), c.converts) << c.name;
        EXPECT_EQ(pipeline->output_icc(), c.icc) << c.name;
        EXPECT_EQ(pipeline->skip_embed(), c.skip_embed) << c.name;
    }
}

TEST(OutputPipeline, RefusesMissingMismatchedAndUnreadableProfilesWithTheirTexts) {
    test_support::ScratchDir dir;
    const auto store = ProfileStore::in_data_dir(dir.path());
    const std::string absent(64, 'b');
    // A profile that passes as a file but that Little CMS refuses.
    std::vector<std::uint8_t> junk(300, 0x41);
    // Stored under its true hash, so it gets past the hash check and fails when Little CMS opens
    // it.
    const auto junk_sha = sha256_hex(junk);
    write_bytes(dir / "icc-profiles" / (junk_sha + ".icc"), junk);
    // A stored file whose content no longer matches its name.
    const auto printer = testing::small_gamut_printer();
    // The opposite case: a usable profile under a name that is not its hash, refused for the
    // mismatch.
    const std::string stale(64, 'c');
    write_bytes(dir / "icc-profiles" / (stale + ".icc"), printer);

    // A name that is not a hash at all is reported as missing, like an absent one, with the text
    // exactly as given. The last message contains Little CMS's own error text, so a change in the
    // library's wording would fail this case.
    const struct {
        OutputColorSpec spec;
        ColorError::Kind kind;
        std::string message;
    } cases[] = {
        {user(absent), ColorError::Kind::icc_profile, "color.profile_missing: " + absent},
        {user("../../etc/passwd"), ColorError::Kind::icc_profile, "color.profile_missing: ../../etc/passwd"},
        {user(stale), ColorError::Kind::icc_profile, "color.profile_invalid: hash mismatch for " + stale},
        {user(junk_sha), ColorError::Kind::icc_profile,
         "color.profile_invalid: Could not create the object.\nThe reason is not known, but it's usually caused by "
         "wrong input parameters."},
    };
    for (const auto& c : cases) {
        auto pipeline = OutputPipeline::create(BuiltInProfile::srgb, c.spec, store);
        ASSERT_FALSE(pipeline.has_value()) << c.message;
        EXPECT_EQ(pipeline.error().kind, c.kind);
        EXPECT_EQ(pipeline.error().message, c.message);
    }
}

TEST(OutputPipeline, ConvertsWholeTriplesAcrossChunksAndLeavesTrailingBytes) {
    test_support::ScratchDir dir;
    const auto store = ProfileStore::in_data_dir(dir.path());
    auto pipeline = OutputPipeline::create(BuiltInProfile::srgb, built_in(BuiltInProfile::adobe_rgb), store);
    ASSERT_TRUE(pipeline.has_value());

    // 65,537 pixels of saturated green (which moves in Adobe RGB) and one stray byte.
    std::vector<std::uint8_t> pixels(196'612, 0);
    // 196,612 is 65,537 * 3 + 1. The last triple starts at 196,608, and the stray byte at 196,611
    // is set apart from it below.
    for (std::size_t i = 0; i + 2 < 196'611; i += 3) pixels[i + 1] = 255;
    pixels.back() = 7;
    std::vector<std::uint8_t> expected_pixel = {0, 255, 0};
    // One pixel converted alone serves as the reference for the large buffer. The assertion after
    // it makes sure the conversion really changes this colour; otherwise untouched pixels would
    // pass the loop.
    pipeline->transform_rgb8_in_place(std::span(expected_pixel));
    ASSERT_NE(expected_pixel, (std::vector<std::uint8_t>{0, 255, 0}));
    pipeline->transform_rgb8_in_place(pixels);
    // The first pixel and the two on either side of 65,536, where the second chunk begins.
    for (std::size_t p : {std::size_t{0}, std::size_t{65'535}, std::size_t{65'536}}) {
        EXPECT_EQ(pixels[p * 3], expected_pixel[0]) << p;
        EXPECT_EQ(pixels[p * 3 + 1], expected_pixel[1]) << p;
        EXPECT_EQ(pixels[p * 3 + 2], expected_pixel[2]) << p;
    }
    EXPECT_EQ(pixels.back(), 7);

    // The float transform agrees with the 8-bit one.
    const auto green = pipeline->transform_float({0.0f, 1.0f, 0.0f});
    // Floats run from 0 to 1 and are scaled to 0 to 255 here. The margin of 1.5 leaves room for
    // the rounding of the 8-bit result.
    EXPECT_NEAR(green[1] * 255.0f, expected_pixel[1], 1.5f);
    EXPECT_NEAR(green[0] * 255.0f, expected_pixel[0], 1.5f);
}

// Where icc_description gives nullopt for unreadable bytes, profile_description falls back to a
// fixed text, so a caller always has a name to show in these cases.
TEST(ProfileDescription, NamesBuiltInsByTheirSpaceAndUnreadableBytesAsCustom) {
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> junk(500, 0x20);
    const auto printer = testing::small_gamut_printer();
    EXPECT_EQ(profile_description(SRGB_ICC), "sRGB IEC61966-2.1");
    EXPECT_EQ(profile_description(builtin_icc_bytes(BuiltInProfile::adobe_rgb)), "Adobe RGB (1998)");
    EXPECT_EQ(profile_description(printer), "Test Printer RGB");
    EXPECT_EQ(profile_description(empty), "Custom output profile");
    EXPECT_EQ(profile_description(junk), "Custom output profile");
    // One byte off the built-in sRGB is no longer "the" sRGB: its own description shows.
    auto altered = srgb_bytes();
    // Byte 100 lies in the zeros at the end of the 128-byte header, so the profile still opens and
    // its description tag is intact. Only the comparison with the built-in bytes fails.
    altered[100] ^= 1;
    EXPECT_EQ(profile_description(altered), "sRGB (Corvane built-in, IEC 61966-2.1)");
}

TEST(ParseHexRgb, ReadsShortLongAndAlphaFormsAndRefusesTheRest) {
    using Rgb = std::array<float, 3>;
    // Spaces, tabs and newlines around the text are dropped, but not one after the '#'. In the
    // short form each digit is doubled: #a1B reads as aa, 11, bb, that is 170, 17, 187. In the
    // long form two digits make a channel, and a fourth pair is skipped unread, even when it is
    // not hex.
    const struct {
        const char* text;
        std::optional<Rgb> expected;
    } cases[] = {
        {" #fff ", Rgb{1, 1, 1}},
        {"#FF000080", Rgb{1, 0, 0}},
        {"#00ff7F", Rgb{0, 1, 127 / 255.0f}},
        {"#a1B", Rgb{170 / 255.0f, 17 / 255.0f, 187 / 255.0f}},
        {"\t#102030\n", Rgb{16 / 255.0f, 32 / 255.0f, 48 / 255.0f}},
        {"#102030zz", Rgb{16 / 255.0f, 32 / 255.0f, 48 / 255.0f}},  // alpha is not read
        {"#12345", std::nullopt},
        {"fff", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"#ff", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"#ffé", std::nullopt},
        {"#ff\u00e9ff", std::nullopt},  // é (two bytes) between hex digits
        {"# fff", std::nullopt},
    };
    // Floats are compared exactly, so the parser has to compute each channel as n / 255.0f, like
    // the expected values.
    for (const auto& c : cases) EXPECT_EQ(parse_hex_rgb(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace folio_harbor::color
