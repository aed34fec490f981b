// The commands that need no shared state, through the real corvane-invoke tool with HOME and
// the XDG folders pointed at a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor {
namespace {

namespace fs = std::filesystem;

// Starts the built command-line tool as a child process for every command, reads its JSON reply
// from standard output and compares it with the expected value or error text. run turns the reply
// into a ToolReply by looking for an "ok" key, and err_text takes the message out of a failed one.
// No state is kept in memory between commands: what one command leaves for the next lies in files
// below the test's own home folder. The test framework builds a new fixture for each test, so
// tests do not see each other's files.
struct ToolReply {
    bool ok = false;
    json::Value value;
};

class InvokeTool : public ::testing::Test {
protected:
    InvokeTool() {
        home_ = s.folder("home");
        bin_ = s.folder("bin");
    }

    // Runs one command; `args` is JSON text.
    ToolReply run(const std::string& command, const std::string& args = "{}") const {
        std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke";
        // argv holds raw pointers into these strings, so the vector must be complete before the
        // pointers are taken and must live until the spawn. Adding a string later could move them
        // all.
        std::vector<std::string> arg_texts{program, command, args};
        std::vector<char*> argv;
        for (auto& text : arg_texts) argv.push_back(text.data());
        // posix_spawn finds the end of both lists by a null pointer.
        argv.push_back(nullptr);
        // This list replaces the whole environment, so nothing set for the test process reaches
        // the tool. bin_ comes first in PATH, which lets a test put its own programs ahead of the
        // system's.
        std::vector<std::string> env_texts = {
            "HOME=" + home_,
            "XDG_DATA_HOME=" + home_ + "/data",
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_CACHE_HOME=" + home_ + "/cache",
            "PATH=" + bin_ + ":/usr/bin:/bin",
            // No session bus: the reveal falls back to the folder opener.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home_ + "/no-bus",
        };
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);

        int out[2];
        // Both pipe ends close themselves in the started program. The copy that adddup2 puts on
        // standard output does not carry the flag and stays open.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        EXPECT_EQ(spawned, 0);
        std::string text;
        char buffer[4096];
        // The loop ends at end of file, which comes only when all write ends are closed; that is
        // why the parent closes its own before reading. Reading before waitpid also keeps the tool
        // from blocking on a full pipe.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        auto parsed = json::parse(text);
        EXPECT_TRUE(parsed) << command << ": " << text;
        if (!parsed) return {};
        // The key decides, not its value: {"ok":null} is a success with a null value.
        if (const json::Value* ok = parsed->find("ok")) return {true, *ok};
        return {false, (*parsed)["err"]};
    }

    // Records a test failure if the command succeeded, then returns the message. An error that is
    // not a string comes back as JSON text, so a mismatch still shows what was sent.
    static std::string err_text(const ToolReply& reply) {
        EXPECT_FALSE(reply.ok) << json::write_compact(reply.value);
        return reply.value.as_str() ? std::string(*reply.value.as_str()) : json::write_compact(reply.value);
    }

    test_support::ScratchDir s;
    std::string home_;
    std::string bin_;
};

TEST_F(InvokeTool, ProjectFileExistsNeverFails) {
    s.file("p.albumproj");
    s.folder("dir.albumproj");
    s.file("photo.jpg");
    // The link has the right ending but leads to a photo, so the check must look at the target and
    // not just at the link's name.
    s.link("evil.albumproj", s.path("photo.jpg"));
    const std::vector<std::pair<std::string, bool>> rows = {
        {s.path("p.albumproj"), true},        {s.path("missing.albumproj"), false}, {s.path("dir.albumproj"), false},
        {s.path("photo.jpg"), false},         {s.path("evil.albumproj"), false},    {"relative.albumproj", false},
    };
    for (const auto& [path, expected] : rows) {
        const ToolReply reply = run("project_file_exists", json::write_compact(json::Value(json::Object{{"path", path}})));
        // Even the relative path gets a normal reply with false, where other commands answer such
        // a path with an error.
        EXPECT_TRUE(reply.ok) << path;
        EXPECT_EQ(reply.value, json::Value(expected)) << path;
    }
}

