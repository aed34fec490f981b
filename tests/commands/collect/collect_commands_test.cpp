// The collect commands answered through the real dispatcher (corvane-invoke): a saved
// project collected whole, an album's photos collected, and the refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "domain/spread/element.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/blake3_hash.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::collect_commands_test {
namespace {

using test_support::InvokeHome;
namespace fs = std::filesystem;

// Returns the string as a quoted and escaped JSON literal, so paths and ids can be dropped into
// the request templates without adding quotes there.
std::string q(const std::string& s) { return json::write_compact(json::Value(s)); }

// The default album with one frame per photo id on its first spread.
std::string album_with(const InvokeHome& home, const std::vector<std::string>& photo_ids) {
    // Starts from the album the application itself hands out, so the rest of the document is valid
    // and just the elements of the first spread are replaced.
    auto album = home.invoke("get_default_album", "").value;
    json::Array list;
    int n = 0;
    for (const auto& id : photo_ids) {
        domain::album::ImageElement e;
        // Element ids count up from e1 in the order of photo_ids, so they stay distinct even if a
        // photo id is repeated.
        e.id = "e" + std::to_string(++n);
        e.photo_id = id;
        e.x_mm = e.y_mm = 20;
        e.width_mm = e.height_mm = 50;
        list.push_back(json::to_value(domain::album::SpreadElement(e)));
    }
    auto& spreads = *album.as_object()->find("spreads")->as_array();
    // Replaces whatever elements the first spread had. The list is moved from here and must not be
    // used afterwards.
    spreads[0].as_object()->insert_or_assign("elements", json::Value(std::move(list)));
    return json::write_compact(album);
}

// Builds one library row as JSON text. The id and both paths vary and go through q; the other
// fields are fixed fillers that do not describe the real file, such as a size of 1 byte and an
// empty fastFingerprint.
std::string photo_row(const std::string& id, const std::string& folder, const std::string& file) {
    return fmt::format(
        R"({{"id":{},"sourceFolderId":"f1","sourceFolderAbsolutePath":{},"absolutePath":{},"relativePath":null,)"
        R"("fileName":"x.jpg","fileExtension":"jpg","fileSizeBytes":1,"modifiedAtUnix":0,"fastFingerprint":"",)"
        R"("widthPx":1,"heightPx":1,"exifOrientation":1,"aspectRatio":1.0,"orientationClass":"square",)"
        R"("capturedAtIso":null,"cameraMake":null,"cameraModel":null,"colorSpaceName":null,"isMissing":false}})",
        q(id), q(folder), q(file));
}

struct SavedProject {
    std::string project;
    std::string photos;
};

// A saved project whose album uses p1 and p2, both files inside the application's data
// folder (always readable), and p3, which has no library row.
SavedProject saved(const InvokeHome& home) {
    const std::string photos = (home.data_dir() / "photos").string();
    fs::create_directories(photos);
    // Fills 300000 bytes with the letters a to w in a cycle of 23: index 22 is 'w' and index 23 is
    // 'a' again. The content is the same on each run, and a copy cut short or put together in the
    // wrong order would very likely hash differently.
    std::string big(300000, 'a');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    test_support::write_text(photos + "/one.jpg", big);
    test_support::write_text(photos + "/two.jpg", "second photo");
    const std::string project = home.scratch().folder("projects") + "/Book.albumproj";
    const std::string album = album_with(home, {"p1", "p2", "p3"});
    // The project has to be saved before the sync below, which names it by path. Failures here are
    // EXPECTs because a function that returns a value cannot use ASSERT.
    EXPECT_TRUE(home.invoke("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album)).ok);
    const auto synced =
        home.invoke("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[{},{}]}})", q(project),
                                                     photo_row("p1", photos, photos + "/one.jpg"),
                                                     photo_row("p2", photos, photos + "/two.jpg")));
    EXPECT_TRUE(synced.ok) << synced.line;
    return {project, photos};
}

// The options text is inserted as raw JSON, so callers pass a whole value such as {} or
// {"dryRun":1}. Progress goes to channel 1.
std::string collect_project_args(const std::string& project, const std::string& target, const std::string& options) {
    return fmt::format(R"({{"projectPath":{},"targetDir":{},"options":{},"progress":"__CHANNEL__:1"}})", q(project),
                       q(target), options);
}

TEST(CollectProject, DryRunThenACopyThatOpensWithEveryPhoto) {
    const InvokeHome home;
    const auto [project, photos] = saved(home);
    const std::string target = home.scratch().path("out/Collected");

    // Empty options mean a dry run: the reply below says dryRun true although the request did not.
    // A real copy needs an explicit false.
    const auto dry = home.invoke("collect_project", collect_project_args(project, target, "{}"));
    ASSERT_TRUE(dry.ok) << dry.line;
    // The dry run already reports p3, which the album uses but no synced row describes, and gives
    // a null projectPath because no project copy is made.
    EXPECT_NE(dry.line.find(R"("missing":["p3"])"), std::string::npos) << dry.line;
    EXPECT_NE(dry.line.find(R"("projectPath":null)"), std::string::npos);
    EXPECT_NE(dry.line.find(R"("dryRun":true)"), std::string::npos);
    // Checks the parent "out" rather than the target itself, so a dry run that made just the outer
    // folder would fail as well.
    EXPECT_FALSE(fs::exists(home.scratch().path("out")));

    const auto real = home.invoke("collect_project", collect_project_args(project, target, R"({"dryRun":false})"));
    ASSERT_TRUE(real.ok) << real.line;
    // The total is 3 although two files get copied, so the missing p3 counts towards progress. The
    // first message comes with 0 completed and names the photo about to be handled.
    EXPECT_NE(real.out.find(
                  R"({"channel":"progress","message":{"completed":0,"total":3,"stage":"collecting","label":"p1"}})"),
              std::string::npos)
        << real.out;
    const auto& result = *real.value.as_object();
    EXPECT_EQ(json::write_compact(*result.find("copiedFiles")), "2");
    EXPECT_EQ(json::write_compact(*result.find("missing")), R"(["p3"])");
    EXPECT_EQ(*result.find("projectPath")->as_string(), target + "/Book.albumproj");
    for (const auto& f : *result.find("files")->as_array()) {
        const auto& file = *f.as_object();
        // Photo copies must sit directly in the target's assets folder, and equal hashes show that
        // the copy holds the same bytes as its source.
        const fs::path copy = *file.find("destinationPath")->as_string();
        EXPECT_EQ(copy.parent_path(), fs::path(target) / "assets");
        EXPECT_EQ(platform::blake3_file(copy), platform::blake3_file(*file.find("sourcePath")->as_string()));
    }
    EXPECT_TRUE(fs::exists(fs::path(target) / "album-collect-manifest.json"));

    // The copy opens, and its photo rows point at the copies.
    const std::string copy = target + "/Book.albumproj";
    EXPECT_TRUE(home.invoke("open_project", fmt::format(R"({{"path":{}}})", q(copy))).ok);
    // An empty list means that no photo row in the copied project points at an absent file.
    const auto missing = home.invoke("check_missing_files", fmt::format(R"({{"path":{}}})", q(copy)));
    EXPECT_EQ(missing.line, R"({"ok":[]})");

    // A second run into the same target replaces what it made.
    EXPECT_TRUE(home.invoke("collect_project", collect_project_args(project, target, R"({"dryRun":false})")).ok);
}

// Each refusal is matched by its error text, in full where it is fixed and by its opening where
// the rest may vary. The calls differ from a valid request in one argument, so the refusal can be
// tied to that argument.
TEST(CollectProject, Refusals) {
    const InvokeHome home;
    const auto [project, photos] = saved(home);
    const std::string folder = fs::path(project).parent_path().string();
    const std::string link = home.scratch().link("linked", folder);
    // The same folder is spelled three ways: plainly, with a trailing slash and through a symbolic
    // link. A comparison of path text alone would let the last two through and write over the
    // source project.
    for (const std::string& target : {folder, folder + "/", link}) {
        const auto r = home.invoke("collect_project", collect_project_args(project, target, R"({"dryRun":false})"));
        EXPECT_EQ(r.error_text(), "collect_error: collect error: target directory would overwrite the source project")
            << target;
    }
    const std::string file = home.scratch().file("out/file.txt", "x");
    // Sent with empty options, so the target is checked even when the run would copy nothing.
    EXPECT_EQ(home.invoke("collect_project", collect_project_args(project, file, "{}")).error_text(),
              "path_not_allowed: output path is not a directory");
    EXPECT_TRUE(home.invoke("collect_project", collect_project_args(project, "relative/dir", "{}"))
                    .error_text()
                    .starts_with("path_not_allowed: "));
    // The photo exists and is readable, so it is refused for not being a project file rather than
    // for being absent.
    EXPECT_TRUE(
        home.invoke("collect_project", collect_project_args(photos + "/one.jpg", home.scratch().path("t"), "{}"))
            .error_text()
            .starts_with("path_not_allowed: "));
    // The number 1 is not accepted in place of a boolean. The failure is an argument error naming
    // options, which differs from the path errors above.
    EXPECT_TRUE(
        home.invoke("collect_project", collect_project_args(project, home.scratch().path("t"), R"({"dryRun":1})"))
            .error_text()
            .starts_with("invalid args `options` for command `collect_project`"));
    // Cancelling with no collect running still answers null and is not an error.
    EXPECT_EQ(home.invoke("cancel_collect", "").line, R"({"ok":null})");
}

TEST(CollectAssets, CopiesUnderUniqueNamesWithAManifest) {
    const InvokeHome home;
    const std::string photos = (home.data_dir() / "photos").string();
    // Three photos share a file name in different folders, so their copies would collide in one
    // flat destination. The third has a colon in its name, which the copy replaces with an
    // underscore.
    test_support::write_text(photos + "/a/IMG_0001.JPG", "first");
    test_support::write_text(photos + "/b/IMG_0001.JPG", "second");
    test_support::write_text(photos + "/c/a:b.jpg", "third");
    test_support::write_text(photos + "/d/IMG_0001.JPG", "fourth");
    // The album uses p5, but the assets list below stops at p4, which is what makes p5 missing in
    // the summary.
    const std::string album = album_with(home, {"p1", "p2", "p3", "p4", "p5"});
    const std::string assets =
        fmt::format(R"([{{"photoId":"p1","absolutePath":{}}},{{"photoId":"p2","absolutePath":{}}},)"
                    R"({{"photoId":"p3","absolutePath":{}}},{{"photoId":"p4","absolutePath":{}}}])",
                    q(photos + "/a/IMG_0001.JPG"), q(photos + "/b/IMG_0001.JPG"), q(photos + "/c/a:b.jpg"),
                    q(photos + "/d/IMG_0001.JPG"));
    const std::string destination = home.scratch().path("collected");
    const auto r = home.invoke(
        "collect_assets", fmt::format(R"({{"album":{},"destinationDir":{},"progress":"__CHANNEL__:1","assets":{}}})",
                                      album, q(destination), assets));
    ASSERT_TRUE(r.ok) << r.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(destination)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing. In byte
    // order '-' comes before '.', which puts IMG_0001-2.JPG ahead of IMG_0001.JPG, and '_' comes
    // before 'l', which puts a_b.jpg ahead of the manifest.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001-2.JPG", "IMG_0001-3.JPG", "IMG_0001.JPG", "a_b.jpg",
                                               "album-collect-manifest.json"}));
    // Suffixes follow the order of the photos: p1 keeps the plain name, p2 gets -2 and p4 gets -3.
    // Reading the bytes shows that the -2 copy belongs to p2.
    EXPECT_EQ(test_support::read_text(fs::path(destination) / "IMG_0001-2.JPG"), "second");
    const auto& summary = *r.value.as_object();
    EXPECT_EQ(json::write_compact(*summary.find("missing")), R"(["p5"])");
    // Every fingerprint differs from these made-up ids; the copies are made all the same.
    EXPECT_EQ(json::write_compact(*summary.find("fingerprintMismatches")), R"(["p1","p2","p3","p4"])");
    EXPECT_NE(r.line.find(R"("cancelled":false)"), std::string::npos);

    // A destination that is a file is refused before anything is made.
    const std::string file = home.scratch().file("plain.txt", "x");
    EXPECT_TRUE(
        home.invoke("collect_assets",
                    fmt::format(R"({{"album":{},"destinationDir":{},"progress":"__CHANNEL__:1"}})", album, q(file)))
            .error_text()
            .starts_with("path_not_allowed: "));
}

}  // namespace
}  // namespace folio_harbor::collect_commands_test

