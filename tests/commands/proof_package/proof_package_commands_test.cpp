// The proof package commands through the real dispatcher (corvane-invoke): a package written
// with and without a saved project, its reply label and register entry, the size estimate,
// the reply files read back, the fingerprints and the refusals before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <sys/stat.h>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/data_photos.hpp"
#include "support/invoke.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::proof_package_commands_test {
namespace {

namespace fs = std::filesystem;
using test_support::InvokeHome;

// Each test sets its own number of spreads and states whether the album has a cover. Zero spreads
// is allowed here, and the refusal test uses it to provoke the empty-album error.
domain::album::Album album_of(std::size_t spreads, bool cover) {
    return test_support::framed_album({.spreads = spreads, .frame_step_mm = 5, .cover = cover});
}

// The photo is written to disk because the asset row in `args` names it by path with the same 60 ×
// 40 size. The folder `out` starts empty, so a test can count its entries or check that a refused
// export left nothing there.
struct Fixture {
    InvokeHome home;
    fs::path photo;
    Fixture() {
        photo = test_support::write_data_photo(home, "p1.png", 60, 40);
        home.scratch().folder("out");
    }
    // `options` and `project` go into the JSON as they are, so `project` must be the bare word
    // null or a string that already carries its quotes. `path` gets its quotes here but no
    // escaping, so it must not contain a quote or a backslash.
    std::string args(const domain::album::Album& album, const std::string& path, const std::string& options,
                     const std::string& project = "null") const {
        return fmt::format(R"({{"album":{},"path":"{}","options":{},"progress":"__CHANNEL__:3","projectPath":{},)"
                           R"("assets":[["p1","{}",60,40]]}})",
                           domain::album::write_album_compact(album), path, options, project, photo.string());
    }
};

// Binary mode keeps every byte, so the length can be compared with the size the command reports. A
// file that can't be opened reads as an empty string, and the comparisons that follow then fail.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExportProofPackage, WritesThePageUnregisteredWithoutASavedProject) {
    const Fixture f;
    const std::string out = f.home.scratch().path("out/proof.html");
    // A null project and a path where no project file exists have to end the same way: the page is
    // written and `registered` is false. Both rounds write to the same `out`, so the second also
    // replaces the page of the first.
    for (const std::string project :
         {std::string("null"), fmt::format("\"{}\"", f.home.scratch().path("none.albumproj"))}) {
        const auto r =
            f.home.invoke("export_proof_package", f.args(album_of(3, true), out, R"({"longEdgePx":800})", project));
        ASSERT_TRUE(r.ok) << r.out << r.err;
        const json::Value& v = r.value;
        EXPECT_EQ(*v.find("path")->as_string(), out);
        // The album has three spreads and a cover, and the cover is not counted here.
        EXPECT_EQ(*v.find("spreadCount")->as_u64(), 3U);
        EXPECT_EQ(*v.find("registered")->as_bool(), false);
        EXPECT_EQ(*v.find("watermarked")->as_bool(), false);
        const std::string html = read_all(out);
        EXPECT_EQ(*v.find("bytes")->as_u64(), html.size());
        const std::string label = std::string(*v.find("replyLabel")->as_string());
        // Three characters of prefix and a code of six. The registration test below cuts the
        // prefix off with `substr(3)` to look the code up.
        EXPECT_EQ(label.size(), 9U);
        EXPECT_NE(html.find("\"label\":\"" + label + "\""), std::string::npos);
        EXPECT_NE(html.find("<img id=\"pg-3\""), std::string::npos);
        // The progress messages came before the reply.
        EXPECT_NE(r.out.find("\"stage\":\"encoded\""), std::string::npos);
        // A file meant to be handed on: 0666 less the umask, like other deliverables.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // umask() gives the current mask only in exchange for a new one, so the two calls above
        // read it and put it straight back. With a mask of 022 the mode expected below is 0666 &
        // ~022 = 0644.
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
    // No temporary file is left beside the package.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.home.scratch().path("out"))) ++entries;
    // One entry after two exports to the same path: the second replaced the first page, and
    // neither left anything else behind.
    EXPECT_EQ(entries, 1U);
}

// A title of 440 characters: the reply file the page saves ("<fileStem>.albumproof") still
// fits one folder entry.
TEST(ExportProofPackage, ALongTitleGivesAReplyFileNameThatFits) {
    const Fixture f;
    const std::string out = f.home.scratch().path("out/long.html");
    std::string title;
    // The phrase is 20 characters long with its trailing space, so 22 rounds make the 440.
    for (int i = 0; i < 22; ++i) title += "Hochzeit Anna & Ben ";
    const auto r = f.home.invoke("export_proof_package",
                                 f.args(album_of(1, false), out, fmt::format(R"({{"title":"{}"}})", title)));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::string html = read_all(out);
    const std::size_t at = html.find("\"fileStem\":\"");
    ASSERT_NE(at, std::string::npos);
    // 12 is the length of the searched text `"fileStem":"`, so `from` is the first character of
    // the value. The value then runs up to the next quote.
    const std::size_t from = at + 12;
    const std::string stem = html.substr(from, html.find('"', from) - from);
    // 255 bytes is the longest entry name on common Linux file systems. The suffix takes 11 of
    // them, which leaves 244 for the stem. Asking for exactly 255 also catches a cut that is
    // shorter than it needs to be.
    EXPECT_EQ(stem.size() + std::string_view(".albumproof").size(), 255U) << stem;
    EXPECT_TRUE(stem.starts_with("hochzeit-anna-ben-hochzeit")) << stem;
    // A cut by length can fall right behind a word, so a hyphen at the end has to be ruled out
    // separately. If the slug simply repeats its 18 characters "hochzeit-anna-ben-", 244 is 13
    // rounds (234) plus "hochzeit-a".
    EXPECT_NE(stem.back(), '-');
}

TEST(ExportProofPackage, RegistersInTheSavedProjectUnderAFreeCode) {
    const Fixture f;
    const std::string project = f.home.scratch().path("Book.albumproj");
    // Opening a path that does not exist yet creates the project database. The result is a
    // temporary that goes away with this statement, so this process holds no storage object while
    // the tool registers its package.
    ASSERT_TRUE(storage::SqliteStorage::open(project).has_value());
    const std::string out = f.home.scratch().path("out/proof.html");
    const auto r = f.home.invoke("export_proof_package",
                                 f.args(album_of(2, false), out, R"({"longEdgePx":800})", "\"" + project + "\""));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    EXPECT_EQ(*r.value.find("registered")->as_bool(), true);
    // The register is searched by the bare code, without the three characters that stand before it
    // in the label.
    const std::string code = std::string(*r.value.find("replyLabel")->as_string()).substr(3);
    auto database = storage::SqliteStorage::open(project);
    auto found = database->with_connection(
        [&](storage::Connection& c) { return storage::delivery_packages::find_delivery_package(c, code); });
    // Two layers have to be checked in this order: the outer value says that the query ran, the
    // inner one that a package with this code exists. The lines below dereference both.
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->kind, "album");
    // One item for each of the two spreads; this album has no cover.
    EXPECT_EQ((*found)->items.size(), 2U);
    // A project file that is no database refuses registration, and no file is written.
    const std::string broken = f.home.scratch().file("Broken.albumproj", "not a database");
    // A path of its own, because `out` already holds the page from the successful export and could
    // not show whether the refused one wrote anything.
    const std::string other = f.home.scratch().path("out/other.html");
    const auto refused = f.home.invoke(
        "export_proof_package", f.args(album_of(2, false), other, R"({"longEdgePx":800})", "\"" + broken + "\""));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(fs::exists(other));
}

