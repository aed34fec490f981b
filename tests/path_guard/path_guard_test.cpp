// The path guard's reasons, one table row per case, against a folder laid out with files,
// folders, symbolic links, FIFOs and a name that is not UTF-8; and what a guarded path
// holds when the path is changed after the check.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "path_guard/path_guard.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/write.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::path_guard {
namespace {

namespace ext = extensions;
namespace fs = std::filesystem;

// The image names of these cases; the real classification lives in the image engine.
bool is_test_image_name(std::string_view path) {
    // The comparison is case-sensitive and looks at the end of the text alone, so "raw.NEF" passes
    // while "raw.nef" would not. The image and input rows depend on "notes.txt" and "gone.txt"
    // failing here.
    for (const std::string_view suffix : {".jpg", ".jpeg", ".NEF"}) {
        if (path.ends_with(suffix)) return true;
    }
    return false;
}

// One row of the table. The guard call is stored in run and not made while the table is being
// built, so a row costs nothing until the loop reaches it.
struct Case {
    std::string label;
    std::function<std::expected<std::string, GuardError>()> run;  // the checked path's text
    std::string expected_error;                                   // empty: success, with the path returned unchanged
    // Compared with the text that run returns on success. It is unused when an error is expected.
    std::string given;
};

// What a descriptor reads from its position on.
std::string read_all(int fd) { return platform::fs::read_open_file(fd, {.cap = 1 << 20}).value_or("<unreadable>"); }

// GoogleTest constructs a new fixture for each test, so the layout is rebuilt every time, and the
// renames and deletions in one test do not reach the next one.
class PathGuard : public ::testing::Test {
protected:
    // Names and kinds are crossed on purpose. An entry meant to be refused for its kind carries a
    // name that passes the name check, and the other way round, so a row can fail for one reason
    // only. Changing a name here may change which reason a row gets.
    PathGuard() {
        s.file("file.albumproj");
        s.folder("dir.albumproj");
        s.link("link.albumproj", s.path("file.albumproj"));
        s.file("notes.txt");
        // The link's own name has the project extension and its target does not. A guard that
        // judged the given name alone would let this through.
        s.link("evil.albumproj", s.path("notes.txt"));
        // Three FIFOs, one for each sort of name check: a project name, an image name, and a bare
        // name for the folder and import guards, which ask for no extension.
        s.fifo("fifo.albumproj");
        s.fifo("fifo.jpg");
        s.fifo("fifo");
        s.file("photo.jpg");
        s.file("raw.NEF");
        s.link("photo_link.jpg", s.path("notes.txt"));
        s.folder("sub");
        s.link("linkdir", s.path("sub"));
        // A folder with the .desktop extension. The entry guard accepts it, where the plain read
        // guard refuses a folder such as dir.albumproj.
        s.folder("editor.desktop");
        s.link("fake.desktop", s.path("notes.txt"));
        // A folder and a file whose names are not UTF-8, reached through clean links.
        s.folder("\xff");
        // The byte 0xFF never occurs in UTF-8. The dot ends the hex escape, so the name is that
        // one byte followed by ".albumproj".
        s.file("\xff.albumproj");
        // The text handed to the guard stays valid UTF-8 here. Only following the link brings the
        // bad byte in, so the refusal has to come from the check on the resolved path.
        s.link("utf8link", s.path("\xff"));
        s.link("bad.albumproj", s.path("\xff.albumproj"));
    }

    // Wraps a guard that returns a held path. On success the row yields text(), so the loop can
    // confirm that the caller's spelling survives even when the path went through a link.
    Case row(std::string label, std::function<GuardResult(const std::string&)> guard, std::string path,
             std::string expected_error = {}) {
        // Guard and path are captured by value because the returned row outlives the parameters of
        // this call.
        auto run = [guard, path]() -> std::expected<std::string, GuardError> {
            auto checked = guard(path);
            if (!checked) return std::unexpected(checked.error());
            return checked->text();
        };
        return Case{std::move(label), run, std::move(expected_error), path};
    }

