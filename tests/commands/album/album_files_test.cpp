// Album template files and the presets file on disk: size caps, text checks, the path
// check, and that a failed save leaves the old file and no temporary file behind.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/album_commands.hpp"
#include "domain/album/presets.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::album_commands_test {
namespace {

using test_support::InvokeHome;
using test_support::InvokeReply;
using test_support::read_text;
using test_support::write_text;

namespace fs = std::filesystem;
using commands::read_album_template;
using commands::save_album_template;

// The format key alone is enough for a template to be accepted.
const std::string kMinimal = R"({"format":"folioharbor.template"})";
const std::string kBadFormat = R"(TEMPLATE_BAD_FORMAT: missing "format": "folioharbor.template")";

// Directory order is unspecified, so the names are sorted to make a comparison with a fixed list
// possible. Unlike a lookup with an error code, this throws if the folder is missing.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A valid template of exactly `size` bytes.
std::string template_of_size(std::size_t size) {
    // The frame around the padding takes 40 + 2 = 42 bytes, so 2,097,152 leaves 2,097,110 letters.
    // A size below 42 would wrap around in the unsigned subtraction and ask for a huge string.
    const std::string head = R"({"format":"folioharbor.template","pad":")";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Lets the JSON writer add the quotes and escapes, so paths and template texts with quotes or
// newlines can be put into a request.
std::string quoted(const std::string& text) { return json::write_compact(json::Value(text)); }

// Gives each template test its own home with an empty templates folder. The folder path is built
// from home, so home has to stay declared before dir: members are initialised in the order of
// their declaration.
class TemplateFiles : public ::testing::Test {
protected:
    InvokeHome home;
    fs::path dir = home.root() / "templates";
    void SetUp() override { fs::create_directories(dir); }
};

TEST_F(TemplateFiles, SaveAndReadThroughTheCommandsKeepTheTextExactly) {
    const fs::path target = dir / "Wedding.AlbumTemplate";
    // Uneven spacing, a line break, non-ASCII letters and a final newline would all show if the
    // command parsed the template and wrote it out again instead of keeping its text.
    const std::string text = "{ \"format\": \"folioharbor.template\",\n  \"name\": \"Héro — 3\" }\n";
    const InvokeReply saved = home.invoke(
        "save_album_template", "{\"path\":" + quoted(target.string()) + ",\"contents\":" + quoted(text) + "}");
    ASSERT_EQ(saved.exit_status, 0) << saved.line;
    EXPECT_EQ(saved.line, R"({"ok":null})");
    EXPECT_EQ(read_text(target), text);
    // The mixed-case name is kept and no temporary file is left beside it.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"Wedding.AlbumTemplate"});

    const InvokeReply read = home.invoke("read_album_template", "{\"path\":" + quoted(target.string()) + "}");
    ASSERT_EQ(read.exit_status, 0) << read.line;
    EXPECT_EQ(read.value, json::Value(text));
}

TEST_F(TemplateFiles, RefusedSavesAnswerTheirErrorAndLeaveTheOldFile) {
    const fs::path target = dir / "t.albumtemplate";
    // This file must survive every refusal below; several of the cases aim straight at it.
    write_text(target, kMinimal);
    fs::create_directories(dir / "folder.albumtemplate");
    // The link points at a file that does not exist. A save that followed the link would create
    // that file, which the check after the loop would notice.
    fs::create_symlink(dir / "elsewhere.albumtemplate", dir / "link.albumtemplate");
    struct Case {
        std::string path;
        std::string contents;
        std::string error;  // a prefix of the reply
    };
    // Some cases also fix the order and strictness of the checks. "{}x" lacks the format key too,
    // but is reported as broken JSON, so the syntax is checked first. A blank after the format's
    // name is enough to refuse it. 2,097,153 is one byte above 2 * 1024 * 1024.
    const std::vector<Case> cases{
        {(dir / "t.json").string(), kMinimal, "path_not_allowed: expected a .albumtemplate file"},
        {"t.albumtemplate", kMinimal, "path_not_allowed: path must be absolute"},
        {"", kMinimal, "path_not_allowed: empty path"},
        {(dir / ".." / "t.albumtemplate").string(), kMinimal, "path_not_allowed: path must not contain `..`"},
        {(dir / "folder.albumtemplate").string(), kMinimal, "path_not_allowed: write target is a directory"},
        {(dir / "link.albumtemplate").string(), kMinimal, "path_not_allowed: write target must not be a symlink"},
        {target.string(), "[1]", kBadFormat},
        {target.string(), R"({"format":"folioharbor.template "})", kBadFormat},
        {target.string(), "{}x", "TEMPLATE_INVALID_JSON: trailing characters at line 1 column 3"},
        {target.string(), template_of_size(2'097'153), "TEMPLATE_TOO_LARGE: template exceeds 2 MB"},
        {(dir / "missing" / "t.albumtemplate").string(), kMinimal, "TEMPLATE_WRITE_FAILED: "},
    };
    for (const Case& c : cases) {
        const auto saved = save_album_template(c.path, c.contents);
        ASSERT_FALSE(saved.has_value()) << c.path;
        // Just the start of the reply is compared, so a case can leave out the part that depends
        // on the system, as the one with the missing folder does.
        EXPECT_EQ(saved.error().text().substr(0, c.error.size()), c.error) << c.path << ": " << saved.error().text();
    }
    EXPECT_EQ(read_text(target), kMinimal);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.albumtemplate"));
    // The exact listing also shows that no temporary file was left and that the folder "missing"
    // was not created to make the save work.
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"folder.albumtemplate", "link.albumtemplate", "t.albumtemplate"}));

    // Through the command the same refusal arrives as the error text.
    const InvokeReply r = home.invoke("save_album_template", "{\"path\":" + quoted((dir / "t.json").string()) +
                                                                 ",\"contents\":" + quoted(kMinimal) + "}");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.line, R"({"err":"path_not_allowed: expected a .albumtemplate file"})");
    EXPECT_FALSE(fs::exists(dir / "t.json"));
}

