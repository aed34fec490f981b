// The recovery commands and a lock held by another process, through the real
// corvane-invoke tool with HOME and the XDG folders pointed at a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "project_engine/project_lock.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor {
namespace {

namespace fs = std::filesystem;

// One answer from the tool. `value` holds the payload of either "ok" or "err", and `ok` tells
// which. Output that cannot be parsed gives the default: not ok, with a default-constructed value.
struct ToolReply {
    bool ok = false;
    json::Value value;
};

// Each run() starts a new process, so commands in one test share state only through the files
// below home_. data_ repeats the XDG_DATA_HOME value that run() sets, plus the application's
// folder, so tests can look at the recovery file directly.
class RecoveryInvoke : public ::testing::Test {
protected:
    RecoveryInvoke() : home_(s.folder("home")), data_(home_ + "/data/com.corvane.mac") {
        album_ = json::write_compact(domain::album::album_to_value(domain::album::get_default_album()));
    }

    ToolReply run(const std::string& command, const std::string& args = "{}") const {
        std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke";
        std::vector<std::string> arg_texts{program, command, args};
        // These pointers refer into arg_texts, which must stay alive and unchanged until the
        // spawn. The closing null pointer marks the end of the list, here and for envp.
        std::vector<char*> argv;
        for (auto& text : arg_texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        // This is the child's entire environment. Nothing is inherited, so the tool cannot pick up
        // the real user's folders.
        std::vector<std::string> env_texts = {
            "HOME=" + home_,
            "XDG_DATA_HOME=" + home_ + "/data",
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_CACHE_HOME=" + home_ + "/cache",
            "PATH=/usr/bin:/bin",
        };
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        int out[2];
        // Close-on-exec keeps both pipe ends out of the child. The dup2 action below makes a copy
        // on standard output without that flag, and this is the only end the child keeps.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char buffer[4096];
        // The parent's write end is closed by now, so read returns 0 once the tool exits;
        // otherwise this loop would never end. Reading comes before waitpid because a child
        // blocked on a full pipe would never exit.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        auto parsed = json::parse(text);
        EXPECT_TRUE(parsed) << command << ": " << text;
        if (!parsed) return {};
        // The presence of the key decides, not its value: {"ok":null} is a success with a null
        // payload.
        if (const json::Value* ok = parsed->find("ok")) return {true, *ok};
        return {false, (*parsed)["err"]};
    }
    // Turns text into a quoted and escaped JSON string that can be spliced into the argument
    // templates.
    static std::string q(const std::string& text) { return json::write_compact(json::Value(text)); }
    // String errors come back without quotes and structured ones as compact JSON, so callers can
    // compare plain text in both cases.
    static std::string err(const ToolReply& reply) {
        EXPECT_FALSE(reply.ok) << json::write_compact(reply.value);
        return reply.value.as_str() ? std::string(*reply.value.as_str()) : json::write_compact(reply.value);
    }

    test_support::ScratchDir s;
    std::string home_;
    std::string data_;
    std::string album_;
};

TEST_F(RecoveryInvoke, WriteListReadAndClear) {
    // With nothing written yet, the three queries answer null, an empty list and false, not
    // errors.
    EXPECT_EQ(run("read_recovery").value, json::Value(nullptr));
    EXPECT_EQ(json::write_compact(run("list_recovery_slots").value), "[]");
    EXPECT_EQ(run("is_recovery_available").value, json::Value(false));

    const std::string project = s.path("A.albumproj");
    ASSERT_TRUE(run("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album_)).ok);
    // The array form gives album, project path, name and save generation by position. Generation 1
    // is what the single save above produced. Doubled braces in these templates are fmt's escape
    // for literal ones.
    ToolReply written = run("write_recovery", fmt::format(R"({{"request":[{},{},"A",1]}})", album_, q(project)));
    ASSERT_TRUE(written.ok) << json::write_compact(written.value);
    EXPECT_EQ(written.value, json::Value(nullptr));
    // The object form may leave out everything but the album; this slot then belongs to no
    // project.
    ASSERT_TRUE(run("write_recovery", fmt::format(R"({{"request":{{"album":{}}}}})", album_)).ok);
    // This request is refused while its arguments are read and must leave no slot behind: the list
    // below still has two.
    EXPECT_TRUE(err(run("write_recovery", fmt::format(R"({{"request":[{},null,null,null,[],[],7]}})", album_)))
                    .starts_with("invalid args `request` for command `write_recovery`: "));

    ToolReply listed = run("list_recovery_slots");
    ASSERT_TRUE(listed.ok);
    const json::Array& slots = *listed.value.as_array();
    ASSERT_EQ(slots.size(), 2u);
    // The newest slot comes first, so index 0 is the one written without a project.
    EXPECT_EQ(slots[0]["isLatest"], json::Value(true));
    EXPECT_EQ(slots[0]["projectPath"], json::Value(nullptr));
    EXPECT_EQ(slots[1]["projectPath"], json::Value(project));
    // The slot was written at generation 1 and the project is still at 1, so it has not been saved
    // since.
    EXPECT_EQ(slots[1]["projectSavedSinceSlot"], json::Value(false));
    const std::string older(*slots[1]["id"].as_str());

    ToolReply bundle = run("read_recovery_slot_bundle", fmt::format(R"({{"slotId":{}}})", q(older)));
    ASSERT_TRUE(bundle.ok);
    EXPECT_EQ(json::write_compact(bundle.value["context"]),
              fmt::format(R"({{"projectPath":{},"projectName":"A","projectSaveGeneration":1}})", q(project)));
    EXPECT_EQ(json::write_compact(run("read_recovery").value), album_);

    // The id has one number too many after the time, and is refused for its form before any slot
    // is cleared.
    EXPECT_EQ(err(run("clear_recovery_slot", R"({"slotId":"recovery-20250314-091502-1-2"})")),
              R"(storage_error: invalid path: invalid recovery slot id "recovery-20250314-091502-1-2": too many separators)");
    EXPECT_EQ(err(run("clear_recovery_for_project", R"({"projectPath":"/x/A.txt"})")),
              "path_not_allowed: expected a .albumproj file");
    // The reply is the number of slots removed. Repeating the call gives 0 and no error, and the
    // slot without a project survives, which is why the recovery file still exists below.
    EXPECT_EQ(run("clear_recovery_for_project", fmt::format(R"({{"projectPath":{}}})", q(project))).value, json::Value(1));
    EXPECT_EQ(run("clear_recovery_for_project", fmt::format(R"({{"projectPath":{}}})", q(project))).value, json::Value(0));
    EXPECT_TRUE(fs::exists(data_ + "/recovery.albumproj"));
    // A null slot id clears everything that is left, including recovery.albumproj.
    EXPECT_EQ(run("clear_recovery", R"({"slotId":null})").value, json::Value(nullptr));
    EXPECT_FALSE(fs::exists(data_ + "/recovery.albumproj"));
    EXPECT_EQ(json::write_compact(run("list_recovery_slots").value), "[]");
}

// The test process takes the lock itself and each run() is a separate process, so the tool meets a
// lock with a foreign owner.
TEST_F(RecoveryInvoke, AProjectHeldByAnotherCopy) {
    const std::string project = s.path("A.albumproj");
    ASSERT_TRUE(run("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album_)).ok);
    // `held` must live until the end of the test, as every command below relies on the lock still
    // being taken.
    auto held = project_engine::project_lock::ProjectLock::acquire(project);
    ASSERT_TRUE(held);
    // Keeps the lock file's text as it was before the refused commands, for the comparison at the
    // end.
    const std::string holder_text = [&] {
        std::string text;
        char buffer[512];
        const int fd = ::open((project + ".lock").c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    }();
    for (const char* command : {"open_project", "save_project", "replace_project"}) {
        // One argument object serves all three commands; keys that a command does not use must not
        // change the answer.
        const std::string args = fmt::format(R"({{"path":{},"album":{},"beforeLabel":"b"}})", q(project), album_);
        // Only the start is compared, because the rest describes the holder.
        EXPECT_TRUE(err(run(command, args)).starts_with(R"(project.locked: {"appVersion":)")) << command;
    }
    // Reading the generation works despite the lock, and the value 1 shows that the refused save
    // and replace wrote nothing.
    EXPECT_EQ(json::write_compact(run("project_save_generation", fmt::format(R"({{"path":{}}})", q(project))).value), "1");
    // The holder's lock file is untouched.
    std::string after;
    char buffer[512];
    const int fd = ::open((project + ".lock").c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) after.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(after, holder_text);
    // Duplicating it elsewhere is fine: only the destination is locked.
    EXPECT_TRUE(run("duplicate_project", fmt::format(R"({{"src":{},"dest":{}}})", q(project), q(s.path("B.albumproj")))).ok);
}

}  // namespace
}  // namespace folio_harbor