    // The counterpart of row() for checks that look at text alone and hold nothing. Success
    // returns the path that was put in, so the later comparison is bound to match, and what such a
    // row really tests is whether the check passed.
    Case text_row(std::string label, std::function<TextCheck(const std::string&)> check, std::string path,
                  std::string expected_error = {}) {
        auto run = [check, path]() -> std::expected<std::string, GuardError> {
            auto checked = check(path);
            if (!checked) return std::unexpected(checked.error());
            return path;
        };
        return Case{std::move(label), run, std::move(expected_error), path};
    }

    // Members are initialized before the constructor body runs, so the folder is ready when the
    // layout above is created in it.
    test_support::ScratchDir s;
};

// Checks the exact message of a refusal, or the unchanged path on success, for each row of the
// table. A new rule in a guard should get its row here, next to the neighbours it could be
// confused with.
TEST_F(PathGuard, EveryReasonAndTheSuccessValue) {
    // Each of these takes the extension set first and gives back a function of the path, so a row
    // names the rule and the path separately. The set is copied into the inner function, which is
    // called long after the outer one has returned.
    const auto syntax = [](Extensions e) { return [e](const std::string& p) { return validate_syntax(p, e); }; };
    const auto write = [](Extensions e) { return [e](const std::string& p) { return ensure_allowed_path(p, e); }; };
    const auto read = [](Extensions e) { return [e](const std::string& p) { return ensure_allowed_read_path(p, e); }; };
    const auto entry = [](Extensions e) {
        return [e](const std::string& p) { return ensure_allowed_read_entry(p, e); };
    };
    // The image guard is given a predicate instead of an extension set, so the name rule of these
    // rows is the small one at the top of the file.
    const auto image = [](const std::string& p) { return ensure_image_read_path(p, is_test_image_name); };
    // An output folder may be missing, even several levels deep, as in "new/deeper". What exists
    // on the way still has to be a folder.
    const auto output = [](const std::string& p) { return ensure_allowed_directory(p); };
    // An import source must exist and may be a folder or a supported image. A missing one is
    // refused with the system's error, unlike a missing write target or read path.
    const auto input = [](const std::string& p) { return ensure_allowed_input_path(p, is_test_image_name); };
    // A folder to scan must exist and may be reached through a link. A regular file is refused.
    const auto scan = [](const std::string& p) { return ensure_allowed_read_directory(p); };
    const auto resolved = [](const std::string& p) { return validate_resolved(p); };

    const std::string project = "expected a .albumproj file";
    // The guard appends the system's text and error number to its own message. Linux numbers
    // ENOENT 2 and ENOTDIR 20.
    const std::string enoent = "No such file or directory (os error 2)";
    const std::string enotdir = "Not a directory (os error 20)";

    // Some syntax rows turn on one character. The NUL row passes the length 5, since the literal
    // would otherwise end at the NUL. A leading blank is not trimmed, so " /a" is relative, while
    // a text of blanks alone, the wide U+3000 included, counts as empty. In "..albumproj" the
    // second dot starts the extension and the row passes; in ".albumproj" the single dot marks a
    // hidden name without one. "..b.albumproj" passes because `..` counts only as a whole path
    // component.
    const std::vector<Case> cases = {
        // Syntax.
        text_row("empty", syntax(ext::kProject), "", "empty path"),
        text_row("blanks only", syntax(ext::kProject), " \t\u3000", "empty path"),
        text_row("NUL", syntax(ext::kNone), std::string("/a/\0b", 5), "path contains NUL"),
        text_row("blank before slash", syntax(ext::kNone), " /a/b.albumproj", "path must be absolute"),
        text_row("relative", syntax(ext::kProject), "Users/a/b.albumproj", "path must be absolute"),
        text_row("dot dot", syntax(ext::kProject), "/Users/a/../b.albumproj", "path must not contain `..`"),
        text_row("dot dot prefix is a name", syntax(ext::kProject), "/a/..b.albumproj"),
        text_row("dot and double slash", syntax(ext::kProject), "/Users/a/.//b.albumproj"),
        text_row("extension case", syntax(ext::kProject), "/a/B.ALBUMPROJ"),
        text_row("two leading dots", syntax(ext::kProject), "/a/..albumproj"),
        text_row("hidden name has no extension", syntax(ext::kProject), "/a/.albumproj", project),
        text_row("no extension", syntax(ext::kProject), "/a/b", project),
        text_row("other extension", syntax(ext::kProject), "/a/b.albumproj.bak", project),
        text_row("empty extension", syntax(ext::kProject), "/a/b.", project),
        text_row("root has no name", syntax(ext::kProject), "/", project),
        text_row("list joined", syntax(ext::kJpeg), "/a/b.png", "expected a .jpg / .jpeg / .jpe file"),
        text_row("resolved bytes", resolved, "/a/\xff", "resolved path is not valid UTF-8"),
        text_row("resolved ok", resolved, "/a/b"),

        // Write targets.
        row("write missing", write(ext::kProject), s.path("new.albumproj")),
        row("write regular file", write(ext::kProject), s.path("file.albumproj")),
        row("write directory", write(ext::kProject), s.path("dir.albumproj"), "write target is a directory"),
        row("write root", write(ext::kNone), "/", "write target is a directory"),
        row("write symlink", write(ext::kProject), s.path("link.albumproj"), "write target must not be a symlink"),
        row("write FIFO", write(ext::kProject), s.path("fifo.albumproj"), "write target is not a regular file"),
        row("write in missing folder", write(ext::kProject), s.path("nowhere/new.albumproj")),
        row("write through linked folder", write(ext::kProject), s.path("linkdir/new.albumproj")),
        row("write under a file", write(ext::kProject), s.path("file.albumproj/x.albumproj"),
            "path is not accessible: " + enotdir),
        row("write resolved not UTF-8", write(ext::kProject), s.path("utf8link/new.albumproj"),
            "resolved path is not valid UTF-8"),
        row("write wrong extension", write(ext::kPdf), s.path("x.albumproj"), "expected a .pdf file"),

        // Read paths.
        row("read missing", read(ext::kProject), s.path("missing.albumproj")),
        row("read file", read(ext::kProject), s.path("file.albumproj")),
        row("read through link", read(ext::kProject), s.path("link.albumproj")),
        row("read link to other extension", read(ext::kProject), s.path("evil.albumproj"), project),
        row("read folder", read(ext::kProject), s.path("dir.albumproj"), "path is not a file"),
        row("read FIFO", read(ext::kProject), s.path("fifo.albumproj"), "path is not a file"),
        row("read under a file", read(ext::kProject), s.path("file.albumproj/x.albumproj"),
            "path is not accessible: " + enotdir),
        row("read resolved not UTF-8", read(ext::kProject), s.path("bad.albumproj"),
            "resolved path is not valid UTF-8"),

        // Read entries.
        row("entry folder", entry(ext::kApplicationEntry), s.path("editor.desktop")),
        row("entry missing", entry(ext::kApplicationEntry), s.path("none.desktop")),
        row("entry link to other extension", entry(ext::kApplicationEntry), s.path("fake.desktop"),
            "expected a .desktop file"),

        // Images.
        row("image file", image, s.path("photo.jpg")),
        row("image raw", image, s.path("raw.NEF")),
        row("image missing supported", image, s.path("gone.jpeg")),
        row("image missing unsupported", image, s.path("gone.txt"), "expected a supported image file"),
        row("image unsupported file", image, s.path("notes.txt"), "expected a supported image file"),
        row("image link to other name", image, s.path("photo_link.jpg"), "expected a supported image file"),
        row("image folder", image, s.path("sub"), "asset path is not a file"),
        row("image FIFO", image, s.path("fifo.jpg"), "asset path is not a file"),
        row("image under a file", image, s.path("photo.jpg/x.jpg"), "asset path is not accessible: " + enotdir),

        // Output folders.
        row("output folder", output, s.path("sub")),
        row("output root", output, "/"),
        row("output through link", output, s.path("linkdir")),
        row("output missing deep", output, s.path("new/deeper")),
        row("output file", output, s.path("notes.txt"), "output path is not a directory"),
        row("output FIFO", output, s.path("fifo"), "output path is not a directory"),
        row("output under a file", output, s.path("notes.txt/x"), "path is not accessible: " + enotdir),
        row("output resolved not UTF-8", output, s.path("utf8link"), "resolved path is not valid UTF-8"),
        row("output missing under bad name", output, s.path("utf8link/new"), "resolved path is not valid UTF-8"),

        // Import sources.
        row("input folder", input, s.path("sub")),
        row("input photo", input, s.path("photo.jpg")),
        row("input missing", input, s.path("gone"), "input path is not accessible: " + enoent),
        row("input other file", input, s.path("notes.txt"), "expected a supported image file"),
        row("input FIFO", input, s.path("fifo"), "input path is neither a file nor a directory"),

        // Folders to scan.
        row("scan folder", scan, s.path("linkdir")),
        row("scan missing", scan, s.path("gone"), "input directory is not accessible: " + enoent),
        row("scan file", scan, s.path("notes.txt"), "input path is not a directory"),
    };

    // The rows share one folder and run in order. The guards create nothing, so a missing name
    // stays missing for the rows after it.
    for (const Case& c : cases) {
        const auto result = c.run();
        if (c.expected_error.empty()) {
            // This must stop the test, because the next line reads the value, which a refused
            // result does not have. The streamed error is evaluated only when the assertion fails.
            ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error().message();
            // The text is what the caller gave and not where it leads: "linkdir/new.albumproj"
            // comes back as it is, although the file would lie in "sub".
            EXPECT_EQ(*result, c.given) << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.label << " passed";
            EXPECT_EQ(result.error().message(), c.expected_error) << c.label;
        }
    }
}

TEST_F(PathGuard, RefusalsCarryTheirReasonAndTheSystemError) {
    // A regular file stands where a folder is needed, so the lookup itself fails with ENOTDIR.
    // That is a system failure and no broken rule, and the error has to carry both the reason and
    // the number.
    const auto under_file = ensure_allowed_path(s.path("file.albumproj/x.albumproj"), ext::kProject);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().reason(), Reason::NotAccessible);
    ASSERT_TRUE(under_file.error().os_error().has_value());
    EXPECT_EQ(under_file.error().os_error()->error_number(), ENOTDIR);