TEST_F(TemplateFiles, ReadsAreCappedAndChecked) {
    // This file and the next differ by one byte and sit on either side of the cap, which is
    // therefore inclusive.
    write_text(dir / "exact.albumtemplate", template_of_size(2'097'152));
    write_text(dir / "big.albumtemplate", template_of_size(2'097'153));
    // A lone 0xE9 is "é" in Latin-1 but not valid UTF-8. The rest is a proper template, so the
    // encoding is the sole reason to refuse it.
    write_text(dir / "latin1.albumtemplate", "{\"format\":\"folioharbor.template\",\"n\":\"\xE9\"}");
    write_text(dir / "array.albumtemplate", "[]");
    // The text ends after ten characters, which is where column 10 in the expected message comes
    // from.
    write_text(dir / "broken.albumtemplate", "{\"format\":");
    write_text(dir / "plain.json", kMinimal);
    // For a read, the name is judged after links are followed: this link has the right extension
    // but leads to a .json file and is refused, while the next leads to a template and is read. A
    // save refuses a link as its target in any case.
    fs::create_symlink(dir / "plain.json", dir / "to-json.albumtemplate");
    fs::create_symlink(dir / "exact.albumtemplate", dir / "to-exact.albumtemplate");
    fs::create_directories(dir / "folder.albumtemplate");
    struct Case {
        std::string name;
        std::string error;  // empty: reads; a prefix of the reply otherwise
    };
    const std::vector<Case> cases{
        {"exact.albumtemplate", ""},
        {"to-exact.albumtemplate", ""},
        {"big.albumtemplate", "TEMPLATE_TOO_LARGE: template exceeds 2 MB"},
        {"latin1.albumtemplate", "TEMPLATE_READ_FAILED: stream did not contain valid UTF-8"},
        {"array.albumtemplate", kBadFormat},
        {"broken.albumtemplate", "TEMPLATE_INVALID_JSON: EOF while parsing a value at line 1 column 10"},
        {"missing.albumtemplate", "TEMPLATE_READ_FAILED: No such file or directory"},
        {"plain.json", "path_not_allowed: expected a .albumtemplate file"},
        {"to-json.albumtemplate", "path_not_allowed: expected a .albumtemplate file"},
        {"folder.albumtemplate", "path_not_allowed: path is not a file"},
    };
    for (const Case& c : cases) {
        const auto read = read_album_template((dir / c.name).string());
        if (c.error.empty()) {
            ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().text();
            // Both files that can be read lead to the same content, directly or through the link,
            // so one size serves for both.
            EXPECT_EQ(read->size(), 2'097'152u);
        } else {
            ASSERT_FALSE(read.has_value()) << c.name;
            EXPECT_EQ(read.error().text().substr(0, c.error.size()), c.error) << c.name << ": " << read.error().text();
        }
    }
}

