// The culling delivery store: clients' replies stored part by part, exports moved to the
// open shoot, a shoot's picks, and a shoot's selections forgotten with its record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/selection_replies.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::selection_replies_test {
namespace {

namespace fs = std::filesystem;
namespace dp = storage::delivery_packages;
namespace sr = storage::selection_replies;
using sr::ReplyOutcome;
using sr::ReplyPart;

// Items are numbered from 1 in the order of the names, so {"IMG_4", "IMG_5"} gives items 1 and 2.
// Every package made here has the package_id "set"; the code, the shoot key and the kind are what
// tell them apart.
dp::DeliveryPackage selection(std::string code, std::string key, std::vector<std::string> names,
                              std::string kind = "selection") {
    dp::DeliveryPackage p;
    p.code = std::move(code);
    p.kind = std::move(kind);
    p.package_id = "set";
    p.shoot_key = std::move(key);
    p.created_at_iso = "2026-01-01T00:00:00Z";
    for (std::size_t i = 0; i < names.size(); ++i)
        p.items.push_back({static_cast<std::int64_t>(i + 1), names[i], {}, {}});
    return p;
}

// Each test starts with two selections of one shoot, AAAAAA with IMG_1 to IMG_3 and BBBBBB with
// IMG_4 and IMG_5, joined by section rows that both name set-1. The album CCCCCC belongs to no
// shoot and is there to be refused or left alone. Tests rely on these exact codes and names.
class SelectionStore : public ::testing::Test {
protected:
    SelectionStore() : connection_(*sr::open_store_connection(scratch_ / "delivery.sqlite")) {
        EXPECT_TRUE(dp::insert_delivery_package(connection_, selection("AAAAAA", key_, {"IMG_1", "IMG_2", "IMG_3"})));
        EXPECT_TRUE(dp::insert_delivery_package(connection_, selection("BBBBBB", key_, {"IMG_4", "IMG_5"})));
        // The set id of these rows is what the picks report as setId, and the two rows let one
        // code lead to the other when a set is adopted.
        EXPECT_TRUE(sr::insert_section(connection_, {"AAAAAA", "set-1", 1, 2, 1, 3, 5}));
        EXPECT_TRUE(sr::insert_section(connection_, {"BBBBBB", "set-1", 2, 2, 4, 5, 5}));
        dp::DeliveryPackage album = selection("CCCCCC", "", {"s1"}, "album");
        // The helper always fills in a key, here an empty one. The reset makes it absent, so the
        // album has no shoot at all.
        album.shoot_key.reset();
        EXPECT_TRUE(dp::insert_delivery_package(connection_, album));
    }
    // Success words and error messages come back as the same kind of string, so a refusal is
    // compared just like an outcome. The time `at` comes back as sentAt in the picks.
    std::string store(std::string_view code, std::uint32_t parts, std::vector<ReplyPart> received,
                      std::int64_t at = 1) {
        auto outcome = sr::store_reply(connection_, code, parts, received, at);
        return outcome ? std::string(sr::to_word(*outcome)) : outcome.error().message();
    }
    std::string picks(std::string_view key) {
        auto result = sr::shoot_picks(connection_, key);
        return result ? json::write_compact(*result) : result.error().message();
    }

