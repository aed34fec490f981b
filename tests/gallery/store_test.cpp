/*
 * Checks how gallery records live on disk and in the keychain. A record is written as one JSON
 * file named after its id, while its PIN goes to a keychain item named from the same id, so the
 * fixture holds both the folder and an in-memory keychain and the tests compare the two. Loading
 * joins the halves again, and closing a record wipes its private parts from both. The last tests
 * leave the store aside and check the rules for a record in memory.
 */
#include "gallery/store.hpp"

#include <sys/stat.h>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "platform/keychain/memory_keychain.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::gallery {
namespace {

using platform::keychain::MemoryKeychain;
const std::string kId = "abcdefghijklmnopqrstuvwxyz";
const std::string kId2 = "bbcdefghijklmnopqrstuvwxyz";

// The record is open and carries a PIN, a link and a pending upload with sig= in its address, so a
// test can see whether each of these is kept, moved or wiped.
GalleryRecord sample(const std::string& id = kId) {
    GalleryRecord r;
    r.id = id;
    r.server = "https://galleries.example.com";
    r.title = "Ada & Bo";
    r.url = "https://g.example.com/" + id;
    r.pin = "123456";
    r.created_at = 1000;
    r.expires_at = 2000;
    r.state = RecordState::open;
    r.items.push_back({"it1",
                       wire::ItemKind::photo,
                       "a.jpg",
                       "a",
                       std::nullopt,
                       {},
                       PendingUpload{"00000.webp", 10, "https://g.example.com/v1/upload/x?sig=s", 5}});
    return r;
}

std::string read_text(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as written, which the exact comparisons need; a file that cannot
    // be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct GalleryStoreTest : ::testing::Test {
    test_support::ScratchDir dir;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    // Members are built in order, so the folder and keychain exist before the store that takes
    // them. The keychain is shared, which lets a test read its items and make its calls fail.
    Store store{dir.path() / "galleries", keychain};
    std::filesystem::path file(const std::string& id = kId) { return dir.path() / "galleries" / (id + ".json"); }
};

TEST_F(GalleryStoreTest, TheFileFormIsPrettyInKeyOrderWithoutThePin) {
    GalleryRecord r = sample();
    // Dropping the pending upload leaves an item with only its four plain keys. Absent item and
    // skip values are left out of the file, while absent record values such as studio are written
    // as null.
    r.items[0].pending.reset();
    r.skipped.push_back({"b.jpg", SkipReason::smallPreview, 640});
    r.skipped.push_back({"c.jpg", SkipReason::unreadable, std::nullopt});
    ASSERT_TRUE(store.save(r).has_value());
    const std::string expected = R"({
  "id": "abcdefghijklmnopqrstuvwxyz",
  "server": "https://galleries.example.com",
  "title": "Ada & Bo",
  "studio": null,
  "contact": null,
  "url": "https://g.example.com/abcdefghijklmnopqrstuvwxyz",
  "pin": "",
  "createdAt": 1000,
  "expiresAt": 2000,
  "selection": null,
  "approval": false,
  "state": "open",
  "shoot": null,
  "shootKey": null,
  "unfinished": false,
  "applied": {
    "selection": null,
    "approval": null
  },
  "albumId": null,
  "items": [
    {
      "id": "it1",
      "kind": "photo",
      "name": "a.jpg",
      "stem": "a"
    }
  ],
  "skipped": [
    {
      "name": "b.jpg",
      "reason": "smallPreview",
      "longEdge": 640
    },
    {
      "name": "c.jpg",
      "reason": "unreadable"
    }
  ],
  "status": null,
  "results": []
})";
    EXPECT_EQ(read_text(file()), expected);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(keychain->items().at("gallery-pin-" + kId), "123456");
    // The interface form carries the PIN, in the same keys.
    EXPECT_NE(interface_form(store.load(kId).value()).find(R"("pin":"123456")"), std::string::npos);
}

TEST_F(GalleryStoreTest, SaveBodyLeavesTheKeychainAndAClosedStateClearsPinLinkAndPending) {
    ASSERT_TRUE(store.save(sample()).has_value());
    GalleryRecord changed = sample();
    changed.pin = "999999";
    // The body is written but the new PIN is not passed on, so the keychain keeps 123456.
    ASSERT_TRUE(store.save_body(changed).has_value());
    EXPECT_EQ(keychain->items().at("gallery-pin-" + kId), "123456");

    GalleryRecord closed = sample();
    // In a closed state a full save removes the keychain item and blanks the PIN, link and pending
    // uploads in the file, so no signed address stays behind.
    closed.state = RecordState::deleted;
    ASSERT_TRUE(store.save(closed).has_value());
    EXPECT_FALSE(keychain->items().contains("gallery-pin-" + kId));
    auto loaded = store.load(kId).value();
    EXPECT_EQ(loaded.pin, "");
    EXPECT_EQ(loaded.url, "");
    EXPECT_FALSE(loaded.items[0].pending.has_value());
    EXPECT_EQ(read_text(file()).find("sig="), std::string::npos);
    const int removes = keychain->counts().removes;
    ASSERT_TRUE(store.save(loaded).has_value());
    EXPECT_EQ(keychain->counts().removes, removes);  // already blank: the keychain is left alone
}

