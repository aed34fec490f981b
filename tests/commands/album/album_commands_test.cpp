// The six album commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "domain/album/album.hpp"
#include "json/write.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::album_commands_test {
namespace {

using test_support::InvokeHome;
using test_support::InvokeReply;
using test_support::read_text;

namespace fs = std::filesystem;

// The values are chosen to be changed or kept by the command: sizes a hair off 300, an orientation
// that does not fit a square page, blanks around the name, and an odd page count.
const std::string kSettings =
    R"({"name":" Anna & Ben ","unit":"mm","pageCount":3,"orientation":"vertical",)"
    R"("pageDimensions":{"widthMm":300.0004,"heightMm":299.9996},"bleed":{"topMm":3,"bottomMm":3,"outerMm":3},)"
    R"("safeArea":{"topMm":12,"bottomMm":12,"outerMm":12},"gutter":{"widthMm":10},"backgroundColor":"#FFFFFF"})";

// The name goes into the JSON text as it is, so it must hold nothing that needs escaping, such as
// a quote or a backslash.
std::string preset_json(int n, const std::string& name = "Square") {
    return R"({"id":"user:)" + std::to_string(n) + R"(","name":")" + name +
           R"(","pageWidthMm":300,"pageHeightMm":300,"pageCount":40,"bleed":{"topMm":3,"bottomMm":3,"outerMm":3},)"
           R"("safeArea":{"topMm":12,"bottomMm":12,"outerMm":12},"gutterMm":10})";
}

TEST(CreateAlbumCommand, RepliesWithTheNewAlbum) {
    const InvokeHome home;
    const InvokeReply r = home.invoke("create_album", R"({"settings":)" + kSettings + "}");
    ASSERT_EQ(r.exit_status, 0) << r.line;
    ASSERT_TRUE(r.ok) << r.line;
    const auto album = domain::album::read_album_from_value(r.value);
    ASSERT_TRUE(album.has_value()) << album.error().message();
    EXPECT_EQ(album->schema_version, 2u);
    // rfind with position 0 can only match at the start, so a result of 0 means "begins with"
    // without a search through the rest.
    EXPECT_EQ(album->id.rfind("album_", 0), 0u);
    EXPECT_EQ(album->created_at_iso, album->updated_at_iso);
    EXPECT_EQ(album->settings.name, " Anna & Ben ");
    // The request said "vertical"; the orientation in the reply follows from the page size
    // instead.
    EXPECT_EQ(album->settings.orientation, domain::album::AlbumOrientation::Square);
    // 300.0004 and 299.9996 are both rounded to 300.0, which is also what makes the page square.
    EXPECT_EQ(album->settings.page_dimensions, (domain::album::PhysicalDimensions{300.0, 300.0}));
    // Three pages at two to a spread need two spreads, and the second has no right page.
    ASSERT_EQ(album->spreads.size(), 2u);
    EXPECT_FALSE(album->spreads[1].right_page.has_value());
    // The reply is the album document's own compact text.
    EXPECT_EQ(r.line, "{\"ok\":" + domain::album::write_album_compact(*album) + "}");
}

