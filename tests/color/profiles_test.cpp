/*
 * Exercises the storage of ICC profiles on disk: import, listing, removal and loading for output.
 * Each test makes its own scratch directory, so no state passes between tests. The small helpers
 * write source files and read back what the code under test left behind, and the SHA-256 hex of a
 * profile's bytes links the parts: import names the stored file by it, removal takes it, and the
 * store looks up and verifies a user profile by it. Refusals are compared by their full error
 * text, so a change of wording breaks these tests.
 */
#include "color/profiles.hpp"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "color/builtin.hpp"
#include "color/digest.hpp"
#include "support/scratch_dir.hpp"
#include "test_profiles.hpp"

namespace folio_harbor::color::profiles {
namespace {
namespace fs = std::filesystem;

// Parent folders are created first, so a test can write straight into a nested path such as a
// catalog's icc folder. The stream is a temporary that closes at the end of its statement, which
// puts the bytes on disk before the next call reads them.
void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file that cannot be opened gives an empty vector and no error, because the iterator over a
// failed stream already equals the end iterator.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The error_code overload turns a missing folder into an empty list instead of an exception.
// Directory order is unspecified and the result is not sorted, so a comparison with more than one
// name would need a sort first.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename());
    return out;
}

// These are profiles installed on the system, not made by the tests, so the tests that read them
// depend on both folders being present.
const fs::path kColord = "/usr/share/color/icc/colord";
const fs::path kGhostscript = "/usr/share/color/icc/ghostscript";

TEST(IccImport, StoresOneFileNamedByItsHashAndAnswersTheSameTwice) {
    test_support::ScratchDir dir;
    const auto folder = dir / "data" / "icc-profiles";
    const auto printer = testing::small_gamut_printer();
    write_bytes(dir / "printer.icc", printer);
    // The expected hash is taken over the file's raw bytes, so the import must store them
    // unchanged for name and content to agree.
    const auto hash = sha256_hex(printer);

    auto first = import_into(folder, dir / "printer.icc");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, (IccProfileInfo{hash, "Test Printer RGB"}));
    auto second = import_into(folder, dir / "printer.icc");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    // The full listing is compared: the second import must neither add a copy under another name
    // nor leave a temporary file behind.
    EXPECT_EQ(files_in(folder), std::vector<fs::path>{hash + ".icc"});
    EXPECT_EQ(read_bytes(folder / (hash + ".icc")), printer);

    // A distributed RGB space profile imports too.
    auto adobe = import_into(folder, kColord / "AdobeRGB1998.icc");
    ASSERT_TRUE(adobe.has_value()) << adobe.error();
    EXPECT_EQ(adobe->sha256, sha256_hex(read_bytes(kColord / "AdobeRGB1998.icc")));
    EXPECT_FALSE(adobe->name.empty());
}

