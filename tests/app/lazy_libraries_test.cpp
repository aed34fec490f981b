// The command-line host starts without the libraries only some commands use: they are opened
// on the first call into them (cmake/lazy_library.cmake, the metadata and codec modules). A
// new direct link to one of them puts its whole chain back into every process start.

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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

TEST(LazyLibraries, TheCommandHostLinksNoneOfTheLibrariesOpenedOnFirstUse) {
#if !CORVANE_LAZY_LIBRARIES
    GTEST_SKIP() << "sanitizer and fuzz builds link every library directly";
#endif
    const auto needed = needed_libraries(CORVANE_BINARY_DIR "/bin/corvane-invoke");
    ASSERT_TRUE(needed.contains("libc.so.6"));
    for (const char* lazy : {"libcurl.so.4", "libsecret-1.so.0", "libgio-2.0.so.0", "libgobject-2.0.so.0",
                             "libglib-2.0.so.0", "libcairo.so.2", "libtiff.so.6", "libcrypto.so.3", "libharfbuzz.so.0",
                             "libharfbuzz-subset.so.0", "libfreetype.so.6", "libfontconfig.so.1", "libexiv2.so.27",
                             "libheif.so.1", "libraw_r.so.20", "libarchive.so.13"})
        EXPECT_FALSE(needed.contains(lazy)) << lazy << " is linked directly again";
}

}  // namespace
}  // namespace folio_harbor
