// The preflight and acknowledgment commands answered through the real dispatcher
// (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "domain/spread/element.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::preflight_commands_test {
namespace {

using test_support::InvokeHome;
namespace fs = std::filesystem;

// The default album with these elements on its first spread, as JSON text.
std::string album_with(const InvokeHome& home, const std::vector<domain::album::SpreadElement>& elements) {
    auto album = home.invoke("get_default_album", "").value;
    json::Array list;
    for (const auto& e : elements) list.push_back(json::to_value(e));
    // A reference into album, so that the change below ends up in the text returned at the end.
    auto& spreads = *album.as_object()->find("spreads")->as_array();
    // Replaces whatever the default spread held, so the expected issues depend only on the
    // elements passed in. An empty vector gives an empty list, not a missing key.
    spreads[0].as_object()->insert_or_assign("elements", json::Value(std::move(list)));
    return json::write_compact(album);
}

// A square frame of 50 mm, 20 mm from the left and top origin of the spread. An empty photo_id
// makes it a frame without a photo.
domain::album::ImageElement photo(std::string id, std::string photo_id) {
    domain::album::ImageElement e;
    e.id = std::move(id);
    e.photo_id = std::move(photo_id);
    e.x_mm = e.y_mm = 20;
    e.width_mm = e.height_mm = 50;
    return e;
}

// Joins the issue codes in reply order, each followed by a space, so one string comparison fixes
// the set, the order and the absence of further issues. The expected strings therefore end in a
// space.
std::string codes(const test_support::InvokeReply& r) {
    // A failed call returns its raw line, so the mismatch in the test output shows the error
    // itself.
    if (!r.ok) return r.line;
    std::string out;
    for (const auto& i : *r.value.as_object()->find("issues")->as_array())
        out += *i.as_object()->find("code")->as_string() + " ";
    return out;
}

// Runs one album under growing input: alone, with a lab profile and a selection, then with the
// selection alone. The two album issues stay first each time, and the lab's issues follow them.
TEST(RunPreflight, AlbumOnlyThenLabsAndFallbacks) {
    const InvokeHome home;
    // The first frame names no photo, which gives empty_frame. The second names photo-1, but no
    // assets are passed, which gives missing_file.
    const std::string album = album_with(home, {photo("empty", ""), photo("p", "photo-1")});
    const auto plain = home.invoke("run_preflight", R"({"album":)" + album + "}");
    ASSERT_TRUE(plain.ok) << plain.line;
    EXPECT_EQ(codes(plain), "preflight.empty_frame preflight.missing_file ");
    // Searched in the raw reply line, so it relies on compact output with no space after the
    // colon.
    EXPECT_NE(plain.line.find(R"("canExport":false)"), std::string::npos);

    // Has all its keys with the right types, so it gets past argument reading and fails only when
    // the catalog is looked up.
    const std::string missing_selection =
        R"({"catalogId":"nowhere","catalogVersion":1,"labId":"l","productId":"p","sizeId":"s","paperId":"x"})";
    // The cover and page size issues expected below depend on which profile stands at index 1, so
    // a change in the order of the built-in list can break this test.
    const std::string profile = json::write_compact(preflight::lab_profile::builtin_profiles()[1]);
    // A selection that does not resolve, with a profile: the profile's rules, no unresolved issue.
    const auto fallback = home.invoke("run_preflight", R"({"album":)" + album + R"(,"labProfile":)" + profile +
                                                           R"(,"labSelection":)" + missing_selection + "}");
    EXPECT_EQ(codes(fallback),
              "preflight.empty_frame preflight.missing_file preflight.cover_missing preflight.page_size_mismatch ");
    // Without the profile: no lab rules, and the unresolved selection last.
    const auto unresolved = home.invoke(
        "run_preflight", R"({"album":)" + album + R"(,"labProfile":null,"labSelection":)" + missing_selection + "}");
    EXPECT_EQ(codes(unresolved), "preflight.empty_frame preflight.missing_file preflight.lab_unresolved ");
    // The searched text stops at the opening quote of the reason. It fixes the code, the level and
    // the key order but leaves the wording free.
    EXPECT_NE(unresolved.line.find(R"({"code":"preflight.lab_unresolved","level":"warning","messageArgs":{"reason":")"),
              std::string::npos)
        << unresolved.line;
    // Malformed arguments are refused before the body runs.
    EXPECT_TRUE(home.invoke("run_preflight", "{}")
                    .error_text()
                    .starts_with("invalid args `album` for command `run_preflight`"));
}

// Each run has the same single photo and varies what is said about its file. The issue code then
// shows whether the asset list was used (permission_pending) or dropped (missing_file).
TEST(RunPreflight, RefusedPathsAreLeftOut) {
    const InvokeHome home;
    // The content is one letter, not an image: the pixel size comes from the asset entry below.
    const auto file = home.scratch().file("photos/one.jpg", "x");
    const std::string album = album_with(home, {photo("p", "photo-1")});
    // 4000 pixels over a 50 mm frame, or about 1.97 inches, are roughly 2032 pixels per inch, so
    // no resolution issue is to be expected beside the permission one.
    const std::string good = R"({"photoId":"photo-1","absolutePath":")" + file + R"(","widthPx":4000,"heightPx":4000})";
    // The photo's folder is not granted to an open project: known, but waiting for permission.
    EXPECT_EQ(codes(home.invoke("run_preflight", R"({"album":)" + album + R"(,"assets":[)" + good + "]}")),
              "preflight.permission_pending ");
    // One refused path drops the whole list: the photo is missing again.
    const std::string bad = R"({"photoId":"other","absolutePath":"relative/two.jpg"})";
    // The second path is relative, which is what gets it refused. The good entry goes with it,
    // though it was accepted alone just above.
    EXPECT_EQ(codes(home.invoke("run_preflight", R"({"album":)" + album + R"(,"assets":[)" + good + "," + bad + "]}")),
              "preflight.missing_file ");
    // A project path of another kind is ignored without an error.
    EXPECT_EQ(codes(home.invoke("run_preflight", R"({"album":)" + album + R"(,"projectPath":")" + file +
                                                     R"(","assets":[)" + good + "]}")),
              "preflight.permission_pending ");
}