TEST(CreateAlbumCommand, AnswersErrorsAsTheirRulesSay) {
    struct Case {
        std::string title;
        std::string args;
        std::string expected_err;
    };
    // The replaced length, here 13, must equal the length of the text searched for. If kSettings
    // is reworded, both have to change together.
    std::string one_page = kSettings;
    one_page.replace(one_page.find("\"pageCount\":3"), 13, "\"pageCount\":1");
    // This input breaks two rules at once, the page count and the name. The table expects only the
    // message about the name, which fixes the order of the checks.
    std::string blank_name_one_page = one_page;
    blank_name_one_page.replace(blank_name_one_page.find("\" Anna & Ben \""), 14, "\"   \"");
    std::string inch = kSettings;
    inch.replace(inch.find("\"unit\":\"mm\""), 11, "\"unit\":\"in\"");
    const std::vector<Case> cases{
        {"validation failure", R"({"settings":)" + one_page + "}",
         R"({"code":"internal","message":"Page count must be between 2 and 200 pages"})"},
        {"only the first rule is reported", R"({"settings":)" + blank_name_one_page + "}",
         R"({"code":"internal","message":"Album name cannot be empty"})"},
        {"a settings value the reader refuses", R"({"settings":)" + inch + "}",
         R"("invalid args `settings` for command `create_album`: unknown variant `in`, expected `mm` or `inch`")"},
        {"no settings", "{}",
         R"("invalid args `settings` for command `create_album`: command create_album missing required key settings")"},
        {"settings without a name", R"({"settings":{"unit":"mm"}})",
         R"("invalid args `settings` for command `create_album`: missing field `name`")"},
    };
    for (const Case& c : cases) {
        // A fresh home for each case keeps one command's files from affecting the next.
        const InvokeHome home;
        const InvokeReply r = home.invoke("create_album", c.args);
        EXPECT_EQ(r.exit_status, 1) << c.title;
        // The expected error is a piece of JSON, because its form differs: a rule broken by the
        // settings comes back as an object with code and message, and arguments that cannot be
        // read come back as a plain string.
        EXPECT_EQ(r.line, "{\"err\":" + c.expected_err + "}") << c.title;
    }
}

TEST(GetDefaultAlbumCommand, RepliesWithTheBuiltInAlbum) {
    const InvokeHome home;
    const InvokeReply r = home.invoke("get_default_album", "");
    ASSERT_EQ(r.exit_status, 0) << r.line;
    const auto album = domain::album::read_album_from_value(r.value);
    ASSERT_TRUE(album.has_value()) << album.error().message();
    EXPECT_EQ(album->settings.name, "Wedding Master Album");
    // Ten spreads with both sides filled make twenty pages, which is why the last right page is
    // page_20.
    EXPECT_EQ(album->spreads.size(), 10u);
    EXPECT_EQ(album->spreads.back().right_page->id, "page_20");
}

