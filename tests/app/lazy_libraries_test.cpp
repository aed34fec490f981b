// The command-line host starts without the libraries only some commands use: they are opened
// on the first call into them (cmake/lazy_library.cmake, the metadata and codec modules). A
// new direct link to one of them puts its whole chain back into every process start.

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor {
namespace {

std::set<std::string> needed_libraries(const std::string& binary) {
    const auto listed = test_support::run_process("/usr/bin/readelf", {"-d", "-W", binary}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    std::set<std::string> needed;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const auto open = line.find('[');
        const auto close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            needed.insert(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

constexpr const char* kOpenedOnFirstUse[] = {
    "libcurl.so.4",     "libsecret-1.so.0",   "libgio-2.0.so.0",      "libgobject-2.0.so.0", "libglib-2.0.so.0",
    "libcairo.so.2",    "libtiff.so.6",       "libcrypto.so.3",       "libharfbuzz.so.0",    "libharfbuzz-subset.so.0",
    "libfreetype.so.6", "libfontconfig.so.1", "libexiv2.so.27",       "libheif.so.1",        "libraw_r.so.20",
    "libarchive.so.13", "libicuuc.so.72",     "libicui18n.so.72",     "libicudata.so.72",    "libtbb.so.12",
    "libjpeg.so.62",    "libpng16.so.16",     "libwebp.so.7",         "liblcms2.so.2",       "libz.so.1",
    "libdeflate.so.0",  "libsodium.so.23",    "libqrcodegencpp.so.1", "libsqlite3.so.0",     "libexpat.so.1"};

TEST(LazyLibraries, TheCommandHostLinksNoneOfTheLibrariesOpenedOnFirstUse) {
#if !CORVANE_LAZY_LIBRARIES
    GTEST_SKIP() << "sanitizer and fuzz builds link every library directly";
#endif
    const auto needed = needed_libraries(CORVANE_BINARY_DIR "/bin/corvane-invoke");
    ASSERT_TRUE(needed.contains("libc.so.6"));
    for (const char* lazy : kOpenedOnFirstUse)
        EXPECT_FALSE(needed.contains(lazy)) << lazy << " is linked directly again";
}

#ifdef CORVANE_APP_BINARY
TEST(LazyLibraries, TheApplicationLinksNoneOfThemAndExportsNothingForTheLoaderToSearch) {
#if !CORVANE_LAZY_LIBRARIES
    GTEST_SKIP() << "sanitizer and fuzz builds link every library directly";
#endif
    const auto needed = needed_libraries(CORVANE_APP_BINARY);
    ASSERT_TRUE(needed.contains("libwebkit2gtk-4.1.so.0"));
    for (const char* lazy : kOpenedOnFirstUse)
        EXPECT_FALSE(needed.contains(lazy)) << lazy << " is linked directly again";
    // Every relocation of WebKit and GTK is looked up in the executable first: the symbols
    // it exports (all of them, when a pkg-config --export-dynamic gets through) slow each one.
    const auto symbols =
        test_support::run_process("/usr/bin/nm", {"-D", "--defined-only", CORVANE_APP_BINARY}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(symbols.exit_status, 0) << symbols.err;
    EXPECT_LT(lines_of(symbols.out).size(), 200u) << "the application exports its symbols again";
}
#endif

TEST(LazyLibraries, ACommandWhoseLibraryCannotBeOpenedFailsNamingItAndTheOthersWork) {
#if !CORVANE_LAZY_LIBRARIES
    GTEST_SKIP() << "sanitizer and fuzz builds link every library directly";
#endif
    test_support::InvokeHome home;
    // The loader takes the first file of the name on LD_LIBRARY_PATH and refuses an empty one,
    // as it would a library damaged on disk.
    const auto broken = home.root() / "broken-libraries";
    std::filesystem::create_directories(broken);
    std::ofstream(broken / "libicuuc.so.72").flush();
    home.set_env("LD_LIBRARY_PATH", broken.string());
    const std::string measure =
        R"(measure_text_cmd {"content":"Anna und Jonas","style":{"fontFamilyId":"inter","fontSizePt":12,)"
        R"("lineHeight":1.2,"letterSpacingEm":0,"align":"left","colorHex":"#000"}})";
    const auto script = home.root() / "script.txt";
    std::ofstream(script) << measure << "\nget_preferences {}\nget_default_album {}\n" << measure << "\n";

    const auto ran = home.run({"--script", script.string()});
    EXPECT_TRUE(WIFEXITED(ran.wait_status)) << ran.err;
    const auto replies = lines_of(ran.out);
    ASSERT_EQ(replies.size(), 4u) << ran.out << ran.err;
    for (const std::size_t failed : {0u, 3u}) {
        EXPECT_EQ(replies[failed].rfind(R"({"err":)", 0), 0u) << replies[failed];
        EXPECT_NE(replies[failed].find("measure_text_cmd"), std::string::npos) << replies[failed];
        EXPECT_NE(replies[failed].find("the library libicuuc.so.72 could not be opened"), std::string::npos)
            << replies[failed];
    }
    EXPECT_EQ(replies[1].rfind(R"({"ok":{"preferences":)", 0), 0u) << replies[1];
    EXPECT_EQ(replies[2].rfind(R"({"ok":)", 0), 0u) << replies[2];

    // The same command with the library in place: the failure above was the library's.
    home.set_env("LD_LIBRARY_PATH", (home.root() / "no-such-folder").string());
    const auto measured = home.run({"--script", script.string()});
    EXPECT_EQ(lines_of(measured.out).at(0).rfind(R"({"ok":)", 0), 0u) << measured.out << measured.err;
}

}  // namespace
}  // namespace folio_harbor