    // The order of these members matters: connection_ opens a file inside scratch_, so the folder
    // must be constructed first. Destruction runs the other way, and the connection goes before
    // its folder.
    test_support::ScratchDir scratch_;
    std::string key_ = std::string(24, 'a');
    storage::Connection connection_;
};

TEST_F(SelectionStore, OutcomesFollowWhatChanged) {
    const ReplyPart one{1, {"IMG_1"}, std::nullopt};
    const ReplyPart two{2, {"IMG_2"}, std::string("Love these")};
    EXPECT_EQ(store("AAAAAA", 2, {one, two}), "new");
    // The content is what counts: a later time alone does not turn a repeated reply into a changed
    // one.
    EXPECT_EQ(store("AAAAAA", 2, {one, two}, 99), "same");
    // Only part 2 is sent again. Part 1 stays stored, which is why IMG_1 is still among the picks
    // at the end.
    EXPECT_EQ(store("AAAAAA", 2, {ReplyPart{2, {"IMG_2", "IMG_3"}, std::string("Love these")}}), "replaced");
    // One part of a three-part message, then the other two.
    EXPECT_EQ(store("BBBBBB", 3, {ReplyPart{1, {"IMG_4"}, {}}}), "new");
    // Parts 2 and 3 were not stored yet and part 1 is untouched, so this adds and replaces
    // nothing. A part with no names and no note is accepted.
    EXPECT_EQ(store("BBBBBB", 3, {ReplyPart{2, {"IMG_5"}, {}}, ReplyPart{3, {}, {}}}), "added");
    // A shorter message whose parts are unchanged still drops the part it no longer has.
    EXPECT_EQ(store("BBBBBB", 2, {ReplyPart{1, {"IMG_4"}, {}}, ReplyPart{2, {"IMG_5"}, {}}}), "replaced");

    const std::string prefix = "invalid project database: selection reply ";
    // In turn: a message of no parts, one of 100 parts, a call that brings no part, and part 3 of
    // a two-part message. All four give the same error.
    for (const auto& [parts, received] : std::vector<std::pair<std::uint32_t, std::vector<ReplyPart>>>{
             {0, {one}}, {100, {one}}, {2, {}}, {2, {ReplyPart{3, {}, {}}}}})
        EXPECT_EQ(store("AAAAAA", parts, received), prefix + "AAAAAA: part out of range");
    EXPECT_EQ(store("ZZZZZZ", 1, {one}), prefix + "ZZZZZZ: unknown code");
    EXPECT_EQ(store("CCCCCC", 1, {one}), prefix + "CCCCCC: not a selection");
    // Too many names refuses the whole call, the parts before it included.
    EXPECT_EQ(
        store("AAAAAA", 2, {ReplyPart{1, {"IMG_3"}, {}}, ReplyPart{2, std::vector<std::string>(5001, "IMG_1"), {}}}),
        prefix + "AAAAAA: too many names");
    // IMG_1 shows that the refused call stored nothing: its part 1 held only IMG_3 and would have
    // replaced IMG_1. Picks of both selections come in one list, and only a part with a note adds
    // to the notes.
    EXPECT_EQ(
        picks(key_),
        R"({"picks":[{"name":"IMG_1","sentAt":1,"setId":"set-1"},{"name":"IMG_2","sentAt":1,"setId":"set-1"},)"
        R"({"name":"IMG_3","sentAt":1,"setId":"set-1"},{"name":"IMG_4","sentAt":1,"setId":"set-1"},)"
        R"({"name":"IMG_5","sentAt":1,"setId":"set-1"}],"notes":[{"code":"AAAAAA","note":"Love these","sentAt":1}]})");
}

TEST_F(SelectionStore, OnlyKnownShortNamesAreKeptOnceAndPicksDeduplicatePerSet) {
    // Of five names two are kept: ghost is not in the package, the second IMG_2 is a repeat, and
    // the last but one has 256 characters. Dropped names do not fail the reply, and the picks keep
    // the client's order, IMG_2 before IMG_1.
    EXPECT_EQ(store("AAAAAA", 1, {ReplyPart{1, {"IMG_2", "ghost", "IMG_2", std::string(256, 'x'), "IMG_1"}, {}}}, 5),
              "new");
    EXPECT_EQ(picks(key_), R"({"picks":[{"name":"IMG_2","sentAt":5,"setId":"set-1"},)"
                           R"({"name":"IMG_1","sentAt":5,"setId":"set-1"}],"notes":[]})");
    // A shoot without selections answers with empty lists, not with an error.
    EXPECT_EQ(picks(std::string(24, 'b')), R"({"picks":[],"notes":[]})");
    // A damaged names list still gives its note.
    ASSERT_TRUE(connection_.execute_batch(
        "UPDATE selection_replies SET names_json = 'oops', note = 'kept' WHERE code = 'AAAAAA'"));
    EXPECT_EQ(picks(key_), R"({"picks":[],"notes":[{"code":"AAAAAA","note":"kept","sentAt":5}]})");
}

TEST_F(SelectionStore, AdoptionMovesTheWholeSetAndForgettingRemovesEveryRow) {
    const std::string other(24, 'c');
    // Naming either code of the set is enough: BBBBBB is given, and AAAAAA moves with it.
    auto moved = sr::adopt_selection_set(connection_, "BBBBBB", other);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (std::vector<std::string>{"AAAAAA", "BBBBBB"}));
    // An album and an unknown code move nothing, and both count as success with an empty list.
    EXPECT_TRUE(sr::adopt_selection_set(connection_, "CCCCCC", other)->empty());
    EXPECT_TRUE(sr::adopt_selection_set(connection_, "ZZZZZZ", other)->empty());
    // Stored after the move, so that the shoot about to be forgotten has a reply row as well as
    // packages and sections.
    EXPECT_EQ(store("AAAAAA", 1, {ReplyPart{1, {"IMG_1"}, {}}}), "new");
    ASSERT_TRUE(sr::forget_shoot(connection_, other));
    // The star unwraps the lookup's result; what must be empty is the package inside it. A lookup
    // that finds nothing is still a success.
    EXPECT_FALSE(*dp::find_delivery_package(connection_, "AAAAAA"));
    EXPECT_FALSE(*sr::find_section(connection_, "BBBBBB"));
    EXPECT_EQ(picks(other), R"({"picks":[],"notes":[]})");
    EXPECT_TRUE(*dp::find_delivery_package(connection_, "CCCCCC"));
}