    // Here the system reported nothing wrong and the guard's own rule refused the link, so there
    // is no system error to carry.
    const auto link = ensure_allowed_path(s.path("link.albumproj"), ext::kProject);
    ASSERT_FALSE(link);
    // Compares the whole error with one built from the reason alone.
    EXPECT_EQ(link.error(), GuardError::refused(Reason::WriteTargetSymlink));
    EXPECT_FALSE(link.error().os_error().has_value());
}

// Where each kind of check finds the entry: the folder it holds, the name in it, and
// whether it holds the entry itself.
TEST_F(PathGuard, HoldsTheResolvedFolderAndTheFinalName) {
    // The expected view of one checked path. The cases differ in which parts exist: the entry, its
    // folder only, or neither.
    struct Expect {
        std::string label;
        GuardResult checked;
        std::string resolved;
        std::string name;
        // Whether the parent of the final name was there at the time of the check.
        bool folder_exists;
        // Whether the final entry itself was there. It can be false while the folder exists, which
        // is the normal state of a new file.
        bool existed;
    };
    std::vector<Expect> cases;
    cases.push_back({"write existing", ensure_allowed_path(s.path("file.albumproj"), ext::kProject),
                     s.path("file.albumproj"), "file.albumproj", true, true});
    // The folder link is resolved and the final name is kept, so linkdir/new.albumproj becomes
    // sub/new.albumproj. The folder exists and the file does not.
    cases.push_back({"write through linked folder", ensure_allowed_path(s.path("linkdir/new.albumproj"), ext::kProject),
                     s.path("sub/new.albumproj"), "new.albumproj", true, false});
    // With the parent missing the resolved path is still spelled out in full, so the place where
    // the file would go is known before anything is created.
    cases.push_back({"write in missing folder", ensure_allowed_path(s.path("nowhere/new.albumproj"), ext::kProject),
                     s.path("nowhere/new.albumproj"), "new.albumproj", false, false});
    // Reading follows a link at the end of the path, so the name becomes that of the target. The
    // write guard refuses the same path.
    cases.push_back({"read through link", ensure_allowed_read_path(s.path("link.albumproj"), ext::kProject),
                     s.path("file.albumproj"), "file.albumproj", true, true});
    cases.push_back({"read missing", ensure_allowed_read_path(s.path("missing.albumproj"), ext::kProject),
                     s.path("missing.albumproj"), "missing.albumproj", true, false});
    cases.push_back(
        {"output through link", ensure_allowed_directory(s.path("linkdir")), s.path("sub"), "sub", true, true});
    // Both "new" and "deeper" are missing, so the final name is "deeper" and its parent counts as
    // missing too.
    cases.push_back({"output missing deep", ensure_allowed_directory(s.path("new/deeper")), s.path("new/deeper"),
                     "deeper", false, false});
    // The root has no name of its own. With "." the pair of descriptor and name still works,
    // because "." relative to a folder's descriptor is that folder.
    cases.push_back({"output root", ensure_allowed_directory("/"), "/", ".", true, true});
    for (Expect& c : cases) {
        ASSERT_TRUE(c.checked) << c.label << ": " << c.checked.error().message();
        EXPECT_EQ(c.checked->resolved(), c.resolved) << c.label;
        EXPECT_EQ(c.checked->name(), c.name) << c.label;
        EXPECT_EQ(c.checked->folder_exists(), c.folder_exists) << c.label;
        EXPECT_EQ(c.checked->existed(), c.existed) << c.label;
        // A descriptor is held even when the parent is missing, as for nowhere/new.albumproj. It
        // then cannot be the parent's, so look at folder_exists() before taking dir_fd() for the
        // entry's folder.
        EXPECT_GE(c.checked->dir_fd(), 0) << c.label;
    }
}