TEST(ExportProofPackage, RefusalsBeforeAnythingIsWritten) {
    const Fixture f;
    const std::string out = f.home.scratch().path("out/proof.html");
    // Each case pairs the arguments with the start of the expected error. Where the text stops
    // after the error code, the rest of the message is left open, so rewording it does not break
    // the test.
    const std::vector<std::pair<std::string, std::string>> cases{
        {f.args(album_of(2, false), f.home.scratch().path("out/proof.txt"), "{}"), "path_not_allowed: "},
        {f.args(album_of(2, false), out, R"({"quality":95})"),
         "invalid_proof_options: invalid proof package option: quality 95 (allowed 50..=90)"},
        {f.args(album_of(2, false), out, R"({"studioLogoPath":"/etc/passwd"})"), "path_not_allowed: "},
        {f.args(album_of(0, false), out, "{}"), "invalid_scope: invalid export scope: the album has no spreads"},
        {f.args(album_of(2, false), out, R"({"locale":3})"),
         "invalid args `options` for command `export_proof_package`"},
    };
    for (const auto& [args, start] : cases) {
        const auto r = f.home.invoke("export_proof_package", args);
        ASSERT_FALSE(r.ok) << args;
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check: it gives 0 on a match and npos otherwise.
        EXPECT_EQ(r.error_text().rfind(start, 0), 0U) << r.error_text();
    }
    // The four cases that name `out` share it, so one check after the loop is enough for them.
    EXPECT_FALSE(fs::exists(out));
}

TEST(EstimateProofPackage, AnswersBothFormatsNearTheWrittenSize) {
    const Fixture f;
    const auto album = album_of(10, true);
    // The estimate and the export get the same options and the same album; otherwise the two sizes
    // could not be compared.
    const std::string options = R"({"longEdgePx":800,"imageFormat":"jpeg"})";
    const auto estimate =
        f.home.invoke("estimate_proof_package",
                      fmt::format(R"({{"album":{},"options":{},"projectPath":null,"assets":[["p1","{}",60,40]]}})",
                                  domain::album::write_album_compact(album), options, f.photo.string()));
    ASSERT_TRUE(estimate.ok) << estimate.out << estimate.err;
    const auto jpeg = *estimate.value.find("jpegBytes")->as_u64();
    // The options name jpeg, yet the reply has to carry a WebP figure as well. Only the JPEG
    // figure is measured against a real file below.
    EXPECT_GT(*estimate.value.find("webpBytes")->as_u64(), 0U);
    const std::string out = f.home.scratch().path("out/proof.html");
    const auto written = f.home.invoke("export_proof_package", f.args(album, out, options));
    ASSERT_TRUE(written.ok) << written.err;
    const double bytes = static_cast<double>(*written.value.find("bytes")->as_u64());
    // The estimate may be off by a tenth of the written size either way: for a page of 1,000,000
    // bytes, anything from 900,000 to 1,100,000 passes.
    EXPECT_NEAR(static_cast<double>(jpeg), bytes, bytes * 0.1);
}

