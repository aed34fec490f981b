// Finding the known editors among desktop entries, and the editor commands through the
// real dispatcher: a test desktop entry that records its arguments stands in for the editor.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "commands/editor_detection_commands.hpp"
#include "image_io/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = folio_harbor::image_io::fixtures;
namespace detect = folio_harbor::commands::editor_detect;
namespace integ = folio_harbor::preferences::integrations;
using folio_harbor::test_support::InvokeHome;
using folio_harbor::test_support::ScratchDir;

// Checks which desktop entries count as known editors and what reaches an editor once a command
// opens a photo. The plain tests write entries into scratch directories and call detection
// directly. The fixture tests go through InvokeHome, where gimp.desktop names a shell script as
// its Exec program; the script leaves its arguments in a file that recorded() waits for. The
// command tests therefore see the final argument list, not just the reply.
void entry(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
}
// The localized Name[de] stands ahead of the plain Name, so a reader that took the first key
// starting with Name would report Lokal. The extra text lands at the end, still inside the same
// group, and can add a key such as Hidden=true.
std::string app(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nName[de]=Lokal\nName=" + name + "\nType=Application\nExec=/bin/true %f\n" + extra;
}

TEST(EditorDetection, KnownEntriesAreFoundInPrecedenceOrderAndBrokenOnesSkipped) {
    ScratchDir dir;
    const fs::path first = dir.path() / "home-apps";
    const fs::path second = dir.path() / "system-apps";
    // Two entries stand for Krita, and the one from the directory listed first has to win.
    entry(first / "krita.desktop", app("Krita Home"));
    entry(second / "org.kde.krita.desktop", app("Krita Flatpak"));
    entry(second / "org.gimp.GIMP.desktop", app("GNU Image Manipulation Program"));
    // The next three must drop out for different reasons: a Type other than Application,
    // Hidden=true, and keys that sit outside the [Desktop Entry] group.
    entry(first / "darktable.desktop", "[Desktop Entry]\nName=darktable\nType=Link\nURL=x\n");
    entry(second / "rawtherapee.desktop", app("RawTherapee", "Hidden=true\n"));
    entry(second / "com.rawtherapee.RawTherapee.desktop", "[Other Group]\nName=x\nType=Application\nExec=x\n");
    // The last directory doesn't exist, which must neither fail nor add a result.
    const auto found = detect::detect_in({first, second, dir.path() / "missing"});
    ASSERT_EQ(found.size(), 2u);
    // GIMP leads although it lies in the second directory, so editor order outranks directory
    // order. The last field is the file name without .desktop.
    EXPECT_EQ(found[0], (detect::DetectedEditor{"gimp", "GNU Image Manipulation Program",
                                                (second / "org.gimp.GIMP.desktop").string(), "org.gimp.GIMP"}));
    EXPECT_EQ(found[1], (detect::DetectedEditor{"krita", "Krita Home", (first / "krita.desktop").string(), "krita"}));

    // "auto" takes GIMP, then Krita, and never darktable or RawTherapee.
    EXPECT_EQ(detect::resolve_editor(integ::AutoEditor{}, found)->bundle_id, "org.gimp.GIMP");
    EXPECT_EQ(detect::resolve_editor(integ::AutoEditor{}, {found[1]})->bundle_id, "krita");
    const detect::DetectedEditor dt{"darktable", "darktable", "/x/darktable.desktop", "darktable"};
    EXPECT_FALSE(detect::resolve_editor(integ::AutoEditor{}, {dt}));
    EXPECT_FALSE(detect::resolve_editor(integ::SystemDefaultEditor{}, found));
    // An explicit choice comes back as given, although it is absent from the found list and its
    // path doesn't exist.
    const integ::AppEditor chosen{"/gone/photo.desktop", "photo", "Photo"};
    EXPECT_EQ(detect::resolve_editor(chosen, found)->app_path, "/gone/photo.desktop");
}

// The entry is valid apart from 71,680 bytes of '#' after its last newline, which form one comment
// line. Only its size can therefore explain the empty result.
TEST(EditorDetection, AnOversizedEntryIsNotRead) {
    ScratchDir dir;
    entry(dir.path() / "gimp.desktop", app("GIMP") + std::string(70 * 1024, '#'));
    EXPECT_TRUE(detect::detect_in({dir.path()}).empty());
}