// Through corvane-invoke: a reply to a selection of the open shoot, its picks, and the
// shoot's record deleted with its selections.
TEST(SelectionReplyCommands, StoreListAndForgetWithTheShoot) {
    const test_support::InvokeHome home;
    const fs::path shoot = home.root() / "shoot";
    fs::create_directories(shoot);
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
        image_io::fixtures::write_jpeg(shoot / name, image_io::fixtures::split(64, 48, {1, 2, 3}, {4, 5, 6}));
    const fs::path file = home.root() / "script.txt";
    // Each call is one process that runs the whole script, so its lines share an open session
    // while two calls do not. Replies are returned one per line, in script order.
    const auto run = [&](const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the script is
        // completely written before the process reads it.
        std::ofstream(file) << text;
        const auto result = home.run({"--script", file.string()});
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    const std::string open = "cull_open_folder {\"folder\":\"" + shoot.string() + "\"}\n";
    const auto opened = run(open);
    ASSERT_EQ(opened.size(), 1u);
    const auto parsed = json::parse(opened[0]);
    const std::string key = *parsed->as_object()->find("ok")->as_object()->find("key")->as_string();
    const fs::path culling = home.data_dir() / "culling";
    {
        // The inner block ends the connection before the next process opens the same store.
        auto connection = sr::open_store_connection(culling / "delivery.sqlite");
        ASSERT_TRUE(connection);
        ASSERT_TRUE(dp::insert_delivery_package(*connection, selection("7K3FQ2", key, {"IMG_1", "IMG_2"})));
        // This selection carries another shoot's key: it must be refused while this shoot is open
        // and must survive its deletion.
        ASSERT_TRUE(dp::insert_delivery_package(*connection, selection("8K3FQ2", std::string(24, 'd'), {"IMG_1"})));
    }
    // The code is in lower case with spaces around it, yet it has to find 7K3FQ2.
    const std::string reply =
        R"({"request":{"code":" 7k3fq2 ","parts":1,"received":[{"part":1,"names":["IMG_2"],"note":"Yes"}]}})";
    const auto lines =
        run("cull_store_selection_reply " + reply + "\n" + open + "cull_store_selection_reply " + reply +
            "\ncull_store_selection_reply " + reply +
            "\ncull_store_selection_reply {\"request\":{\"code\":\"8K3FQ2\",\"parts\":1,\"received\":[]}}"
            "\ncull_store_selection_reply {\"request\":{\"code\":\"7K3FO2\",\"parts\":1,\"received\":[]}}"
            "\ncull_selection_package {\"code\":\"7K3FQ2\"}\ncull_offline_picks {\"key\":\"" +
            key + "\"}\ncull_offline_picks {\"key\":\"" + key.substr(1) +
            "\"}\ncull_close\ncull_delete_record {\"key\":\"" + key + "\"}\ncull_offline_picks {\"key\":\"" + key +
            "\"}\n");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], R"({"err":"selection.no_session: no culling session is open"})");
    EXPECT_EQ(lines[2], R"({"ok":"new"})");
    EXPECT_EQ(lines[3], R"({"ok":"same"})");
    // This request has no parts, which the store would refuse as out of range; the answer shows
    // that the shoot is compared first.
    EXPECT_EQ(lines[4], R"({"err":"selection.other_shoot: the reply belongs to another shoot"})");
    EXPECT_EQ(lines[5], R"({"err":"selection.bad_request: not a reply code"})");
    EXPECT_NE(lines[6].find(R"("section":null,"sameShoot":true,"folderName":"shoot","namesMatch":false})"),
              std::string::npos)
        << lines[6];
    // The time comes from the running process, so the comparison stops before its value.
    EXPECT_NE(lines[7].find(R"({"ok":{"picks":[{"name":"IMG_2","sentAt":)"), std::string::npos) << lines[7];
    // The key lacks its first character. It matches no shoot and gives empty lists.
    EXPECT_EQ(lines[8], R"({"ok":{"picks":[],"notes":[]}})");
    EXPECT_EQ(lines[10], R"({"ok":null})");
    EXPECT_EQ(lines[11], R"({"ok":{"picks":[],"notes":[]}})");
    // The store is this user's alone.
    EXPECT_EQ(fs::status(culling / "delivery.sqlite").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A fresh connection looks at what the process left behind: only the selection of the deleted
    // shoot is gone.
    auto connection = sr::open_store_connection(culling / "delivery.sqlite");
    EXPECT_FALSE(*dp::find_delivery_package(*connection, "7K3FQ2"));
    EXPECT_TRUE(*dp::find_delivery_package(*connection, "8K3FQ2"));
}

}  // namespace
}  // namespace folio_harbor::selection_replies_test