// A template name swapped for a link to another file after the check: the read returns
// the file that was checked, never the other one (which would pass every text check).
TEST_F(TemplateFiles, AReadNeverReturnsAFileSwappedInAfterTheCheck) {
    // The two texts differ only in the name, so a wrong read cannot be caught by the format check
    // and shows up only in the comparison of contents.
    const std::string mine = R"({"format":"folioharbor.template","name":"mine"})";
    const std::string other = R"({"format":"folioharbor.template","name":"not a template file"})";
    write_text(dir / "t.albumtemplate", mine);
    write_text(dir / "notes.json", other);
    // The link is prepared beforehand, so a single rename can put it in the template's place.
    fs::create_symlink(dir / "notes.json", dir / "swap.albumtemplate");

    // Deterministically, between the check and the read.
    auto checked = commands::guard_template_path((dir / "t.albumtemplate").string(), commands::TemplatePathUse::Read);
    ASSERT_TRUE(checked) << checked.error().message();
    // RENAME_EXCHANGE swaps the two names in one step, with no moment at which either is missing.
    // Afterwards t.albumtemplate is the link to notes.json.
    ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "t.albumtemplate").c_str(), AT_FDCWD, (dir / "swap.albumtemplate").c_str(),
                          RENAME_EXCHANGE),
              0);
    // Opening the path again here would return the other text. The read has to go by what the
    // check found and not by the name.
    auto read = commands::read_template_file(*checked);
    ASSERT_TRUE(read) << read.error().detail;
    EXPECT_EQ(*read, mine);

    // And while another thread keeps swapping the name and the link during whole commands.
    std::atomic<bool> stop = false;
    // No ASSERT may stand between this line and the join: it would return from the test with the
    // thread still joinable, and destroying such a thread ends the whole program.
    std::thread swapper([&] {
        while (!stop.load()) {
            (void)::renameat2(AT_FDCWD, (dir / "t.albumtemplate").c_str(), AT_FDCWD,
                              (dir / "swap.albumtemplate").c_str(), RENAME_EXCHANGE);
        }
    });
    int leaked = 0;
    for (int attempt = 0; attempt < 400; ++attempt) {
        auto answer = read_album_template((dir / "t.albumtemplate").string());
        // A refusal is a correct answer here, since the name is a link to a .json file about half
        // the time. Only a successful read with the wrong text counts as a leak.
        if (answer && *answer != mine) ++leaked;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(leaked, 0);
}

TEST(PresetsFile, AFileLargerThanTheCapListsAsEmpty) {
    const InvokeHome home;
    const fs::path file = home.root() / "album-presets.json";
    const std::string one = R"({"id":"user:1","name":"S","pageWidthMm":300,"pageHeightMm":300,"pageCount":40,)"
                            R"("bleed":{"topMm":3,"bottomMm":3,"outerMm":3},)"
                            R"("safeArea":{"topMm":3,"bottomMm":3,"outerMm":3},"gutterMm":10})";
    const std::string head = "{\"version\":1,\"presets\":[" + one + "]";
    const std::string tail = "}";
    // Blank padding keeps the file valid JSON; only its size differs.
    const std::size_t pad = commands::kMaxPresetsFileBytes - head.size() - tail.size();
    write_text(file, head + std::string(pad, ' ') + tail);
    EXPECT_EQ(commands::read_presets(file).size(), 1u);
    // One more blank takes the file over the cap. The same preset that was just listed is now not
    // read at all.
    write_text(file, head + std::string(pad + 1, ' ') + tail);
    EXPECT_TRUE(commands::read_presets(file).empty());
    EXPECT_TRUE(commands::read_presets(home.root() / "none.json").empty());
    EXPECT_TRUE(commands::read_presets(home.root()).empty());  // a folder
}

TEST(PresetsFile, AListTheReaderWouldRefuseIsNotWritten) {
    const InvokeHome home;
    const fs::path file = home.root() / "album-presets.json";
    const std::vector<domain::album::AlbumPreset> kept{domain::album::AlbumPreset{.id = "user:1", .name = "A"}};
    // This save must succeed first; without an accepted file there would be nothing for the
    // refused save to damage.
    ASSERT_TRUE(commands::write_presets(file, kept).has_value());
    const std::string before = read_text(file);
    // One preset whose id alone passes the size the reader accepts.
    const auto refused = commands::write_presets(
        file, {domain::album::AlbumPreset{.id = std::string(commands::kMaxPresetsFileBytes, 'x'), .name = "B"}});
    ASSERT_FALSE(refused.has_value());
    // The id is as long as the cap, so the error text printed on a failure is cut to 200
    // characters in case it repeats the id.
    EXPECT_TRUE(refused.error().text().starts_with("presets.invalid: ")) << refused.error().text().substr(0, 200);
    EXPECT_EQ(read_text(file), before);
    // Reading back gives a preset equal to the one saved, including the fields that were left at
    // their defaults.
    EXPECT_EQ(commands::read_presets(file), kept);
}

TEST(PresetsFile, AFailedSaveLeavesThePreviousFile) {
    // Root can write to the folder whatever its permissions say, so the save would not fail and
    // the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const InvokeHome home;
    const fs::path folder = home.root() / "data";
    fs::create_directories(folder);
    const fs::path file = folder / "album-presets.json";
    ASSERT_TRUE(commands::write_presets(file, {domain::album::AlbumPreset{.id = "user:1", .name = "A"}}).has_value());
    const std::string before = read_text(file);
    // A folder that cannot be written to makes the save fail.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const auto failed = commands::write_presets(file, {domain::album::AlbumPreset{.id = "user:2", .name = "B"}});
    // Write access comes back before the first ASSERT, which could otherwise leave the test early
    // with the folder still locked.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().text().starts_with("presets.io_failed: ")) << failed.error().text();
    EXPECT_EQ(read_text(file), before);
    // No half-written temporary file may remain beside the old one.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"album-presets.json"});
}

}  // namespace
}  // namespace folio_harbor::album_commands_test