TEST_F(GalleryStoreTest, AKeychainFailureLeavesTheFileAsItWas) {
    ASSERT_TRUE(store.save(sample()).has_value());
    const std::string before = read_text(file());
    // A save that cannot store the PIN must change nothing on disk, or the file would carry the
    // new title although the save reported failure.
    keychain->fail_sets("locked (1)");
    GalleryRecord changed = sample();
    changed.title = "Other";
    EXPECT_EQ(reply_text(store.save(changed).error()), "gallery.keychain: keychain error: locked (1)");
    EXPECT_EQ(read_text(file()), before);
}

TEST_F(GalleryStoreTest, AnOlderFileWithThePinMovesItToTheKeychainOnFirstRead) {
    std::filesystem::create_directories(file().parent_path());
    std::string old = file_form(sample());
    // file_form leaves the PIN blank, so the old form is made by swapping the nine characters of
    // "pin": "" for a filled value.
    old.replace(old.find(R"("pin": "")"), 9, R"("pin": "654321")");
    std::ofstream(file(), std::ios::binary) << old;
    EXPECT_EQ(store.load(kId).value().pin, "654321");
    EXPECT_EQ(keychain->items().at("gallery-pin-" + kId), "654321");
    // The load also rewrites the file, so the PIN no longer stands there in plain text.
    EXPECT_NE(read_text(file()).find(R"("pin": "")"), std::string::npos);
}

TEST_F(GalleryStoreTest, ListKeepsSoundRecordsNewestFirstAndIgnoresOtherFiles) {
    GalleryRecord older = sample(kId);
    GalleryRecord newer = sample(kId2);
    newer.created_at = 5000;
    ASSERT_TRUE(store.save(older).has_value());
    ASSERT_TRUE(store.save(newer).has_value());
    const auto folder = file().parent_path();
    // The first file has a sound name but broken content. The next four hold a sound record under
    // a name of the wrong form, so a name accepted by mistake could make the list longer than two.
    std::ofstream(folder / ("cbcdefghijklmnopqrstuvwxyz.json")) << "{ not json";
    std::ofstream(folder / (kId + ".json.tmp")) << file_form(older);
    std::ofstream(folder / ("DBCDEFGHIJKLMNOPQRSTUVWXYZ.json")) << file_form(older);
    std::ofstream(folder / ("0bcdefghijklmnopqrstuvwxyz.json")) << file_form(older);
    std::ofstream(folder / ("ebcdefghijklmnopqrstuvwxyz.JSON")) << file_form(older);
    std::ofstream(folder / "notes.txt") << "x";

    auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    // Order follows created_at, 5000 before 1000, and not the ids, which would sort the other way.
    EXPECT_EQ(listed[0].id, kId2);
    EXPECT_EQ(listed[1].id, kId);
    EXPECT_EQ(listed[1].pin, "123456");
    EXPECT_EQ(read_text(folder / "cbcdefghijklmnopqrstuvwxyz.json"), "{ not json");  // never overwritten

    // A keychain that cannot be read costs a record its PIN but not its place in the list.
    keychain->fail_gets("locked (1)");
    listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].pin, "");
    EXPECT_TRUE(Store(dir.path() / "missing", keychain).list().empty());
}

TEST_F(GalleryStoreTest, IdsOfTheWrongFormReachNoFileAndNoKeychainItem) {
    // One letter short, one too many, a capital, a path and a digit 1. The path is 26 characters
    // long, so a check of length alone would let it out of the folder.
    const std::string bad_ids[] = {kId.substr(1), kId + "a", "Abcdefghijklmnopqrstuvwxyz", "../cdefghijklmnopqrstuvwxy",
                                   "1bcdefghijklmnopqrstuvwxyz"};
    for (const auto& id : bad_ids) {
        EXPECT_EQ(reply_text(store.load(id).error()), "gallery.bad_id: not a gallery id") << id;
        EXPECT_EQ(reply_text(store.remove(id).error()), "gallery.bad_id: not a gallery id") << id;
        GalleryRecord r = sample();
        r.id = id;
        EXPECT_EQ(reply_text(store.save(r).error()), "gallery.bad_id: not a gallery id") << id;
    }
    const auto counts = keychain->counts();
    // The id is checked before the keychain or the disk is touched; even the refused save creates
    // no folder.
    EXPECT_EQ(counts.gets + counts.sets + counts.removes, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "galleries"));
    EXPECT_EQ(reply_text(store.load(kId).error()), "gallery.not_found: no such gallery here");
    EXPECT_TRUE(store.remove(kId).has_value());
}