TEST(IccImport, RefusesWhatIsNotAnRgbProfileWithItsTextAndWritesNothing) {
    test_support::ScratchDir dir;
    const auto folder = dir / "icc-profiles";
    write_bytes(dir / "text.icc", std::vector<std::uint8_t>(200, 'x'));
    // A header that passes the check over bytes Little CMS cannot read.
    std::vector<std::uint8_t> bad_body(200, 0);
    // One copy fills two neighbouring header fields: the device class at offset 12 ("prtr") and
    // the colour space at offset 16 ("RGB "). With the "acsp" signature at offset 36 the header
    // looks like that of an RGB printer profile.
    std::memcpy(bad_body.data() + 12, "prtrRGB ", 8);
    std::memcpy(bad_body.data() + 36, "acsp", 4);
    // The tag count is a big-endian 32-bit number at offset 128, so 0xFF in byte 130 makes it
    // 0x0000FF00, or 65,280 tags in a 200-byte file.
    bad_body[130] = 0xFF;  // a tag count beyond what any profile holds
    write_bytes(dir / "body.icc", bad_body);
    // One byte over the limit, and all zeros, so it has no valid header either. The size error
    // expected for it below shows that the size is judged before the header.
    write_bytes(dir / "big.icc", std::vector<std::uint8_t>(kMaxProfileBytes + 1, 0));

    // A body that runs past its end (the tag table claims more than the file holds).
    std::vector<std::uint8_t> cut = read_bytes(kColord / "AdobeRGB1998.icc");
    // 200 bytes keep the 128-byte header, the 4-byte tag count and 68 bytes of the tag table,
    // which is five whole 12-byte entries and part of a sixth.
    cut.resize(200);
    write_bytes(dir / "cut.icc", cut);

    const std::string damaged = "the profile's header or tag table is damaged";
    const struct {
        fs::path source;
        std::string error;
    } cases[] = {
        {kGhostscript / "default_cmyk.icc",
         "color.profile_invalid: only RGB ICC profiles are supported (CMYK arrives in v1.2)"},
        {kGhostscript / "sgray.icc",
         "color.profile_invalid: only RGB ICC profiles are supported (CMYK arrives in v1.2)"},
        {dir / "text.icc", "color.profile_invalid: ICC asset has no valid profile header"},
        {dir / "body.icc", "color.profile_invalid: " + damaged},
        {dir / "cut.icc", "color.profile_invalid: " + damaged},
        {dir / "big.icc", "color.profile_invalid: file is larger than 8 MB"},
        {dir / "absent.icc", "color.profile_invalid: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto result = import_into(folder, c.source);
        ASSERT_FALSE(result.has_value()) << c.source;
        EXPECT_EQ(result.error(), c.error) << c.source;
    }
    // No refusal may even create the destination folder, so an import has to finish its checks on
    // the source before it touches the target.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(IccImport, AcceptsAFileOfExactlyTheLimit) {
    test_support::ScratchDir dir;
    // The printer profile padded to 8 MiB: its header says a smaller size, which Little
    // CMS accepts, so only the size rule is under test.
    auto padded = testing::small_gamut_printer();
    // Together with the file of one byte more in the refusal test, this fixes the limit as
    // inclusive.
    padded.resize(kMaxProfileBytes, 0);
    write_bytes(dir / "padded.icc", padded);
    auto result = import_into(dir / "icc-profiles", dir / "padded.icc");
    ASSERT_TRUE(result.has_value()) << result.error();
    // The padding counts towards the hash, which covers the whole file and not just the size that
    // the header states.
    EXPECT_EQ(result->sha256, sha256_hex(padded));
}

TEST(IccList, SortsByNameSkipsOtherExtensionsAndNamesUndescribedFilesByTheirHash) {
    test_support::ScratchDir dir;
    const auto folder = dir / "icc-profiles";
    // The folder does not exist yet; that lists as empty and is not a failure.
    EXPECT_TRUE(list_in(folder).empty());

    const auto printer = testing::small_gamut_printer();
    const auto adobe = builtin_icc_bytes(BuiltInProfile::adobe_rgb);
    const std::vector<std::uint8_t> junk(300, 1);
    write_bytes(folder / "1111.icc", printer);
    write_bytes(folder / "2222.icc", adobe);
    // 300 bytes of 1 are no profile, yet the file is still listed. With no description to read,
    // its name becomes the first eight characters of the file stem: "0123456789abcdef" gives
    // "01234567".
    write_bytes(folder / "0123456789abcdef.icc", junk);
    // The next three files must not appear: the extension match is case-sensitive, .icm does not
    // count, and subfolders are not searched.
    write_bytes(folder / "3333.ICC", printer);
    write_bytes(folder / "4444.icm", printer);
    write_bytes(folder / "sub" / "5555.icc", printer);

    // The order follows the display names, not the file names: "1111" comes last because "Test
    // Printer RGB" sorts after "Adobe RGB (1998)". The stem is reported as the hash without being
    // compared with the content.
    const std::vector<IccProfileInfo> expected = {
        {"0123456789abcdef", "01234567"},
        {"2222", "Adobe RGB (1998)"},
        {"1111", "Test Printer RGB"},
    };
    EXPECT_EQ(list_in(folder), expected);
}

TEST(IccRemove, TakesOnlyAHashAndSucceedsWhenTheFileIsGone) {
    test_support::ScratchDir dir;
    const auto folder = dir / "icc-profiles";
    const std::string hash(64, 'e');
    write_bytes(folder / (hash + ".icc"), testing::small_gamut_printer());
    // The bad values are one digit short, of the right length with a non-hex letter, one digit
    // long, a path of exactly 64 characters (3 + 61), and empty. The path shows that a length
    // check alone would not do.
    for (const std::string& bad : {std::string(63, 'e'), std::string(63, 'e') + "g", std::string(65, 'e'),
                                   std::string("../") + std::string(61, 'e'), std::string()}) {
        auto result = remove_from(folder, bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error(), "color.profile_invalid: not a profile hash");
    }
    EXPECT_TRUE(remove_from(folder, hash).has_value());
    EXPECT_FALSE(fs::exists(folder / (hash + ".icc")));
    // Removing the same hash again succeeds, so a caller need not know whether the file was still
    // there.
    EXPECT_TRUE(remove_from(folder, hash).has_value());
    // Upper-case hex digits pass the hash check as well, and no file has this name.
    EXPECT_TRUE(remove_from(folder, std::string(64, 'F')).has_value());
}

TEST(ProfileStoreLoad, FindsCatalogCopiesFirstAndVerifiesTheHash) {
    test_support::ScratchDir dir;
    const auto store = ProfileStore::in_data_dir(dir.path());
    const auto printer = testing::small_gamut_printer();
    const auto hash = sha256_hex(printer);
    const OutputColorSpec spec{.profile = {.kind = ProfileRef::Kind::user, .sha256 = hash}};

    // Only in a catalog's folder: found there.
    write_bytes(dir / "lab-catalogs" / "acme" / "3" / "icc" / (hash + ".icc"), printer);
    auto loaded = store.load(spec);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(*loaded, printer);

    // Both roots hold the name: the catalog copy is read first, so its damage shows.
    write_bytes(dir / "icc-profiles" / (hash + ".icc"), printer);
    auto damaged = printer;
    // Flipping the last byte keeps the file's name and size but changes its hash.
    damaged.back() ^= 0xFF;
    write_bytes(dir / "lab-catalogs" / "acme" / "3" / "icc" / (hash + ".icc"), damaged);
    // A good copy still lies in icc-profiles, but the load does not fall back to it: a mismatch in
    // the first file found ends the search with an error.
    loaded = store.load(spec);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message, "color.profile_invalid: hash mismatch for " + hash);

    // Built-in references need no files.
    const OutputColorSpec p3{.profile = {.kind = ProfileRef::Kind::built_in, .id = BuiltInProfile::display_p3}};
    loaded = ProfileStore({}).load(p3);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(std::ranges::equal(*loaded, builtin_icc::p3()));
}

}  // namespace
}  // namespace folio_harbor::color::profiles
