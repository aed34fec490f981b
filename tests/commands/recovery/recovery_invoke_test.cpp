// The recovery commands and a lock held by another process, through the real
// corvane-invoke tool with HOME and the XDG folders pointed at a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "json/write.hpp"
#include "project_engine/project_lock.hpp"
#include "support/guarded.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor {
namespace {

namespace fs = std::filesystem;

using test_support::InvokeReply;

// `home_` must stay declared before `data_`, because members are initialised in declaration order
// and `data_` is read from it. The album is kept as compact JSON text, so that it can be pasted
// into arguments and compared with replies as a string.
class RecoveryInvoke : public ::testing::Test {
protected:
    RecoveryInvoke() : data_(home_.data_dir().string()) {
        album_ = json::write_compact(domain::album::album_to_value(domain::album::get_default_album()));
    }

    // Returns the text as a JSON string with its quotes and escapes. The templates therefore put
    // no quotes of their own around the placeholders it fills.
    static std::string q(const std::string& text) { return json::write_compact(json::Value(text)); }

    test_support::ScratchDir s;
    test_support::InvokeHome home_;
    std::string data_;
    std::string album_;
};

TEST_F(RecoveryInvoke, WriteListReadAndClear) {
    // With nothing written yet the three queries answer null, an empty list and false. None of
    // these is an error.
    EXPECT_EQ(home_.invoke("read_recovery").value, json::Value(nullptr));
    EXPECT_EQ(json::write_compact(home_.invoke("list_recovery_slots").value), "[]");
    EXPECT_EQ(home_.invoke("is_recovery_available").value, json::Value(false));

    const std::string project = s.path("A.albumproj");
    ASSERT_TRUE(home_.invoke("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album_)).ok);
    // The array form of the request: album, project path, project name and save generation. The
    // last three come back as the slot's `context` further down. The next write uses the object
    // form with the album alone, so that slot belongs to no project.
    InvokeReply written =
        home_.invoke("write_recovery", fmt::format(R"({{"request":[{},{},"A",1]}})", album_, q(project)));
    ASSERT_TRUE(written.ok) << json::write_compact(written.value);
    EXPECT_EQ(written.value, json::Value(nullptr));
    ASSERT_TRUE(home_.invoke("write_recovery", fmt::format(R"({{"request":{{"album":{}}}}})", album_)).ok);
    EXPECT_TRUE(home_.invoke("write_recovery", fmt::format(R"({{"request":[{},null,null,null,[],[],7]}})", album_))
                    .error_text()
                    .starts_with("invalid args `request` for command `write_recovery`: "));

    InvokeReply listed = home_.invoke("list_recovery_slots");
    ASSERT_TRUE(listed.ok);
    const json::Array& slots = *listed.value.as_array();
    // The refused request with seven entries left no slot behind, so there are two. They are
    // listed newest first: index 0 is the write without a project, index 1 the one for
    // A.albumproj.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]["isLatest"], json::Value(true));
    EXPECT_EQ(slots[0]["projectPath"], json::Value(nullptr));
    EXPECT_EQ(slots[1]["projectPath"], json::Value(project));
    // The project was saved before its slot was written and not again since, so the slot is not
    // out of date.
    EXPECT_EQ(slots[1]["projectSavedSinceSlot"], json::Value(false));
    const std::string older(*slots[1]["id"].as_str());

    InvokeReply bundle = home_.invoke("read_recovery_slot_bundle", fmt::format(R"({{"slotId":{}}})", q(older)));
    ASSERT_TRUE(bundle.ok);
    EXPECT_EQ(json::write_compact(bundle.value["context"]),
              fmt::format(R"({{"projectPath":{},"projectName":"A","projectSaveGeneration":1}})", q(project)));
    // Without a slot id the newest album is read. The comparison is on the text, so the keys must
    // also come back in the order they were sent.
    EXPECT_EQ(json::write_compact(home_.invoke("read_recovery").value), album_);

    // The id is checked for its form, and one with a separator too many is refused as invalid
    // rather than reported as not found.
    EXPECT_EQ(
        home_.invoke("clear_recovery_slot", R"({"slotId":"recovery-20250314-091502-1-2"})").error_text(),
        R"(storage_error: invalid path: invalid recovery slot id "recovery-20250314-091502-1-2": too many separators)");
    EXPECT_EQ(home_.invoke("clear_recovery_for_project", R"({"projectPath":"/x/A.txt"})").error_text(),
              "path_not_allowed: expected a .albumproj file");
    // The reply is the number of slots removed. Asking again gives 0 and no error, so the command
    // can be repeated.
    EXPECT_EQ(home_.invoke("clear_recovery_for_project", fmt::format(R"({{"projectPath":{}}})", q(project))).value,
              json::Value(1));
    EXPECT_EQ(home_.invoke("clear_recovery_for_project", fmt::format(R"({{"projectPath":{}}})", q(project))).value,
              json::Value(0));
    // Clearing by project left the slot that has no project alone. A null slot id then clears what
    // remains, and the file goes with it.
    EXPECT_TRUE(fs::exists(data_ + "/recovery.albumproj"));
    EXPECT_EQ(home_.invoke("clear_recovery", R"({"slotId":null})").value, json::Value(nullptr));
    EXPECT_FALSE(fs::exists(data_ + "/recovery.albumproj"));
    EXPECT_EQ(json::write_compact(home_.invoke("list_recovery_slots").value), "[]");
}

TEST_F(RecoveryInvoke, AProjectHeldByAnotherCopy) {
    const std::string project = s.path("A.albumproj");
    ASSERT_TRUE(home_.invoke("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album_)).ok);
    // The test process itself plays the other copy: it takes the lock here, and the tool runs into
    // it from its own process. `held` has to stay in scope until the last invoke, since it is what
    // keeps the project locked.
    auto held = project_engine::project_lock::ProjectLock::acquire(test_support::guarded_project(project));
    ASSERT_TRUE(held);
    // The lock file's text is read before the tool runs, so that it can be compared byte for byte
    // once the refused commands are done.
    const std::string holder_text = [&] {
        std::string text;
        char buffer[512];
        const int fd = ::open((project + ".lock").c_str(), O_RDONLY);
        // read() may return fewer bytes than asked for, so the pieces are appended until it
        // returns 0 at the end of the file or a negative value on an error.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    }();
    // One set of arguments serves all three commands; fields that a command does not use do not
    // get in the way of the lock error.
    for (const char* command : {"open_project", "save_project", "replace_project"}) {
        const std::string args = fmt::format(R"({{"path":{},"album":{},"beforeLabel":"b"}})", q(project), album_);
        EXPECT_TRUE(home_.invoke(command, args).error_text().starts_with(R"(project.locked: {"appVersion":)"))
            << command;
    }
    // Asking for the save generation works while the lock is held. It is still 1 from the single
    // save at the start, so the refused save and replace did not count as saves.
    EXPECT_EQ(
        json::write_compact(home_.invoke("project_save_generation", fmt::format(R"({{"path":{}}})", q(project))).value),
        "1");
    // The holder's lock file is untouched.
    std::string after;
    char buffer[512];
    const int fd = ::open((project + ".lock").c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) after.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(after, holder_text);
    // Duplicating it elsewhere is fine: only the destination is locked.
    EXPECT_TRUE(
        home_
            .invoke("duplicate_project", fmt::format(R"({{"src":{},"dest":{}}})", q(project), q(s.path("B.albumproj"))))
            .ok);
}

}  // namespace
}  // namespace folio_harbor
