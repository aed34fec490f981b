/*
 * Runs create_thumbnail_dir against real folders in a scratch directory and checks the path it
 * returns, the permissions it sets and the text of its errors. The location comes from
 * PlatformPaths fed with a made-up environment, so the user's own cache is not touched. One helper
 * builds those paths, one reads permission bits, and one writes small files that serve as existing
 * content or as obstacles.
 */
#include "platform/thumbnail_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform {
namespace {

// The lambda keeps its own copy of the path, so it may outlive the argument. Every name but these
// two reads as unset.
PlatformPaths paths_with_cache_home(const std::filesystem::path& cache_home) {
    return PlatformPaths(PlatformPaths::Sources{
        .environment = [cache_home](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_CACHE_HOME") return cache_home.string();
            if (name == "HOME") return "/nonexistent-home";
            return std::nullopt;
        },
        .user_home = {},
    });
}

mode_t mode_of(const std::filesystem::path& path) {
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void write_file(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    // ASSERT leaves only this helper, so the calling test carries on after a failure here.
    ASSERT_NE(file, nullptr) << path;
    std::fputs("x", file);
    std::fclose(file);
}

TEST(CreateThumbnailDir, CreatesEveryMissingFolder) {
    test_support::ScratchDir scratch;
    const std::filesystem::path cache_home = scratch.path() / "cache" / "home";
    // The mask is process-wide and decides the modes below: 0777 without 022 is 0755. It is put
    // back before the first ASSERT, which could leave the test early.
    const mode_t old_mask = ::umask(022);
    auto made = create_thumbnail_dir(paths_with_cache_home(cache_home));
    ::umask(old_mask);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, cache_home / "com.corvane.mac" / "thumbnails");
    EXPECT_EQ(*made, thumbnail_dir(paths_with_cache_home(cache_home)));
    EXPECT_TRUE(std::filesystem::is_directory(*made));
    EXPECT_EQ(mode_of(cache_home / "com.corvane.mac"), 0700u);
    EXPECT_EQ(mode_of(*made), 0755u);
}

TEST(CreateThumbnailDir, UsesAnExistingFolderAsItIs) {
    test_support::ScratchDir scratch;
    const std::filesystem::path thumbnails = scratch.path() / "com.corvane.mac" / "thumbnails";
    std::filesystem::create_directories(thumbnails);
    // The file has to survive the call, which shows that the folder was not emptied or made anew.
    write_file(thumbnails / "cached.bin");
    auto made = create_thumbnail_dir(paths_with_cache_home(scratch.path()));
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_TRUE(std::filesystem::exists(thumbnails / "cached.bin"));
}

TEST(CreateThumbnailDir, ReportsTheFolderAndTheSystemError) {
    struct Case {
        const char* name;
        const char* file_in_the_way;  // relative to the cache home
    };
    for (const Case& c :
         {Case{"caches folder is a file", "com.corvane.mac"},
          Case{"thumbnail folder is a file", "com.corvane.mac/thumbnails"}, Case{"cache home is a file", "."}}) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir scratch;
        std::filesystem::path cache_home = scratch.path() / "cache";
        std::filesystem::path blocker = cache_home / c.file_in_the_way;
        // Here the cache home itself has to be the file, so it is not created as a folder first.
        if (std::string_view(c.file_in_the_way) == ".") {
            blocker = cache_home;
        } else {
            std::filesystem::create_directories(blocker.parent_path());
        }
        write_file(blocker);
        const std::filesystem::path thumbnails = cache_home / "com.corvane.mac" / "thumbnails";
        // A file in the last place gives "File exists"; a file higher up gives "Not a directory".
        // The message names the full thumbnail path either way, not the element that blocked it.
        const char* system_text =
            std::string_view(c.file_in_the_way) == "com.corvane.mac/thumbnails" ? "File exists" : "Not a directory";
        auto made = create_thumbnail_dir(paths_with_cache_home(cache_home));
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), "Failed to create thumbnail cache dir " + thumbnails.string() + ": " + system_text);
    }
}

}  // namespace
}  // namespace folio_harbor::platform