TEST_F(InvokeTool, OutputNameCommands) {
    s.file("out/album_spread_01.jpg");
    const std::string names = R"(["album_spread_01.jpg","album_spread_02.jpg","album_spread_01.jpg"])";
    const std::string out = s.path("out");

    ToolReply reply = run("existing_output_names", R"({"directory":")" + out + R"(","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    // The reply keeps the order and the repeats of the request: the first name was asked for twice
    // and is returned twice.
    EXPECT_EQ(json::write_compact(reply.value), R"(["album_spread_01.jpg","album_spread_01.jpg"])");

    reply = run("existing_output_names", R"({"directory":")" + s.path("new/deeper") + R"(","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(json::write_compact(reply.value), "[]");
    // Asking about a folder that doesn't exist gives an empty list and must not create any part of
    // its path.
    EXPECT_FALSE(fs::exists(s.path("new")));

    reply = run("prepare_output_subfolder", R"({"directory":")" + out + R"(","base":"my-album","names":)" + names + "}");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, json::Value(s.path("out/my-album")));
    EXPECT_TRUE(fs::is_directory(s.path("out/my-album")));

    // A base name with a slash would lead to a nested folder, so it is refused and quoted in the
    // message.
    EXPECT_EQ(err_text(run("prepare_output_subfolder", R"({"directory":")" + out + R"(","base":"a/b","names":[]})")),
              R"(output_conflicts.bad_name: "a/b")");
    EXPECT_EQ(err_text(run("existing_output_names", R"({"directory":")" + s.path("out/album_spread_01.jpg") + R"(","names":[]})")),
              "path_not_allowed: output path is not a directory");
    EXPECT_EQ(err_text(run("existing_output_names", R"({"directory":"out","names":[]})")),
              "path_not_allowed: path must be absolute");
}

TEST_F(InvokeTool, RecentProjects) {
    const std::string a = s.path("a.albumproj");
    const std::string b = s.path("Wedding.albumproj");
    ASSERT_TRUE(run("add_recent_project", R"({"path":")" + a + R"(","title":"A","spreadCount":12,"coverUrl":null})").ok);
    // A title of spaces is replaced by the file name without its ending, "Wedding".
    ASSERT_TRUE(run("add_recent_project", R"({"path":")" + b + R"(","title":"  ","pageWidthMm":300})").ok);

    ToolReply listed = run("list_recent_projects");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value.as_array()->size(), 2U);
    // The project added last is listed first.
    EXPECT_EQ(listed.value[0]["path"], json::Value(b));
    EXPECT_EQ(listed.value[0]["title"], json::Value("Wedding"));
    EXPECT_EQ(listed.value[0]["pageWidthMm"], json::Value(300));
    // A value that was not given is left out of the entry altogether, not written as null.
    EXPECT_EQ(listed.value[0].find("spreadCount"), nullptr);
    EXPECT_EQ(listed.value[1]["spreadCount"], json::Value(12));
    // The file lives in the configuration folder, private to the user.
    struct stat info {};
    ASSERT_EQ(::stat((home_ + "/config/com.corvane.mac/recent.json").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    EXPECT_EQ(err_text(run("add_recent_project", R"({"path":")" + s.path("a.pdf") + R"(","title":"x"})")),
              "path_not_allowed: expected a .albumproj file");
    EXPECT_EQ(err_text(run("add_recent_project", R"({"path":")" + a + R"(","title":"x","spreadCount":-1})")),
              "invalid args `spreadCount` for command `add_recent_project`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(err_text(run("remove_recent_project", R"({"path":")" + s.folder("d.albumproj") + R"("})")),
              "path_not_allowed: path is not a file");

    // No file was ever created at this path, so an entry can be removed although its project is
    // gone. The single entry left also shows that the refused calls above added nothing.
    ASSERT_TRUE(run("remove_recent_project", R"({"path":")" + b + R"("})").ok);
    listed = run("list_recent_projects");
    ASSERT_EQ(listed.value.as_array()->size(), 1U);
    EXPECT_EQ(listed.value[0]["path"], json::Value(a));
}

TEST_F(InvokeTool, RevealOpensTheFolderAndNeverPassesAnOption) {
    // A stand-in opener that records its arguments, one a line.
    const std::string record = s.path("opened.txt");
    {
        std::ofstream script(bin_ + "/xdg-open");
        // The script writes to a ".part" file and renames it at the end. The test waits for the
        // final name, so it cannot read a half-written record.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record << ".part\nmv " << record
               << ".part " << record << "\n";
    }
    fs::permissions(bin_ + "/xdg-open", fs::perms::owner_all);
    const std::string photo = s.file("Shoot/-rf.jpg");

    EXPECT_EQ(run("reveal_in_finder", R"({"path":")" + photo + R"("})").value, json::Value(nullptr));
    std::string opened;
    // The opener may still be running when the command replies, so the test waits up to 100 times
    // 50 ms, 5 seconds. If nothing appears, the text stays empty and the comparison fails.
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream(record) >> opened;
    // The opener receives the folder, not the photo, so a file name starting with a dash never
    // reaches it as an argument.
    EXPECT_EQ(opened, s.path("Shoot"));

    EXPECT_EQ(err_text(run("reveal_in_finder", R"({"path":"-rf"})")), "path_not_allowed: path must be absolute");
    EXPECT_EQ(err_text(run("reveal_in_finder", R"({"path":"/a/../etc"})")), "path_not_allowed: path must not contain `..`");

    fs::remove(bin_ + "/xdg-open");
    // PATH still includes the system folders, so a real opener there would be started and the
    // failure below would not occur.
    if (fs::exists("/usr/bin/xdg-open") || fs::exists("/bin/xdg-open")) return;
    const std::string failed = err_text(run("reveal_in_finder", R"({"path":")" + photo + R"("})"));
    // Only the start is compared, because the rest of the message can differ between systems.
    EXPECT_TRUE(failed.starts_with("could not open the file manager: ")) << failed;
}

}  // namespace
}  // namespace folio_harbor
