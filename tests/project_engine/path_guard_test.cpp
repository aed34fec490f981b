// The path guard's reasons, one table row per case, against a folder laid out with files,
// folders, symbolic links, FIFOs and a name that is not UTF-8.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project_engine/path_guard.hpp"
#include "project_engine/scratch.hpp"

namespace folio_harbor::project_engine::path_guard {
namespace {

namespace ext = extensions;

// Runs the path guard's functions from one table: each row binds a guard to a path, and a single
// loop compares the outcome with either an exact refusal text or the unchanged path. The fixture
// first lays out the files, folders, links and FIFOs that the rows name, so a new row that needs
// something on disk also needs an entry in its constructor. A separate test covers a side effect
// the table does not look at: accepting a missing output folder must not create it.
struct Case {
    std::string label;
    // Building the table runs no guard; the call waits for the loop, where the label is at hand
    // for the failure message.
    std::function<GuardResult()> run;
    std::string expected_error;  // empty: success, with the path returned unchanged
    // Kept beside the closure, which hides its path, so that the loop can compare a success with
    // it.
    std::string given;
};

class PathGuard : public ::testing::Test {
protected:
    PathGuard() {
        s.file("file.albumproj");
        // The accepted extension gets this folder past the name check, so it can only be refused
        // for its kind.
        s.folder("dir.albumproj");
        s.link("link.albumproj", s.path("file.albumproj"));
        s.file("notes.txt");
        // The link's name has the right extension but its target does not. A guard that looked
        // only at the given name would let it through, as with fake.desktop and photo_link.jpg
        // below.
        s.link("evil.albumproj", s.path("notes.txt"));
        // A blocking open of a FIFO waits for the other end, so a guard that opened the path to
        // judge it could hang here instead of failing.
        s.fifo("fifo.albumproj");
        s.fifo("fifo.jpg");
        s.fifo("fifo");
        s.file("photo.jpg");
        s.file("raw.NEF");
        s.link("photo_link.jpg", s.path("notes.txt"));
        s.folder("sub");
        s.link("linkdir", s.path("sub"));
        // A folder on purpose: the entry guard accepts it, while the read guard refuses
        // dir.albumproj as not a file.
        s.folder("editor.desktop");
        s.link("fake.desktop", s.path("notes.txt"));
        // A folder and a file whose names are not UTF-8, reached through clean links.
        s.folder("\xff");
        s.file("\xff.albumproj");
        // The byte 0xFF occurs in no valid UTF-8 text, while the link's own name is plain ASCII.
        // The given path therefore passes, and only the resolved one can be refused.
        s.link("utf8link", s.path("\xff"));
        s.link("bad.albumproj", s.path("\xff.albumproj"));
    }

    // The closure copies guard and path because it runs after this call has returned, when
    // references to the parameters would dangle. Leaving out expected_error makes the row expect
    // success.
    Case row(std::string label, std::function<GuardResult(const std::string&)> guard, std::string path,
             std::string expected_error = {}) {
        return Case{std::move(label), [guard, path] { return guard(path); }, std::move(expected_error), path};
    }