namespace folio_harbor::collect_commands_test {
namespace {

// The photos' folder renamed once the first photo is collected and a link to another folder
// with the same names put in its place: every collected copy holds the bytes of the photo
// the project linked when the collect began.
TEST(CollectProject, AFolderSwappedDuringTheCollectIsNeverReadThrough) {
    InvokeHome home;
    const fs::path photos = home.data_dir() / "photos";
    const fs::path shoot = photos / "shoot", other = photos / "other", gate = home.root() / "gate";
    for (const fs::path& folder : {shoot, other, gate}) fs::create_directories(folder);
    std::vector<std::string> ids, rows;
    for (int i = 1; i <= 4; ++i) {
        const std::string id = "p" + std::to_string(i), name = id + ".jpg";
        // The text names both the folder and the photo, so a copy taken from the wrong folder or
        // of the wrong photo has a different hash.
        test_support::write_text((shoot / name).string(), "this shoot " + id);
        test_support::write_text((other / name).string(), "another shoot " + id);
        ids.push_back(id);
        rows.push_back(photo_row(id, shoot.string(), (shoot / name).string()));
    }
    const std::string project = home.scratch().folder("projects") + "/Book.albumproj";
    ASSERT_TRUE(
        home.invoke("save_project", fmt::format(R"({{"path":{},"album":{}}})", q(project), album_with(home, ids))).ok);
    std::string list;
    for (const std::string& row : rows) list += (list.empty() ? "" : ",") + row;
    ASSERT_TRUE(
        home.invoke("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[{}]}})", q(project), list)).ok);