TEST(ReadProofFile, ReplyFilesAndTheirRefusals) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    // Both `file` and `fifo` return the path of what they made, so each check below can create its
    // input and read it in one expression.
    auto read = [&](const std::string& path) {
        return home.invoke("read_proof_file", fmt::format(R"({{"path":"{}"}})", path));
    };
    // With the .albumproof ending the text is handed back without being parsed, so even content
    // that is not JSON succeeds. The .json ending is stricter, as the cases below show.
    EXPECT_EQ(*read(dir.file("a.albumproof", "not json at all")).value.as_string(), "not json at all");
    // The spaces around the object are deliberate: the reply must be the file's own text, not JSON
    // that was parsed and written again. The upper-case ending on the next line shows that the
    // extension is matched without regard to case.
    const std::string reply = R"( {"format":"folioharbor.proof","version":1} )";
    EXPECT_EQ(*read(dir.file("b.JSON", reply)).value.as_string(), reply);
    // A format name with one letter too many, a format that is not a string, an array at the top
    // level and an object that breaks off. All four give the same answer, so a JSON syntax error
    // is not reported as such.
    for (const char* text : {R"({"format":"folioharbor.proofs"})", R"({"format":1})", "[1]", "{"}) {
        EXPECT_EQ(read(dir.file("c.json", text)).error_text(),
                  "proof_not_a_reply: this JSON file is not a client reply");
    }
    // 5,242,880 is 5 × 1024 × 1024. The limit is inclusive: a file of exactly that size is read,
    // and one byte more is refused.
    EXPECT_TRUE(read(dir.file("exact.albumproof", std::string(5242880, 'x'))).ok);
    EXPECT_EQ(read(dir.file("big.albumproof", std::string(5242881, 'x'))).error_text(),
              "proof_too_large: a client reply is never this big");
    // A lone 0xE9 at the end is not valid UTF-8, so this text could not be returned as a JSON
    // string.
    EXPECT_EQ(read(dir.file("bad.albumproof", "caf\xe9")).error_text().rfind("proof_read_failed: ", 0), 0U);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The command has to answer with an error instead of waiting, or the test would hang.
    EXPECT_EQ(read(dir.fifo("pipe.albumproof")).error_text().rfind("proof_read_failed: ", 0), 0U);
    EXPECT_EQ(read(dir.file("d.txt", "x")).error_text().rfind("path_not_allowed: ", 0), 0U);
}

TEST(DeliveryFingerprints, OneKeyPerSpreadAndTheCover) {
    const InvokeHome home;
    const auto r = home.invoke("delivery_fingerprints",
                               fmt::format(R"({{"album":{}}})", domain::album::write_album_compact(album_of(2, true))));
    ASSERT_TRUE(r.ok) << r.err;
    std::vector<std::string> keys;
    // The members are collected in the order the reply lists them, so the comparison after the
    // loop fixes the order as well as the names: the cover first, then the spreads counted from
    // zero.
    for (const auto& m : *r.value.as_object()) {
        keys.push_back(m.key);
        EXPECT_EQ(m.value.as_string()->size(), 32U);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"cover", "s0", "s1"}));
    // An album whose id is a number fails while the arguments are parsed, so the error names the
    // arguments and not the album.
    EXPECT_EQ(home.invoke("delivery_fingerprints", R"({"album":{"id":3}})").error_text().rfind("invalid args", 0), 0U);
}

TEST(ShareProofPackage, ChecksTheFileThenAnswersFalse) {
    const InvokeHome home;
    const std::string page = home.scratch().file("p.html", "<html></html>");
    // `line` is the raw reply. The command succeeds and its value is false, which is different
    // from a refusal: `ok` is the reply's key here, not its verdict.
    EXPECT_EQ(home.invoke("share_proof_package", fmt::format(R"({{"path":"{}","anchor":[10,20,30,40]}})", page)).line,
              R"({"ok":false})");
    // The anchor needs four numbers. Three are refused even though the page exists.
    EXPECT_FALSE(home.invoke("share_proof_package", fmt::format(R"({{"path":"{}","anchor":[1,2,3]}})", page)).ok);
    // A null anchor is accepted, since the error is about the missing file and not about the
    // arguments.
    EXPECT_EQ(home.invoke("share_proof_package",
                          fmt::format(R"({{"path":"{}","anchor":null}})", home.scratch().path("gone.html")))
                  .error_text(),
              "proof_share_failed: the package file does not exist");
}

}  // namespace
}  // namespace folio_harbor::proof_package_commands_test