    testing::Scratch s;
};

// Rows spell out only the reason; the full message is whatever refusal() makes of it, so a change
// there does not break the table.
std::string not_allowed(std::string_view reason) { return refusal(reason); }

TEST_F(PathGuard, EveryReasonAndTheSuccessValue) {
    // The outer lambda fixes the extension set and returns a guard that takes only a path, the
    // shape row() needs. It captures e by copy, since the outer call is over when the guard runs.
    const auto syntax = [](Extensions e) { return [e](const std::string& p) { return validate_syntax(p, e); }; };
    // A missing target is accepted, even in a missing folder. A link as the last part is refused,
    // but one higher up is followed, as in linkdir/new.albumproj.
    const auto write = [](Extensions e) { return [e](const std::string& p) { return ensure_allowed_path(p, e); }; };
    // Links are followed and the target's extension counts too: link.albumproj passes,
    // evil.albumproj ends at notes.txt and is refused.
    const auto read = [](Extensions e) { return [e](const std::string& p) { return ensure_allowed_read_path(p, e); }; };
    const auto entry = [](Extensions e) { return [e](const std::string& p) { return ensure_allowed_read_entry(p, e); }; };
    // Takes no extension set, so it fits row() directly. A missing image is judged by its name
    // alone: gone.jpeg passes and gone.txt does not.
    const auto image = [](const std::string& p) { return ensure_image_read_path(p); };
    // Missing folders pass at any depth, but the part that exists is still resolved: utf8link/new
    // is refused for the name behind the link.
    const auto output = [](const std::string& p) { return ensure_allowed_directory(p); };
    // Unlike the output guard, this one and the scan guard below need the path to exist. This one
    // takes a folder or a supported image, the scan guard only a folder.
    const auto input = [](const std::string& p) { return ensure_allowed_input_path(p); };
    const auto scan = [](const std::string& p) { return ensure_allowed_read_directory(p); };
    const auto resolved = [](const std::string& p) { return validate_resolved(p); };

    const std::string project = "expected a .albumproj file";
    // Tail of the message for a path that does not exist. Only the input and scan rows expect it,
    // since the other guards let a missing path through.
    const std::string enoent = "No such file or directory (os error 2)";
    // The system reports this when a part before the last is a file, as in notes.txt/x. Such a
    // path could never be created, so it does not count as merely missing.
    const std::string enotdir = "Not a directory (os error 20)";

    // The syntax rows need nothing on disk. Their edge cases: U+3000 counts as a blank, yet a
    // blank before the slash is not trimmed and makes the path relative; the NUL row passes its
    // length of 5, because a plain literal would stop at "/a/"; "..albumproj" has an extension
    // after its first dot, while ".albumproj" is a hidden name without one.
    const std::vector<Case> cases = {
        // Syntax.
        row("empty", syntax(ext::kProject), "", not_allowed("empty path")),
        row("blanks only", syntax(ext::kProject), " \t\u3000", not_allowed("empty path")),
        row("NUL", syntax(ext::kNone), std::string("/a/\0b", 5), not_allowed("path contains NUL")),
        row("blank before slash", syntax(ext::kNone), " /a/b.albumproj", not_allowed("path must be absolute")),
        row("relative", syntax(ext::kProject), "Users/a/b.albumproj", not_allowed("path must be absolute")),
        row("dot dot", syntax(ext::kProject), "/Users/a/../b.albumproj", not_allowed("path must not contain `..`")),
        row("dot dot prefix is a name", syntax(ext::kProject), "/a/..b.albumproj"),
        row("dot and double slash", syntax(ext::kProject), "/Users/a/.//b.albumproj"),
        row("extension case", syntax(ext::kProject), "/a/B.ALBUMPROJ"),
        row("two leading dots", syntax(ext::kProject), "/a/..albumproj"),
        row("hidden name has no extension", syntax(ext::kProject), "/a/.albumproj", not_allowed(project)),
        row("no extension", syntax(ext::kProject), "/a/b", not_allowed(project)),
        row("other extension", syntax(ext::kProject), "/a/b.albumproj.bak", not_allowed(project)),
        row("empty extension", syntax(ext::kProject), "/a/b.", not_allowed(project)),
        row("root has no name", syntax(ext::kProject), "/", not_allowed(project)),
        row("list joined", syntax(ext::kJpeg), "/a/b.png", not_allowed("expected a .jpg / .jpeg / .jpe file")),
        row("resolved bytes", resolved, "/a/\xff", not_allowed("resolved path is not valid UTF-8")),
        row("resolved ok", resolved, "/a/b"),

        // Write targets.
        row("write missing", write(ext::kProject), s.path("new.albumproj")),
        row("write regular file", write(ext::kProject), s.path("file.albumproj")),
        row("write directory", write(ext::kProject), s.path("dir.albumproj"), not_allowed("write target is a directory")),
        row("write symlink", write(ext::kProject), s.path("link.albumproj"), not_allowed("write target must not be a symlink")),
        row("write FIFO", write(ext::kProject), s.path("fifo.albumproj"), not_allowed("write target is not a regular file")),
        row("write in missing folder", write(ext::kProject), s.path("nowhere/new.albumproj")),
        row("write through linked folder", write(ext::kProject), s.path("linkdir/new.albumproj")),
        row("write under a file", write(ext::kProject), s.path("file.albumproj/x.albumproj"),
            not_allowed("path is not accessible: " + enotdir)),
        row("write resolved not UTF-8", write(ext::kProject), s.path("utf8link/new.albumproj"),
            not_allowed("resolved path is not valid UTF-8")),
        row("write wrong extension", write(ext::kPdf), s.path("x.albumproj"), not_allowed("expected a .pdf file")),

        // Read paths.
        row("read missing", read(ext::kProject), s.path("missing.albumproj")),
        row("read file", read(ext::kProject), s.path("file.albumproj")),
        row("read through link", read(ext::kProject), s.path("link.albumproj")),
        row("read link to other extension", read(ext::kProject), s.path("evil.albumproj"), not_allowed(project)),
        row("read folder", read(ext::kProject), s.path("dir.albumproj"), not_allowed("path is not a file")),
        row("read FIFO", read(ext::kProject), s.path("fifo.albumproj"), not_allowed("path is not a file")),
        row("read under a file", read(ext::kProject), s.path("file.albumproj/x.albumproj"),
            not_allowed("path is not accessible: " + enotdir)),
        row("read resolved not UTF-8", read(ext::kProject), s.path("bad.albumproj"),
            not_allowed("resolved path is not valid UTF-8")),

        // Read entries.
        row("entry folder", entry(ext::kApplicationEntry), s.path("editor.desktop")),
        row("entry missing", entry(ext::kApplicationEntry), s.path("none.desktop")),
        row("entry link to other extension", entry(ext::kApplicationEntry), s.path("fake.desktop"),
            not_allowed("expected a .desktop file")),

        // Images.
        row("image file", image, s.path("photo.jpg")),
        row("image raw", image, s.path("raw.NEF")),
        row("image missing supported", image, s.path("gone.jpeg")),
        row("image missing unsupported", image, s.path("gone.txt"), not_allowed("expected a supported image file")),
        row("image unsupported file", image, s.path("notes.txt"), not_allowed("expected a supported image file")),
        row("image link to other name", image, s.path("photo_link.jpg"), not_allowed("expected a supported image file")),
        row("image folder", image, s.path("sub"), not_allowed("asset path is not a file")),
        row("image FIFO", image, s.path("fifo.jpg"), not_allowed("asset path is not a file")),
        row("image under a file", image, s.path("photo.jpg/x.jpg"), not_allowed("asset path is not accessible: " + enotdir)),

        // Output folders.
        row("output folder", output, s.path("sub")),
        row("output through link", output, s.path("linkdir")),
        row("output missing deep", output, s.path("new/deeper")),
        row("output file", output, s.path("notes.txt"), not_allowed("output path is not a directory")),
        row("output FIFO", output, s.path("fifo"), not_allowed("output path is not a directory")),
        row("output under a file", output, s.path("notes.txt/x"), not_allowed("path is not accessible: " + enotdir)),
        row("output resolved not UTF-8", output, s.path("utf8link"), not_allowed("resolved path is not valid UTF-8")),
        row("output missing under bad name", output, s.path("utf8link/new"), not_allowed("resolved path is not valid UTF-8")),

        // Import sources.
        row("input folder", input, s.path("sub")),
        row("input photo", input, s.path("photo.jpg")),
        row("input missing", input, s.path("gone"), not_allowed("input path is not accessible: " + enoent)),
        row("input other file", input, s.path("notes.txt"), not_allowed("expected a supported image file")),
        row("input FIFO", input, s.path("fifo"), not_allowed("input path is neither a file nor a directory")),

        // Folders to scan.
        row("scan folder", scan, s.path("linkdir")),
        row("scan missing", scan, s.path("gone"), not_allowed("input directory is not accessible: " + enoent)),
        row("scan file", scan, s.path("notes.txt"), not_allowed("input path is not a directory")),
    };

    for (const Case& c : cases) {
        const GuardResult result = c.run();
        if (c.expected_error.empty()) {
            // Has to be an ASSERT, because the next line dereferences the result. It ends the
            // whole test, so rows after a wrong outcome do not run; the message reads error() only
            // when the check fails.
            ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error();
            // Success returns the path as given, neither resolved nor tidied: linkdir does not
            // become sub, and "/Users/a/.//b.albumproj" keeps its dot and double slash.
            EXPECT_EQ(*result, c.given) << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.label << " passed";
            EXPECT_EQ(result.error(), c.expected_error) << c.label;
        }
    }
}

TEST_F(PathGuard, MissingOutputFolderIsNotCreated) {
    ASSERT_TRUE(ensure_allowed_directory(s.path("new/deeper")));
    // Looks at the topmost missing folder, so creating even the first level would be noticed.
    EXPECT_FALSE(std::filesystem::exists(s.path("new")));
}

}  // namespace
}  // namespace folio_harbor::project_engine::path_guard