TEST_F(GalleryStoreTest, ReadingIsStrict) {
    std::filesystem::create_directories(file().parent_path());
    const std::string good = file_form(sample());
    struct Case {
        std::string name;
        std::string text;
        std::string mentions;
    };
    std::string no_approval = good;
    // The 21 characters are two spaces, the 18 of the key and value with its comma, and the line
    // break, so the text stays sound JSON with one key less.
    no_approval.erase(no_approval.find(R"(  "approval": false,)"), 21);
    std::string twice = good;
    twice.insert(2, R"("title": "x", )");
    std::string capital = good;
    capital.replace(capital.find(R"("open")"), 6, R"("Open")");
    const Case cases[] = {
        {"missing approval", no_approval, "approval"},
        {"repeated key", twice, "title"},
        {"state case", capital, "Open"},
        {"trailing text", good + " x", ""},
    };
    for (const auto& c : cases) {
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.text;
        auto read = store.load(kId);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(reply_text(read.error()).rfind("gallery.store: ", 0), 0u) << reply_text(read.error());
        EXPECT_NE(reply_text(read.error()).find(c.mentions), std::string::npos) << reply_text(read.error());
        EXPECT_NE(reply_text(read.error()).find("line"), std::string::npos) << reply_text(read.error());
    }
    // Missing lists and flags take their defaults; an unknown key is dropped on the next write.
    const std::string minimal =
        R"({"id":"abcdefghijklmnopqrstuvwxyz","server":"s","title":"t","url":"u","pin":"","createdAt":1,)"
        R"("expiresAt":2,"approval":true,"state":"incomplete","later":{"x":[1]}})";
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << minimal;
    auto read = store.load(kId).value();
    EXPECT_TRUE(read.items.empty());
    EXPECT_FALSE(read.unfinished);
    ASSERT_TRUE(store.save_body(read).has_value());
    EXPECT_EQ(read_text(file()).find("later"), std::string::npos);
}

TEST(GalleryRecordRules, MissingStateAndKeyIds) {
    // Without a key id, or with the matching one, the answer is deleted at the times asked here.
    // With another key it is unmanaged at 1999 and expired at 2000, since the expiry moment itself
    // already counts as past.
    const std::string key = "acct_1";
    GalleryRecord r = sample();
    r.expires_at = 2000;
    EXPECT_EQ(r.missing_state(key, 999999), RecordState::deleted);  // no key id
    r.key_id = store::key_id(key);
    EXPECT_EQ(r.missing_state(key, 0), RecordState::deleted);
    r.key_id = store::key_id("acct_2");
    EXPECT_EQ(r.missing_state(key, 1999), RecordState::unmanaged);
    EXPECT_EQ(r.missing_state(key, 2000), RecordState::expired);
    EXPECT_EQ(store::key_id(key).size(), 16u);
    EXPECT_EQ(store::key_id(key).find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(GalleryRecordRules, AnswersAreAddedOnceAgainstTheNewestAndMarkedByHash) {
    GalleryRecord r = sample();
    wire::GalleryResult a, b;
    a.client.name = "Ada";
    b.client.name = "Bo";
    EXPECT_TRUE(store::add_result(r, a, 1));
    // The time given, 2 against 1, does not make a repeated answer new.
    EXPECT_FALSE(store::add_result(r, a, 2));
    EXPECT_TRUE(store::add_result(r, b, 3));
    EXPECT_TRUE(store::add_result(r, a, 4));  // equal to an older entry, not the newest
    ASSERT_EQ(r.results.size(), 3u);

    EXPECT_FALSE(store::mark_applied_counted(r, false, std::string(64, '0'), 5, std::nullopt));
    EXPECT_EQ(r.applied, Applied{});
    // The flag picks the approval slot, otherwise the selection. The pair fills copied and
    // missing, and both keys are left out when it is absent.
    EXPECT_TRUE(store::mark_applied_counted(r, false, r.results[1].hash, 5, std::pair{3u, 1u}));
    EXPECT_TRUE(store::mark_applied_counted(r, true, r.results[0].hash, 6, std::nullopt));
    EXPECT_EQ(json::write_compact(r.applied), R"({"selection":{"hash":")" + r.results[1].hash +
                                                  R"(","at":5,"copied":3,"missing":1},"approval":{"hash":")" +
                                                  r.results[0].hash + R"(","at":6}})");
}

}  // namespace
}  // namespace folio_harbor::gallery