TEST_F(PathGuard, MissingOutputFolderIsMadeOnlyByMakeFolderThroughTheHeldAncestor) {
    s.folder("out");
    s.folder("elsewhere");
    // "out" is the nearest folder that exists, and "new" and "deeper" are both missing below it.
    auto checked = ensure_allowed_directory(s.path("out/new/deeper"));
    ASSERT_TRUE(checked);
    // The check alone must leave the disk as it was; a user may still cancel after it.
    EXPECT_FALSE(fs::exists(s.path("out/new")));

    // The ancestor is moved away and a link put in its place: the folders are made in the
    // ancestor that was checked, not behind the link.
    fs::rename(s.path("out"), s.path("out-moved"));
    fs::create_symlink(s.path("elsewhere"), s.path("out"));
    auto made = checked->make_folder();
    ASSERT_TRUE(made) << made.error().message();
    // Both missing levels were made below the folder that was checked, under the name it has now.
    EXPECT_TRUE(fs::is_directory(s.path("out-moved/new/deeper")));
    EXPECT_TRUE(fs::is_empty(s.path("elsewhere")));

    // An existing folder is simply held again.
    auto existing = ensure_allowed_directory(s.path("sub"));
    ASSERT_TRUE(existing);
    // Calling it for a folder that is already there succeeds, so a caller need not test for
    // existence first.
    EXPECT_TRUE(existing->make_folder());
}