// Stores acknowledgments in a saved project and reads them back. Refusals are tried first, so the
// list later holds only what the successful calls stored.
TEST(PreflightAcknowledgments, RecordUpsertListAndRefusals) {
    const InvokeHome home;
    const std::string project = home.scratch().folder("projects") + "/Book.albumproj";
    const std::string album = album_with(home, {});
    // The project must exist first: the end of this test shows that acknowledging in an absent
    // project is an error.
    ASSERT_TRUE(home.invoke("save_project", R"({"path":")" + project + R"(","album":)" + album + "}").ok);
    // The text in by is pasted after the issue code as raw JSON, so it must be empty or begin with
    // its own comma.
    const auto ack = [&](const std::string& spread, const std::string& element, const std::string& code,
                         const std::string& by) {
        return home.invoke("acknowledge_preflight_issue", R"({"projectPath":")" + project + R"(","spreadId":")" +
                                                              spread + R"(","elementId":")" + element +
                                                              R"(","issueCode":")" + code + "\"" + by + "}");
    };
    // Both ids are empty here too, yet the answer is about the code: whether a code can be
    // acknowledged is checked before the ids.
    EXPECT_EQ(ack("", "", "preflight.face_cut", "").error_text(),
              "preflight.acknowledgment_not_allowed: issue code preflight.face_cut cannot be acknowledged");
    // With a code that is allowed, one empty id is enough for a refusal.
    EXPECT_EQ(ack("s", "", "preflight.gutter_face", "").error_text(),
              "preflight.acknowledgment_invalid: spread and element ids are required");

    // A single space counts as a spread id and is kept as it is, whereas a blank acknowledgedBy is
    // treated as not given and becomes user.
    const auto first = ack(" ", "e1", "preflight.gutter_face", R"(,"acknowledgedBy":"   ")");
    ASSERT_TRUE(first.ok) << first.line;
    EXPECT_EQ(*first.value.as_object()->find("spreadId")->as_string(), " ");
    EXPECT_EQ(*first.value.as_object()->find("acknowledgedBy")->as_string(), "user");
    const std::string when = *first.value.as_object()->find("acknowledgedAtIso")->as_string();
    EXPECT_TRUE(when.ends_with("+00:00")) << when;
    ASSERT_TRUE(ack("s2", "e1", "preflight.gutter_face", "").ok);
    // The same spread, element and code as the call before, so it updates that entry and adds no
    // third one. The name is trimmed to Ann.
    const auto again = ack("s2", "e1", "preflight.gutter_face", R"(,"acknowledgedBy":" Ann ")");
    ASSERT_TRUE(again.ok);

    const auto listed = home.invoke("list_preflight_acknowledgments", R"({"projectPath":")" + project + "\"}");
    ASSERT_TRUE(listed.ok) << listed.line;
    const auto& rows = *listed.value.as_array();
    ASSERT_EQ(rows.size(), 2u);  // the second one replaced, oldest first
    EXPECT_EQ(*rows[0].as_object()->find("spreadId")->as_string(), " ");
    EXPECT_EQ(*rows[1].as_object()->find("acknowledgedBy")->as_string(), "Ann");
    // The stored row equals the reply in every field, the time included, so a caller can use the
    // reply without listing again.
    EXPECT_EQ(json::write_compact(rows[1]), json::write_compact(again.value));

    // The path guard first; a missing project is never made.
    const std::string other = home.scratch().path("projects/Book.json");
    // The extension is wrong, so the guard answers before any storage is opened.
    EXPECT_TRUE(home.invoke("list_preflight_acknowledgments", R"({"projectPath":")" + other + "\"}")
                    .error_text()
                    .starts_with("path_not_allowed: "));
    const std::string absent = home.scratch().path("projects/Absent.albumproj");
    // This path has the right extension and passes the guard. The failure comes from storage, and
    // the check below makes sure that opening it did not create a file.
    EXPECT_TRUE(home.invoke("acknowledge_preflight_issue",
                            R"({"projectPath":")" + absent +
                                R"(","spreadId":"s","elementId":"e","issueCode":"preflight.gutter_face"})")
                    .error_text()
                    .starts_with("preflight.acknowledgment_storage: "));
    EXPECT_FALSE(fs::exists(absent));
}

}  // namespace
}  // namespace folio_harbor::preflight_commands_test