TEST(AlbumPresetsCommands, ListNothingBeforeTheFirstSave) {
    const InvokeHome home;
    // There is no presets file yet, and the reply is still a success with an empty array.
    const InvokeReply r = home.invoke("list_album_presets", "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.line, R"({"ok":[]})");
}

TEST(AlbumPresetsCommands, SaveKeepsTheLastFiftyAndListsThemBack) {
    const InvokeHome home;
    fs::create_directories(home.data_dir());
    std::string list = "[";
    // 51 presets are sent, one more than is kept, and the last has a name of 130 characters, so
    // one save tests both the limit on the list and the limit on a name.
    for (int i = 1; i <= 51; ++i) list += (i > 1 ? "," : "") + preset_json(i, i == 51 ? std::string(130, 'n') : "S");
    list += "]";
    const InvokeReply saved = home.invoke("save_album_presets", R"({"presets":)" + list + "}");
    ASSERT_EQ(saved.exit_status, 0) << saved.line;
    ASSERT_TRUE(saved.value.is_array());
    ASSERT_EQ(saved.value.as_array()->size(), 50u);
    // The oldest entry is the one dropped: user:1 is gone, user:2 moves to index 0, and user:51
    // ends at index 49 with its name cut from 130 to 120 characters.
    EXPECT_EQ(saved.value[0]["id"], json::Value("user:2"));
    EXPECT_EQ(saved.value[49]["name"], json::Value(std::string(120, 'n')));

    const fs::path file = home.data_dir() / "album-presets.json";
    const std::string bytes = read_text(file);
    // The start of the file is compared as text, which fixes the two-space indent and the order of
    // the keys as well as the values.
    EXPECT_EQ(bytes.rfind("{\n  \"version\": 1,\n  \"presets\": [\n    {\n      \"id\": \"user:2\",", 0), 0u);
    EXPECT_EQ(bytes.back(), '}');
    // The request sent 300 as an integer; the file stores page sizes as decimals, so it reads
    // 300.0.
    EXPECT_NE(bytes.find("\"pageWidthMm\": 300.0,"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves the permission bits alone: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const InvokeReply listed = home.invoke("list_album_presets", "");
    // The reply to a save is the list as stored, after dropping and cutting, so a later listing
    // must give the same text.
    EXPECT_EQ(listed.line, "{\"ok\":" + json::write_compact(saved.value) + "}");

    // An empty list is stored as an empty array.
    const InvokeReply emptied = home.invoke("save_album_presets", R"({"presets":[]})");
    EXPECT_EQ(emptied.line, R"({"ok":[]})");
    // The whole file is compared, so a newline at its end would also fail here.
    EXPECT_EQ(read_text(file), "{\n  \"version\": 1,\n  \"presets\": []\n}");
}

TEST(AlbumPresetsCommands, RefusedArgumentsWriteNothing) {
    const InvokeHome home;
    // The folder exists beforehand, so a missing file at the end can only come from the refusal
    // and not from a missing folder.
    fs::create_directories(home.data_dir());
    std::string text_count = preset_json(1);
    // The count becomes a string. Numbers in text form are not converted, and one bad preset
    // refuses the entire request.
    text_count.replace(text_count.find("\"pageCount\":40"), 14, "\"pageCount\":\"40\"");
    const InvokeReply r = home.invoke("save_album_presets", R"({"presets":[)" + text_count + "]}");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(
        r.line,
        R"({"err":"invalid args `presets` for command `save_album_presets`: invalid type: string \"40\", expected u32"})");
    EXPECT_FALSE(fs::exists(home.data_dir() / "album-presets.json"));
}

TEST(AlbumPresetsCommands, TheFirstSaveOnAFreshAccountMakesThePrivateDataFolder) {
    const InvokeHome home;
    ASSERT_FALSE(fs::exists(home.data_dir()));
    const InvokeReply r = home.invoke("save_album_presets", R"({"presets":[)" + preset_json(1) + "]}");
    EXPECT_EQ(r.exit_status, 0) << r.line;
    // The folder must have exactly the owner's read, write and search bits, so permissions for
    // group or others fail the test just as a missing owner bit would.
    EXPECT_EQ(fs::status(home.data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(home.invoke("list_album_presets", "").line, R"({"ok":[]})");
}

TEST(AlbumPresetsCommands, SaveWhereNoDataFolderCanBeMadeFailsAndListsNothing) {
    const InvokeHome home;
    // A file where the data folder should go: the folder cannot be made.
    fs::create_directories(home.data_dir().parent_path());
    // The temporary stream closes at the end of the statement, so the blocking file is in place
    // before the command runs.
    std::ofstream(home.data_dir()) << "in the way";
    const InvokeReply r = home.invoke("save_album_presets", R"({"presets":[)" + preset_json(1) + "]}");
    EXPECT_EQ(r.exit_status, 1);
    ASSERT_TRUE(r.value.is_string()) << r.line;
    // Only the prefix is compared, since the rest is a detail of the failure that the test does
    // not fix.
    EXPECT_EQ(r.value.as_string()->rfind("presets.io_failed: ", 0), 0u) << r.line;
    // Listing takes an unusable data folder as "no presets", although saving reports it as an
    // error.
    EXPECT_EQ(home.invoke("list_album_presets", "").line, R"({"ok":[]})");
}

TEST(AlbumPresetsCommands, ABadFileListsAsEmptyAndStaysUntilTheNextSave) {
    const InvokeHome home;
    fs::create_directories(home.data_dir());
    const fs::path file = home.data_dir() / "album-presets.json";
    // The three bad files lack the version, are not JSON, and hold one good preset beside an
    // incomplete one. In the last case the good preset is not listed either: a file is taken whole
    // or not at all.
    for (const std::string& bad :
         {std::string("{\"presets\":[]}"), std::string("{not json"),
          std::string("{\"version\":1,\"presets\":[" + preset_json(1) + ",{\"id\":\"x\"}]}")}) {
        std::ofstream(file, std::ios::binary) << bad;
        EXPECT_EQ(home.invoke("list_album_presets", "").line, R"({"ok":[]})") << bad;
        // Listing must not repair or remove the bad file, so its content can still be looked at by
        // hand.
        EXPECT_EQ(read_text(file), bad);
    }
}

}  // namespace
}  // namespace folio_harbor::album_commands_test