// The check and the work describe the same thing: a folder on the way swapped for a link
// to another folder after the check, or the final name swapped for a link, changes where
// nothing is written.
TEST_F(PathGuard, WorkThroughTheHeldFolderIgnoresLinksSwappedInAfterTheCheck) {
    // The two files share a name and differ in content, so the text read later tells which folder
    // was reached. Nothing else creates A and B, so file() has to make them.
    s.file("A/project.albumproj", "mine");
    s.file("B/project.albumproj", "other");

    // From here on the folder is held. The swap below must come after this line, or the guard
    // would simply resolve the link to B.
    auto checked = ensure_allowed_path(s.path("A/project.albumproj"), ext::kProject);
    ASSERT_TRUE(checked);
    // A goes away and a link to B takes its name.
    fs::rename(s.path("A"), s.path("A-moved"));
    fs::create_symlink(s.path("B"), s.path("A"));

    // The usual way to replace a file: write a temporary one beside it, then rename it over the
    // old one. The sibling has to land in the held folder as well, or the rename would cross
    // folders.
    auto sibling = checked->sibling("project.albumproj.tmp");
    ASSERT_TRUE(sibling);
    {
        // O_EXCL makes the open fail if the name is already taken. The inner block closes the
        // descriptor before the rename.
        auto written = sibling->open(O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_TRUE(written) << written.error().message();
        ASSERT_TRUE(platform::fs::write_all(written->get(), "new"));
    }
    // Both names are given relative to descriptors. The same rename with full paths would go
    // through the link at A and end in B.
    ASSERT_EQ(::renameat(sibling->dir_fd(), sibling->name().c_str(), checked->dir_fd(), checked->name().c_str()), 0);
    EXPECT_EQ(test_support::read_text(s.path("A-moved/project.albumproj")), "new");
    EXPECT_EQ(test_support::read_text(s.path("B/project.albumproj")), "other");
    EXPECT_FALSE(fs::exists(s.path("B/project.albumproj.tmp")));

    // The descriptor path reaches the held folder too.
    EXPECT_EQ(test_support::read_text(checked->descriptor_path()), "new");

    // Now the final name itself becomes a link to B's project: opening it is refused.
    fs::remove(s.path("A-moved/project.albumproj"));
    fs::create_symlink(s.path("B/project.albumproj"), s.path("A-moved/project.albumproj"));
    // The flags passed in say nothing about links, so open() itself has to refuse one at the final
    // name.
    auto through_link = checked->open(O_RDWR);
    ASSERT_FALSE(through_link);
    // ELOOP is what the system reports when an open that must not follow links meets one.
    EXPECT_EQ(through_link.error().error_number(), ELOOP);
    // The status describes the link itself, as lstat would. Following it would report B's regular
    // file and hide the swap.
    auto now = checked->status();
    ASSERT_TRUE(now);
    EXPECT_TRUE(S_ISLNK(now->st_mode));
    EXPECT_EQ(test_support::read_text(s.path("B/project.albumproj")), "other");
}

TEST_F(PathGuard, ReopenReadsTheCheckedFileWhateverTheNameHoldsNow) {
    // Three outcomes can be told apart by content: the checked file, the one swapped in under its
    // name, and whatever the retargeted link leads to.
    s.file("t/one.albumproj", "checked");
    s.file("t/other.albumproj", "swapped in");
    s.link("t/via-link.albumproj", s.path("t/one.albumproj"));

    auto checked = ensure_allowed_read_path(s.path("t/via-link.albumproj"), ext::kProject);
    ASSERT_TRUE(checked);
    // The two views differ on purpose: text() keeps the link the caller named, and resolved()
    // gives the file it led to.
    EXPECT_EQ(checked->text(), s.path("t/via-link.albumproj"));
    EXPECT_EQ(checked->resolved(), s.path("t/one.albumproj"));
    // The checked file is replaced by another one under its name, and the link retargeted.
    fs::rename(s.path("t/other.albumproj"), s.path("t/one.albumproj"));
    fs::remove(s.path("t/via-link.albumproj"));
    fs::create_symlink("/etc/hostname", s.path("t/via-link.albumproj"));

    // Both names now lead elsewhere. Opening text() would reach /etc/hostname and opening
    // resolved() would read "swapped in". The checked file has lost its name, yet it stays
    // readable because it is still held.
    auto reopened = checked->reopen(O_RDONLY);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(read_all(reopened->get()), "checked");

    auto missing = ensure_allowed_read_path(s.path("t/none.albumproj"), ext::kProject);
    ASSERT_TRUE(missing);
    // A missing file passes the check, but there is nothing to hold, so reopening it reports
    // ENOENT. Code that reads must handle this case even after a successful check.
    auto nothing = missing->reopen(O_RDONLY);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().error_number(), ENOENT);
}

