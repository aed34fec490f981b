// The commands that need no shared state, through the real corvane-invoke tool with HOME and
// the XDG folders pointed at a temporary folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor {
namespace {

namespace fs = std::filesystem;

using test_support::InvokeReply;

class InvokeTool : public ::testing::Test {
protected:
    test_support::ScratchDir s;
    test_support::InvokeHome home_;
};

// The command answers false where others refuse a path, even for a relative one, so a caller needs
// no error handling.
TEST_F(InvokeTool, ProjectFileExistsNeverFails) {
    s.file("p.albumproj");
    s.folder("dir.albumproj");
    s.file("photo.jpg");
    // The link has the right extension and its target exists, but the target is a photo. The
    // expected false shows that the name of the link alone is not enough.
    s.link("evil.albumproj", s.path("photo.jpg"));
    const std::vector<std::pair<std::string, bool>> rows = {
        {s.path("p.albumproj"), true}, {s.path("missing.albumproj"), false}, {s.path("dir.albumproj"), false},
        {s.path("photo.jpg"), false},  {s.path("evil.albumproj"), false},    {"relative.albumproj", false},
    };
    for (const auto& [path, expected] : rows) {
        const InvokeReply reply =
            home_.invoke("project_file_exists", json::write_compact(json::Value(json::Object{{"path", path}})));
        EXPECT_TRUE(reply.ok) << path;
        EXPECT_EQ(reply.value, json::Value(expected)) << path;
    }
}

// Looks up names in a folder that exists and in one that does not, then makes a subfolder, and
// ends with the refusals.
TEST_F(InvokeTool, OutputNameCommands) {
    s.file("out/album_spread_01.jpg");
    // The first name is there twice and is the only one on disk, so the reply must hold it twice:
    // the list is filtered in order and duplicates are kept.
    const std::string names = R"(["album_spread_01.jpg","album_spread_02.jpg","album_spread_01.jpg"])";
    const std::string out = s.path("out");

    InvokeReply reply =
        home_.invoke("existing_output_names", R"({"directory":")" + out + R"(","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(json::write_compact(reply.value), R"(["album_spread_01.jpg","album_spread_01.jpg"])");

    reply = home_.invoke("existing_output_names",
                         R"({"directory":")" + s.path("new/deeper") + R"(","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(json::write_compact(reply.value), "[]");
    // Asking about a folder that does not exist yet must not create it or its parent.
    EXPECT_FALSE(fs::exists(s.path("new")));

    reply = home_.invoke("prepare_output_subfolder",
                         R"({"directory":")" + out + R"(","base":"my-album","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, json::Value(s.path("out/my-album")));
    EXPECT_TRUE(fs::is_directory(s.path("out/my-album")));

    // A base with a slash would name a nested folder, so it is refused as a name and not treated
    // as a path.
    EXPECT_EQ(home_.invoke("prepare_output_subfolder", R"({"directory":")" + out + R"(","base":"a/b","names":[]})")
                  .error_text(),
              R"(output_conflicts.bad_name: "a/b")");
    EXPECT_EQ(home_
                  .invoke("existing_output_names",
                          R"({"directory":")" + s.path("out/album_spread_01.jpg") + R"(","names":[]})")
                  .error_text(),
              "path_not_allowed: output path is not a directory");
    EXPECT_EQ(home_.invoke("existing_output_names", R"({"directory":"out","names":[]})").error_text(),
              "path_not_allowed: path must be absolute");
}

// Neither project file is ever created, so adding and removing must work on paths with nothing
// behind them.
TEST_F(InvokeTool, RecentProjects) {
    const std::string a = s.path("a.albumproj");
    const std::string b = s.path("Wedding.albumproj");
    ASSERT_TRUE(
        home_.invoke("add_recent_project", R"({"path":")" + a + R"(","title":"A","spreadCount":12,"coverUrl":null})")
            .ok);
    // The title is blank, so the file name without its extension, Wedding, stands in for it.
    ASSERT_TRUE(home_.invoke("add_recent_project", R"({"path":")" + b + R"(","title":"  ","pageWidthMm":300})").ok);

    InvokeReply listed = home_.invoke("list_recent_projects");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value.as_array()->size(), 2U);
    // The project added last comes first.
    EXPECT_EQ(listed.value[0]["path"], json::Value(b));
    EXPECT_EQ(listed.value[0]["title"], json::Value("Wedding"));
    EXPECT_EQ(listed.value[0]["pageWidthMm"], json::Value(300));
    // A count that was not given is left out of the entry, not stored as null.
    EXPECT_EQ(listed.value[0].find("spreadCount"), nullptr);
    EXPECT_EQ(listed.value[1]["spreadCount"], json::Value(12));
    // The file lives in the configuration folder, private to the user.
    struct stat info {};
    ASSERT_EQ(::stat((home_.config_dir() / "recent.json").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    EXPECT_EQ(home_.invoke("add_recent_project", R"({"path":")" + s.path("a.pdf") + R"(","title":"x"})").error_text(),
              "path_not_allowed: expected a .albumproj file");
    EXPECT_EQ(
        home_.invoke("add_recent_project", R"({"path":")" + a + R"(","title":"x","spreadCount":-1})").error_text(),
        "invalid args `spreadCount` for command `add_recent_project`: invalid value: integer `-1`, expected u32");
    // The folder has the right extension and exists, so only its kind can be the reason for the
    // refusal.
    EXPECT_EQ(home_.invoke("remove_recent_project", R"({"path":")" + s.folder("d.albumproj") + R"("})").error_text(),
              "path_not_allowed: path is not a file");

    ASSERT_TRUE(home_.invoke("remove_recent_project", R"({"path":")" + b + R"("})").ok);
    listed = home_.invoke("list_recent_projects");
    ASSERT_EQ(listed.value.as_array()->size(), 1U);
    EXPECT_EQ(listed.value[0]["path"], json::Value(a));
}

// Puts a script named xdg-open in the home's bin folder and reads back what it was given.
TEST_F(InvokeTool, RevealOpensTheFolderAndNeverPassesAnOption) {
    // A stand-in opener that records its arguments, one a line.
    const std::string record = s.path("opened.txt");
    {
        // The inner block closes the stream before the script is used. Its text would otherwise
        // perhaps still be in the buffer, and Linux refuses to run a file that is open for
        // writing.
        std::ofstream script(home_.bin_dir() / "xdg-open");
        // The arguments go to a .part file that is then renamed, so once the record exists it is
        // complete and the loop below cannot read half a line.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record << ".part\nmv " << record
               << ".part " << record << "\n";
    }
    // A new file is not executable by default, and the opener must be.
    fs::permissions(home_.bin_dir() / "xdg-open", fs::perms::owner_all);
    // A file name that looks like an option. The folder is what gets opened, so the name never
    // reaches the opener.
    const std::string photo = s.file("Shoot/-rf.jpg");

    EXPECT_EQ(home_.invoke("reveal_in_finder", R"({"path":")" + photo + R"("})").value, json::Value(nullptr));
    std::string opened;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The reply does not have to wait for the opener, so the test polls, for at most 20 seconds so
    // that a failure cannot hang it.
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream(record) >> opened;
    EXPECT_EQ(opened, s.path("Shoot"));

    EXPECT_EQ(home_.invoke("reveal_in_finder", R"({"path":"-rf"})").error_text(),
              "path_not_allowed: path must be absolute");
    EXPECT_EQ(home_.invoke("reveal_in_finder", R"({"path":"/a/../etc"})").error_text(),
              "path_not_allowed: path must not contain `..`");

    fs::remove(home_.bin_dir() / "xdg-open");
    if (fs::exists("/usr/bin/xdg-open") || fs::exists("/bin/xdg-open")) return;
    const std::string failed = home_.invoke("reveal_in_finder", R"({"path":")" + photo + R"("})").error_text();
    EXPECT_TRUE(failed.starts_with("could not open the file manager: ")) << failed;
}

}  // namespace
}  // namespace folio_harbor
