// The ICC profile commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color/digest.hpp"
#include "color/test_profiles.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::color_profile_commands_test {
namespace {

using test_support::InvokeHome;
namespace fs = std::filesystem;

// Creates the parent folders first, because opening a stream does not. The stream is a temporary,
// so the file is flushed and closed by the end of the statement and a command can read it at once.
void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The path is inserted without escaping, so it must not contain a quote or a backslash.
std::string path_arg(const fs::path& path) { return R"({"path":")" + path.string() + R"("})"; }

// Lists the stored profile file names in sorted order. With the error code overload a folder that
// does not exist gives an empty list instead of an exception, which is the state before the first
// import.
std::vector<std::string> stored(const InvokeHome& home) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home.data_dir() / "icc-profiles", ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IccProfileCommands, ImportListAndRemoveRoundTrip) {
    const InvokeHome home;
    const auto printer = color::testing::small_gamut_printer();
    const auto hash = color::sha256_hex(printer);
    const auto source = home.root() / "papers" / "lustre.icm";
    write_bytes(source, printer);
    const std::string info = R"({"sha256":")" + hash + R"(","name":"Test Printer RGB"})";

    EXPECT_EQ(home.invoke("list_icc_profiles", "").line, R"({"ok":[]})");
    // Importing the same bytes twice gives the same answer, and because the stored file is named
    // after the hash there is still just one file.
    for (int i = 0; i < 2; ++i) {
        const auto r = home.invoke("import_icc_profile", path_arg(source));
        EXPECT_EQ(r.line, R"({"ok":)" + info + "}");
    }
    EXPECT_EQ(stored(home), std::vector<std::string>{hash + ".icc"});

    // This profile comes from the system's colour packages and must be installed for the test to
    // pass.
    const auto adobe = fs::path("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    const auto second = home.invoke("import_icc_profile", path_arg(adobe));
    ASSERT_TRUE(second.ok) << second.line;
    const auto listed = home.invoke("list_icc_profiles", "");
    ASSERT_TRUE(listed.ok);
    ASSERT_TRUE(listed.value.is_array());
    ASSERT_EQ(listed.value.as_array()->size(), 2u);
    // Sorted by name: "Adobe..." before "Test...".
    EXPECT_EQ(json::write_compact((*listed.value.as_array())[1]), info);

    EXPECT_EQ(home.invoke("remove_icc_profile", R"({"sha256":")" + hash + R"("})").line, R"({"ok":null})");
    // Removing a hash that is already gone succeeds too, and the other profile stays in the store.
    EXPECT_EQ(home.invoke("remove_icc_profile", R"({"sha256":")" + hash + R"("})").line, R"({"ok":null})");
    EXPECT_EQ(stored(home).size(), 1u);
}

TEST(IccProfileCommands, RefusalsAnswerTheirTextsAndStoreNothing) {
    const InvokeHome home;
    const auto text_file = home.root() / "notes.icc";
    write_bytes(text_file, std::vector<std::uint8_t>(300, 'n'));
    const auto wrong_ext = home.root() / "printer.txt";
    write_bytes(wrong_ext, color::testing::small_gamut_printer());

    // The inputs fail for different reasons: a real profile that is not RGB, 300 bytes with no
    // profile header, a relative path in place of a hash, and 64 characters of which the last,
    // 'g', is not a hex digit. The last one shows that length alone is not enough.
    const struct {
        std::string command, args, error;
    } cases[] = {
        {"import_icc_profile", path_arg("/usr/share/color/icc/ghostscript/default_cmyk.icc"),
         "color.profile_invalid: only RGB ICC profiles are supported (CMYK arrives in v1.2)"},
        {"import_icc_profile", path_arg(text_file), "color.profile_invalid: ICC asset has no valid profile header"},
        {"remove_icc_profile", R"({"sha256":"../../preferences"})", "color.profile_invalid: not a profile hash"},
        {"remove_icc_profile", R"({"sha256":")" + std::string(63, 'a') + "g\"}",
         "color.profile_invalid: not a profile hash"},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke(c.command, c.args);
        ASSERT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.error_text(), c.error) << c.args;
    }
    // The path guard refuses what is not an .icc or .icm name, with its own text.
    const auto refused = home.invoke("import_icc_profile", path_arg(wrong_ext));
    ASSERT_FALSE(refused.ok);
    // rfind with position 0 can match just at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(refused.error_text().rfind("path_not_allowed: ", 0), 0u) << refused.line;
    // Checked after all the refusals, so a file left behind by one of them would show here.
    EXPECT_TRUE(stored(home).empty());
}

}  // namespace
}  // namespace folio_harbor::color_profile_commands_test