    // The value pairs a point in the collect with the gate folder. At that point a .held file
    // appears in the folder, and the collect waits until the test writes the matching .go file. It
    // has to be set before the thread starts.
    home.set_env("CORVANE_HOLD_AT", "collect-photo-copied:" + gate.string());
    const std::string target = home.scratch().path("out/Collected");
    test_support::InvokeReply reply;
    // The flag is atomic because the main thread polls it while the collect runs. The reply itself
    // is a plain object and is read after join, when the other thread can no longer write it.
    std::atomic<bool> done = false;
    std::thread collector([&] {
        reply = home.invoke("collect_project", collect_project_args(project, target, R"({"dryRun":false})"));
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Ends on the first of three events: the collect finished, it reached the hold, or 120 seconds
    // passed. Without the first, a collect that failed early would keep the test waiting for the
    // whole time.
    while (!done && !fs::exists(gate / "collect-photo-copied.held") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool held = fs::exists(gate / "collect-photo-copied.held");
    if (held) {
        // The old path now leads to the other folder, while a directory handle opened earlier
        // still refers to the renamed one. A collector that looked the path up again for p2 would
        // read "another shoot p2".
        fs::rename(shoot, photos / "shoot.real");
        fs::create_directory_symlink(other, shoot);
    }
    // Written whether or not the hold was reached, so a collect that arrives there late is not
    // left waiting and join can return. The assertions come after join, because leaving the test
    // with a joinable thread would end the whole process.
    test_support::write_text((gate / "collect-photo-copied.go").string(), "");
    collector.join();
    ASSERT_TRUE(held) << "the collect never copied its first photo: " << reply.line;
    ASSERT_TRUE(reply.ok) << reply.line;
    const auto& result = *reply.value.as_object();
    EXPECT_EQ(json::write_compact(*result.find("copiedFiles")), "4");
    EXPECT_EQ(json::write_compact(*result.find("fingerprintMismatches")), "[]");
    for (const auto& f : *result.find("files")->as_array()) {
        const fs::path copy = *f.as_object()->find("destinationPath")->as_string();
        // The first two characters of a copy such as p3.jpg are its photo id. This works because
        // the ids have a single digit and the copies keep their names.
        const std::string id = copy.filename().string().substr(0, 2);
        // Compared with the renamed folder, since the recorded source path now resolves through
        // the link to the other photos.
        EXPECT_EQ(platform::blake3_file(copy), platform::blake3_file(photos / "shoot.real" / (id + ".jpg"))) << copy;
    }
}

}  // namespace
}  // namespace folio_harbor::collect_commands_test
