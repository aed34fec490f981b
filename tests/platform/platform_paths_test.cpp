/*
 * Checks how the application's data, config and cache folders are derived, and how a private
 * folder is made on disk. Most path tests inject an environment lookup and a home lookup, so the
 * results do not depend on the machine; one test uses the real process environment under guards
 * that restore it. The folder tests then work in scratch directories and compare permission bits
 * before and after. Deriving a path and creating it are separate steps: asking for a path must
 * leave the disk untouched.
 */
#include "platform/platform_paths.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// Builds paths over fixed sources. Both lambdas capture copies, so the result does not depend on
// the arguments' lifetime, and later changes to the caller's map do not reach it.
PlatformPaths paths_over(const Environment& environment, std::optional<std::string> user_home) {
    return PlatformPaths(PlatformPaths::Sources{
        .environment = [environment](std::string_view name) -> std::optional<std::string> {
            // The map's transparent comparator lets a string_view be looked up without building a
            // string first.
            auto found = environment.find(name);
            // An unset variable is nullopt while a set but empty one is an empty string. The cases
            // below feed both in and expect the same fallback.
            if (found == environment.end()) return std::nullopt;
            return found->second;
        },
        .user_home = [user_home] { return user_home; },
    });
}

// One row of the table: the inputs and the three exact paths they must give. The name becomes part
// of the test's name, so it has to be unique and made of letters and digits.
struct FolderCase {
    const char* name;
    Environment environment;
    // Here nullopt stands for no home on record, and an empty string for a record whose home is
    // blank.
    std::optional<std::string> user_home;
    const char* data;
    const char* config;
    const char* caches;
};

class PlatformPathsFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PlatformPathsFolders, ResolvesTheThreeFolders) {
    const FolderCase& c = GetParam();
    PlatformPaths paths = paths_over(c.environment, c.user_home);
    // Compared as native text, because path equality goes element by element and would let a
    // doubled separator pass.
    EXPECT_EQ(paths.app_data_dir().native(), c.data);
    EXPECT_EQ(paths.app_config_dir().native(), c.config);
    EXPECT_EQ(paths.caches_dir().native(), c.caches);
}

