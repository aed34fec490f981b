// The folders of a run held from its start: what each file reads once its folder's path has
// been swapped for a link to another folder, renamed away, filled in after the start, or
// holds a link of its own.

#include "platform/fs/held_folder.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::fs {
namespace {

namespace stdfs = std::filesystem;
using test_support::ScratchDir;

void write_file(const stdfs::path& path, std::string_view content) { std::ofstream(path) << content; }

// What reading a held file gives: its text, or "errno N".
std::string read_through(const HeldFolders& held, const stdfs::path& file) {
    auto opened = held.open(file);
    if (!opened) return "errno " + std::to_string(opened.error().error_number());
    auto bytes = read_open_file(opened->fd.get(), {.cap = 64});
    return bytes ? *bytes : "unreadable";
}

TEST(HeldFolders, EveryFileIsReadFromTheFolderItsPathNamedAtTheStart) {
    ScratchDir scratch;
    const stdfs::path shoot = scratch.path() / "shoot", other = scratch.path() / "other";
    const stdfs::path real = scratch.path() / "real", gone = scratch.path() / "gone";
    for (const auto& folder : {shoot, other, real}) stdfs::create_directory(folder);
    for (const char* name : {"a.jpg", "b.jpg", "inner.jpg"}) {
        write_file(shoot / name, std::string("shoot ") + name);
        write_file(other / name, std::string("other ") + name);
    }
    write_file(real / "linked.jpg", "real linked.jpg");
    // A picture that is a link to a file elsewhere is held where the link leads.
    stdfs::create_symlink(real / "linked.jpg", shoot / "linked.jpg");

    const std::vector<stdfs::path> files{shoot / "a.jpg",     shoot / "b.jpg",   shoot / "linked.jpg",
                                         shoot / "inner.jpg", gone / "late.jpg", shoot / "late.jpg",
                                         shoot / "a.jpg"};
    auto held = HeldFolders::hold(files);
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(held->folder_count(), 2u);  // shoot and real; gone is not there

    // After the start: the shoot's path now leads to the other shoot, the link's folder is
    // renamed, a missing folder and a missing picture appear, and a picture inside the held
    // folder is replaced by a link.
    stdfs::rename(shoot, scratch.path() / "shoot.real");
    stdfs::create_directory_symlink(other, shoot);
    stdfs::rename(real, scratch.path() / "real.moved");
    stdfs::create_directory(gone);
    write_file(gone / "late.jpg", "late");
    write_file(other / "late.jpg", "late");
    stdfs::remove(scratch.path() / "shoot.real" / "inner.jpg");
    stdfs::create_symlink(other / "inner.jpg", scratch.path() / "shoot.real" / "inner.jpg");

    const struct {
        stdfs::path file;
        std::string reads;
    } cases[] = {
        {shoot / "a.jpg", "shoot a.jpg"},
        {shoot / "b.jpg", "shoot b.jpg"},
        {shoot / "linked.jpg", "real linked.jpg"},
        {shoot / "inner.jpg", "errno " + std::to_string(ELOOP)},
        {gone / "late.jpg", "errno " + std::to_string(ENOENT)},
        {shoot / "late.jpg", "errno " + std::to_string(ENOENT)},
        {other / "a.jpg", "errno " + std::to_string(EINVAL)},  // never given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(read_through(*held, c.file), c.reads);
        EXPECT_EQ(held->holds(c.file), c.file != other / "a.jpg");
    }
    EXPECT_EQ(held->status(shoot / "b.jpg").value().type, FileType::Regular);
    EXPECT_EQ(held->status(shoot / "inner.jpg").value().type, FileType::Symlink);
}

TEST(HeldFolders, AFolderThatCannotBeHeldIsAnErrorNamingIt) {
    ScratchDir scratch;
    const stdfs::path fifo_parent = scratch.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo_parent.c_str(), 0600), 0);
    // A file as the folder: not there. A FIFO as the folder: refused without waiting.
    write_file(scratch.path() / "plain", "x");
    auto missing = HeldFolders::hold(std::vector<stdfs::path>{scratch.path() / "plain" / "a.jpg", fifo_parent / "a"});
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(read_through(*missing, scratch.path() / "plain" / "a.jpg"), "errno " + std::to_string(ENOENT));
    EXPECT_EQ(read_through(*missing, fifo_parent / "a"), "errno " + std::to_string(ENOENT));

    auto many = std::vector<stdfs::path>{};
    // Beyond the descriptors the process may open, the folder that fails is named.
    const stdfs::path folder = scratch.path() / "many";
    stdfs::create_directory(folder);
    for (int i = 0; i < 64; ++i) {
        stdfs::create_directory(folder / std::to_string(i));
        many.push_back(folder / std::to_string(i) / "a.jpg");
    }
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = 40;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto held = HeldFolders::hold(many);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error().rfind("cannot hold the folder " + folder.string() + "/", 0), 0u) << held.error();
    EXPECT_NE(held.error().find("Too many open files (os error 24)"), std::string::npos) << held.error();
}

TEST(HeldFolder, ReadsTheFolderItOpenedAfterItsPathIsGone) {
    ScratchDir scratch;
    stdfs::create_directory(scratch.path() / "shoot");
    auto held = HeldFolder::open(scratch.path() / "shoot");
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->identity(), folder_identity(scratch.path() / "shoot"));
    // The descriptor path reads the held folder after its path is gone.
    write_file(scratch.path() / "shoot" / "a.jpg", "a");
    stdfs::rename(scratch.path() / "shoot", scratch.path() / "moved");
    EXPECT_TRUE(held->open_file("a.jpg").has_value());
    EXPECT_TRUE(stdfs::is_regular_file(held->entry("a.jpg")));
    EXPECT_FALSE(HeldFolder::open(scratch.path() / "shoot").has_value());
}

}  // namespace
}  // namespace folio_harbor::platform::fs