class EditorCommands : public ::testing::Test {
protected:
    EditorCommands() {
        const fs::path apps = home_.root() / "data" / "applications";
        // Points the system-wide search at a directory that is never created, so editors installed
        // on the test machine can't enter the results.
        home_.set_env("XDG_DATA_DIRS", (home_.root() / "no-system").string());
        fs::create_directories(apps);
        recorder_ = home_.root() / "record.sh";
        // The script writes to args.tmp and renames it afterwards. recorded() waits only for
        // args.txt to exist, so writing there directly could let it read a half-written file.
        std::ofstream(recorder_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << (home_.root() / "args.tmp").string()
                                 << "\nmv " << (home_.root() / "args.tmp").string() << " " << record_.string() << "\n";
        fs::permissions(recorder_, fs::perms::owner_all);
        // The --new before %f lets a test see that the entry's own argument is kept and comes
        // ahead of the photo.
        entry(apps / "gimp.desktop",
              "[Desktop Entry]\nName=Test GIMP\nType=Application\nExec=" + recorder_.string() + " --new %f\n");
        fs::create_directories(shoot_);
    }
    // The recorder's arguments, once it has run (at most 10 s).
    std::string recorded() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // After a timeout the file is still missing, so this yields an empty string and the
        // caller's comparison fails instead of hanging.
        std::ifstream in(record_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay the first member: the initializers below build on its root, and they run in
    // declaration order before the constructor body uses record_ and shoot_.
    InvokeHome home_;
    fs::path recorder_;
    fs::path record_ = home_.root() / "args.txt";
    fs::path shoot_ = home_.root() / "shoot";
};

TEST_F(EditorCommands, TheAutoEditorIsDetectedAndGetsThePhotosRealPath) {
    const auto listed = home_.invoke("detect_installed_editors");
    const fs::path entry_path = home_.root() / "data" / "applications" / "gimp.desktop";
    EXPECT_EQ(listed.line, R"({"ok":[{"id":"gimp","displayName":"Test GIMP","appPath":")" + entry_path.string() +
                               R"(","bundleId":"gimp"}]})");

    const fs::path photo = shoot_ / "IMG_1.jpg";
    fixtures::write_jpeg(photo, fixtures::split(20, 20, {1, 2, 3}, {4, 5, 6}));
    // The link and its target have different names, so the recorded argument shows which of the
    // two was passed on.
    const fs::path link = shoot_ / "-link.jpg";
    fs::create_symlink(photo, link);
    const auto opened = home_.invoke("open_in_external_editor", R"({"absolutePath":")" + link.string() + "\"}");
    EXPECT_EQ(opened.line, R"({"ok":null})");
    // One file, the link's target, after the entry's own argument; no shell in between.
    EXPECT_EQ(recorded(), "--new\n" + photo.string() + "\n");
}

TEST_F(EditorCommands, BadPhotosAndEntriesAreRefusedWithTheirCodes) {
    const fs::path photo = shoot_ / "IMG_2.jpg";
    fixtures::write_jpeg(photo, fixtures::split(20, 20, {1, 2, 3}, {4, 5, 6}));
    // This file exists but has a raw extension, while gone.jpg below has an accepted extension but
    // no file. Both give the same code.
    std::ofstream(shoot_ / "shot.cr2") << "raw";
    // Has a name but neither Type nor Exec, so it can't serve as an editor entry.
    entry(home_.root() / "other" / "notes.desktop", "[Desktop Entry]\nName=Notes\n");
    const fs::path good_entry = home_.root() / "data" / "applications" / "gimp.desktop";
    // Leaves appPathOverride out entirely when no entry is given. Paths are pasted in without JSON
    // escaping, so they must not contain quotes or backslashes.
    const auto arg = [](const fs::path& photo_path, const std::string& app_path = "") {
        std::string body = R"({"absolutePath":")" + photo_path.string() + "\"";
        if (!app_path.empty()) body += R"(,"appPathOverride":")" + app_path + "\"";
        return body + "}";
    };
    struct Row {
        std::string command;
        std::string args;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {"open_in_external_editor", arg(shoot_ / "shot.cr2"), R"({"err":"external_editor.invalid_path"})"},
        {"open_in_external_editor", arg(shoot_ / "gone.jpg"), R"({"err":"external_editor.invalid_path"})"},
        {"open_in_external_editor", arg(photo, (home_.root() / "other" / "notes.desktop").string()),
         R"({"err":"external_editor.not_found"})"},
        {"open_in_external_editor", arg(photo, (home_.root() / "missing.desktop").string()),
         R"({"err":"external_editor.not_found"})"},
        {"inspect_app_bundle", R"({"appPath":")" + good_entry.string() + "\"}",
         R"({"ok":{"appPath":")" + good_entry.string() + R"(","bundleId":"gimp","displayName":"Test GIMP"}})"},
        {"inspect_app_bundle", R"({"appPath":")" + (home_.root() / "other" / "notes.desktop").string() + "\"}",
         R"({"err":"external_editor.not_found"})"},
    };
    for (const Row& row : rows) EXPECT_EQ(home_.invoke(row.command, row.args).line, row.reply) << row.args;
    // The script exists, so its missing .desktop extension is what gets it refused. Comparing
    // rfind from position 0 with 0 tests the prefix only and leaves the rest of the message open.
    const auto wrong = home_.invoke("inspect_app_bundle", R"({"appPath":")" + recorder_.string() + "\"}");
    EXPECT_EQ(wrong.line.rfind(R"({"err":"path_not_allowed: expected a .desktop file)", 0), 0u) << wrong.line;
    // Even the successful inspection must only read the entry, never run its Exec line.
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(EditorCommands, ACopyOfANeverSavedDocumentAsksForAFolderAndCancelling) {
    const fs::path photo = shoot_ / "IMG_3.jpg";
    fixtures::write_jpeg(photo, fixtures::split(20, 20, {1, 2, 3}, {4, 5, 6}));
    const auto reply = home_.invoke("create_edited_copy", R"({"sourcePath":")" + photo.string() + "\"}");
    EXPECT_EQ(reply.line, R"({"err":"dialog.cancelled"})");
    // The photo is still the only item in the folder, so the cancelled call left no copy or
    // temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(shoot_), fs::directory_iterator()), 1);
}

}  // namespace