// The rows fix an order of precedence. An absolute XDG value wins, otherwise a non-empty HOME
// counts, then the user database, and with none of these the folder is relative. XDG_DATA_HOME
// "data" is relative, so with HOME "/home/studio" the data folder is still
// "/home/studio/.local/share/com.corvane.mac". Each XDG variable acts on its own folder only, a
// trailing separator is not doubled, and dots in HOME stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformPathsFolders,
                         ::testing::Values(FolderCase{"HomeOnly",
                                                      {{"HOME", "/home/studio"}},
                                                      std::nullopt,
                                                      "/home/studio/.local/share/com.corvane.mac",
                                                      "/home/studio/.config/com.corvane.mac",
                                                      "/home/studio/.cache/com.corvane.mac"},
                                           FolderCase{"HomeWithTrailingSeparator",
                                                      {{"HOME", "/home/studio/"}},
                                                      std::nullopt,
                                                      "/home/studio/.local/share/com.corvane.mac",
                                                      "/home/studio/.config/com.corvane.mac",
                                                      "/home/studio/.cache/com.corvane.mac"},
                                           FolderCase{"HomeWinsOverUserDatabase",
                                                      {{"HOME", "/home/studio"}},
                                                      "/home/other",
                                                      "/home/studio/.local/share/com.corvane.mac",
                                                      "/home/studio/.config/com.corvane.mac",
                                                      "/home/studio/.cache/com.corvane.mac"},
                                           FolderCase{"EmptyHomeFallsBackToUserDatabase",
                                                      {{"HOME", ""}},
                                                      "/var/lib/studio",
                                                      "/var/lib/studio/.local/share/com.corvane.mac",
                                                      "/var/lib/studio/.config/com.corvane.mac",
                                                      "/var/lib/studio/.cache/com.corvane.mac"},
                                           FolderCase{"UnsetHomeFallsBackToUserDatabase",
                                                      {},
                                                      "/var/lib/studio",
                                                      "/var/lib/studio/.local/share/com.corvane.mac",
                                                      "/var/lib/studio/.config/com.corvane.mac",
                                                      "/var/lib/studio/.cache/com.corvane.mac"},
                                           FolderCase{"NoHomeAnywhereGivesRelativeFolders",
                                                      {{"HOME", ""}},
                                                      std::nullopt,
                                                      ".local/share/com.corvane.mac",
                                                      ".config/com.corvane.mac",
                                                      ".cache/com.corvane.mac"},
                                           FolderCase{"EmptyUserDatabaseEntryCountsAsNone",
                                                      {},
                                                      std::string(),
                                                      ".local/share/com.corvane.mac",
                                                      ".config/com.corvane.mac",
                                                      ".cache/com.corvane.mac"},
                                           FolderCase{"AbsoluteXdgValuesWin",
                                                      {{"HOME", "/home/studio"},
                                                       {"XDG_DATA_HOME", "/srv/data"},
                                                       {"XDG_CONFIG_HOME", "/srv/config/"},
                                                       {"XDG_CACHE_HOME", "/srv/cache"}},
                                                      std::nullopt,
                                                      "/srv/data/com.corvane.mac",
                                                      "/srv/config/com.corvane.mac",
                                                      "/srv/cache/com.corvane.mac"},
                                           FolderCase{"RelativeAndEmptyXdgValuesAreIgnored",
                                                      {{"HOME", "/home/studio"},
                                                       {"XDG_DATA_HOME", "data"},
                                                       {"XDG_CONFIG_HOME", ""},
                                                       {"XDG_CACHE_HOME", "./cache"}},
                                                      std::nullopt,
                                                      "/home/studio/.local/share/com.corvane.mac",
                                                      "/home/studio/.config/com.corvane.mac",
                                                      "/home/studio/.cache/com.corvane.mac"},
                                           FolderCase{"XdgValueNeedsNoHome",
                                                      {{"XDG_CACHE_HOME", "/srv/cache"}},
                                                      std::nullopt,
                                                      ".local/share/com.corvane.mac",
                                                      ".config/com.corvane.mac",
                                                      "/srv/cache/com.corvane.mac"},
                                           FolderCase{"NothingIsNormalised",
                                                      {{"HOME", "/home/./studio/../x"}},
                                                      std::nullopt,
                                                      "/home/./studio/../x/.local/share/com.corvane.mac",
                                                      "/home/./studio/../x/.config/com.corvane.mac",
                                                      "/home/./studio/../x/.cache/com.corvane.mac"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformPaths, PreviousIdentifierUsesTheSameBases) {
    // Only the config base is overridden, so the expected folders show both an XDG base and the
    // HOME fallback under the previous identifier.
    PlatformPaths paths = paths_over({{"HOME", "/home/studio"}, {"XDG_CONFIG_HOME", "/srv/config"}}, std::nullopt);
    StandardFolders previous = paths.previous_identifier_folders();
    EXPECT_EQ(previous.data, "/home/studio/.local/share/com.folioharbor.desktop");
    EXPECT_EQ(previous.config, "/srv/config/com.folioharbor.desktop");
    EXPECT_EQ(previous.caches, "/home/studio/.cache/com.folioharbor.desktop");
    StandardFolders current = paths.app_folders();
    EXPECT_EQ(current.config, paths.app_config_dir());
    // Old and new folders are siblings under one base and differ only in the last component.
    EXPECT_EQ(current.config.parent_path(), previous.config.parent_path());
}

TEST(PlatformPaths, LooksTheSourcesUpOnEveryCall) {
    // Shared rather than copied, so that the changes made below reach the lookup inside an already
    // constructed object.
    auto environment = std::make_shared<Environment>(Environment{{"HOME", "/home/a"}});
    PlatformPaths paths(PlatformPaths::Sources{
        .environment = [environment](std::string_view name) -> std::optional<std::string> {
            auto found = environment->find(name);
            if (found == environment->end()) return std::nullopt;
            return found->second;
        },
        .user_home = {},
    });
    EXPECT_EQ(paths.caches_dir(), "/home/a/.cache/com.corvane.mac");
    (*environment)["HOME"] = "/home/b";
    // The same object gives a new answer after HOME changes, so neither the variable nor the
    // finished path may be cached.
    EXPECT_EQ(paths.caches_dir(), "/home/b/.cache/com.corvane.mac");
    (*environment)["XDG_CACHE_HOME"] = "/fast/cache";
    // Setting the XDG variable now overrides HOME, so the choice between the two is also made anew
    // on each call.
    EXPECT_EQ(paths.caches_dir(), "/fast/cache/com.corvane.mac");
}

TEST(PlatformPaths, AskingForAFolderCreatesNothing) {
    test_support::ScratchDir scratch;
    PlatformPaths paths = paths_over({{"HOME", scratch.path().string()}}, std::nullopt);
    EXPECT_FALSE(paths.app_data_dir().empty());
    EXPECT_FALSE(paths.caches_dir().empty());
    // HOME points at the scratch folder, so anything created along either path would appear in it.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// Sets or clears one variable of the real environment for the life of the guard.
class EnvironmentGuard {
public:
    // A null value clears the variable, while an empty string would set it to empty.
    EnvironmentGuard(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, because setenv or unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back exactly what was there. A variable that was set but empty is restored as empty,
    // and one that was unset is removed again.
    ~EnvironmentGuard() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would restore the same variable a second time, at the end of its own life and perhaps
    // over a newer value.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    // An owned copy, so the destructor does not rely on the caller's pointer still being valid.
    std::string name_;
    // Holds nullopt when the variable was unset at construction.
    std::optional<std::string> old_;
};

TEST(PlatformPaths, FromEnvironmentReadsTheProcessEnvironmentAndPasswordDatabase) {
    // The data and cache variables are cleared so that values from the session running the tests
    // cannot change the expected paths.
    EnvironmentGuard data("XDG_DATA_HOME", nullptr);
    EnvironmentGuard config("XDG_CONFIG_HOME", "/srv/config");
    EnvironmentGuard cache("XDG_CACHE_HOME", nullptr);
    {
        EnvironmentGuard home("HOME", "/home/studio");
        PlatformPaths paths = PlatformPaths::from_environment();
        EXPECT_EQ(paths.app_data_dir(), "/home/studio/.local/share/com.corvane.mac");
        EXPECT_EQ(paths.app_config_dir(), "/srv/config/com.corvane.mac");
    }
    {
        // The guard of the first block has already restored HOME; this one clears it, so the home
        // has to come from the password database.
        EnvironmentGuard home("HOME", nullptr);
        const passwd* record = ::getpwuid(::getuid());
        ASSERT_NE(record, nullptr);
        // A blank home on record would count as none and give a relative folder, so the
        // expectation below needs a real one.
        ASSERT_NE(record->pw_dir[0], '\0');
        PlatformPaths paths = PlatformPaths::from_environment();
        EXPECT_EQ(paths.caches_dir(), std::filesystem::path(record->pw_dir) / ".cache/com.corvane.mac");
        EXPECT_EQ(password_database_home(), std::string(record->pw_dir));
    }
}

// Returns the permission bits, including setuid, setgid and sticky, without the file type. It uses
// lstat, so a link would report its own mode and not its target's. If the call fails the test is
// marked failed and the zeroed struct gives 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(EnsurePrivateDir, CreatesMissingFoldersPrivately) {
    test_support::ScratchDir scratch;
    const std::filesystem::path leaf = scratch.path() / "a" / "b" / "com.corvane.mac";
    // The mask belongs to the whole process. It is put back straight after the call and before the
    // first ASSERT, which could leave the test early with the mask still at zero.
    const mode_t old_mask = ::umask(0);  // no mask: mkdir would otherwise hide a wrong mode
    auto made = ensure_private_dir(leaf);
    ::umask(old_mask);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    EXPECT_EQ(mode_of(leaf), 0700u);
    // The parents that had to be made are as private as the leaf.
    EXPECT_EQ(mode_of(scratch.path() / "a"), 0700u);
    EXPECT_EQ(mode_of(scratch.path() / "a" / "b"), 0700u);

    // Again: an existing folder is fine, and a trailing separator names the same folder.
    EXPECT_TRUE(ensure_private_dir(leaf).has_value());
    EXPECT_TRUE(ensure_private_dir(leaf.string() + "/").has_value());
}

TEST(EnsurePrivateDir, ClosesAnOpenAppFolderButNotItsParents) {
    test_support::ScratchDir scratch;
    const std::filesystem::path parent = scratch.path() / "shared";
    const std::filesystem::path leaf = parent / "com.corvane.mac";
    // Created first and then given their modes with chmod, which ignores the umask, so the
    // starting modes are exactly 0755 and 0775.
    std::filesystem::create_directories(leaf);
    ::chmod(parent.c_str(), 0755);
    ::chmod(leaf.c_str(), 0775);
    ASSERT_TRUE(ensure_private_dir(leaf).has_value());
    // The existing leaf goes from 0775 to 0700. The parent was there before the call and may serve
    // others, so it keeps 0755.
    EXPECT_EQ(mode_of(leaf), 0700u);
    EXPECT_EQ(mode_of(parent), 0755u);
}

TEST(EnsurePrivateDir, AcceptsALinkToAFolderAndLeavesItsTarget) {
    test_support::ScratchDir scratch;
    const std::filesystem::path real = scratch.path() / "real";
    std::filesystem::create_directory(real);
    ::chmod(real.c_str(), 0755);
    // The link stands where the application folder would be, as when a user has moved that folder
    // elsewhere.
    std::filesystem::create_directory_symlink(real, scratch.path() / "link");
    EXPECT_TRUE(ensure_private_dir(scratch.path() / "link").has_value());
    // chmod follows links, so tightening the given path blindly would have changed this folder to
    // 0700.
    EXPECT_EQ(mode_of(real), 0755u);
}

TEST(EnsurePrivateDir, RefusesAFileInTheWay) {
    test_support::ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "file";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The link leads to a regular file, so accepting links to folders must not mean accepting any
    // link.
    std::filesystem::create_symlink(file, scratch.path() / "file-link");
    // The obstacle is met as the leaf and as a parent, each time directly and through the link.
    for (const std::filesystem::path& target :
         {file, file / "below", scratch.path() / "file-link", scratch.path() / "file-link" / "below"}) {
        auto made = ensure_private_dir(target);
        ASSERT_FALSE(made.has_value()) << target;
        // The four must report the same error. A plain mkdir on an existing file gives EEXIST
        // instead, so what stands in the way has to be examined, not just the mkdir result passed
        // on.
        EXPECT_EQ(made.error(), std::errc::not_a_directory) << target;
    }
    // The refused calls must not have replaced the file with a folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

}  // namespace
}  // namespace folio_harbor::platform