TEST_F(PathGuard, SiblingsShareTheHeldFolderAndTakeOnlyPlainNames) {
    auto checked = ensure_allowed_read_path(s.path("link.albumproj"), ext::kProject);
    ASSERT_TRUE(checked);
    // Beside the link's target, as the resolved path names it.
    auto lock = checked->sibling("file.albumproj.lock");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->text(), s.path("file.albumproj.lock"));
    EXPECT_EQ(lock->resolved(), s.path("file.albumproj.lock"));
    EXPECT_FALSE(lock->existed());
    // Same folder, separate descriptors: the sibling does not borrow the one of the path it came
    // from.
    EXPECT_NE(lock->dir_fd(), checked->dir_fd());
    ASSERT_TRUE(lock->open(O_WRONLY | O_CREAT, 0644));
    EXPECT_TRUE(fs::exists(s.path("file.albumproj.lock")));

    // A sibling must be a plain entry of the held folder. The empty name and "." give no entry,
    // ".." leaves the folder, and "a/b" goes below it.
    for (const std::string_view bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(checked->sibling(bad)) << bad;

    // A sibling of a path whose folder is missing is missing too.
    auto nowhere = ensure_allowed_path(s.path("nowhere/deeper/x.albumproj"), ext::kProject);
    ASSERT_TRUE(nowhere);
    auto beside = nowhere->sibling("x.albumproj.lock");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->text(), s.path("nowhere/deeper/x.albumproj.lock"));
    EXPECT_FALSE(beside->folder_exists());
    // O_CREAT makes the final file and never its folders, so the open fails with ENOENT.
    auto opened = beside->open(O_WRONLY | O_CREAT, 0644);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error_number(), ENOENT);
    // Neither the check, nor making the sibling, nor the failed open may create the folder.
    EXPECT_FALSE(fs::exists(s.path("nowhere")));
}

TEST_F(PathGuard, HoldingAPathNeverOpensAFifoOrNeedsReadPermission) {
    s.file("locked/secret.albumproj", "x");
    ::chmod(s.path("locked/secret.albumproj").c_str(), 0);
    // Mode 0 takes away every permission on the file, yet the check passes: looking an entry up
    // needs search permission on its folders and none on the file itself.
    auto unreadable = ensure_allowed_path(s.path("locked/secret.albumproj"), ext::kProject);
    EXPECT_TRUE(unreadable) << unreadable.error().message();
    // A FIFO behind a checked folder is looked at, never opened (that would wait for a writer).
    auto fifo = ensure_allowed_read_path(s.path("fifo.albumproj"), ext::kProject);
    // The read guard refuses the FIFO by its kind. If it opened the file for reading first, the
    // test would hang here and never reach this line.
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().reason(), Reason::NotAFile);
}

}  // namespace
}  // namespace folio_harbor::path_guard
