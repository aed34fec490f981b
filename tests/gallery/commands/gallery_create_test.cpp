// gallery_create through corvane-invoke against the fake gallery service: both flows up to a
// finished background upload, a run killed during its upload and resumed, and the state each
// failure of the service or the disk leaves behind.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "account/store.hpp"
#include "culling_engine/support/mini_tiff.hpp"
#include "domain/album/album.hpp"
#include "gallery/api.hpp"
#include "gallery/store.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/keychain/secret_service_keychain.hpp"
#include "support/fake_service/fake_service_process.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::gallery {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
const std::string kToken = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";
// Members only, without the braces around them, so that a test can append more members and pass
// the result to `create_line`. The blanks around the title are there on purpose: the reply has to
// carry it as "Anna & Tom".
const std::string kIdentity = R"("title":"  Anna & Tom  ","studio":"Studio North","contact":"hello@north.example")";

// One run's standard output, sorted by kind. `all` keeps both streams as raw text, for failure
// messages and for the searches that must cover everything the run printed.
struct Lines {
    std::vector<json::Value> messages;
    std::vector<json::Value> replies;  // {"ok":...} or {"err":...}, in order
    std::string all;
};

// Takes each line of standard output as one JSON value. A line with a "message" member adds only
// what that member holds, and any other JSON line counts as a reply. Standard error is not parsed
// and is found in `all` alone.
Lines lines_of(const test_support::ProcessOutput& run) {
    Lines out;
    out.all = run.out + run.err;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        auto value = json::parse(line);
        // Plain text between the JSON lines is skipped here but stays in `all`.
        if (!value) continue;
        if (const json::Value* message = value->find("message"))
            out.messages.push_back(*message);
        else
            out.replies.push_back(*value);
    }
    return out;
}

std::string text_at(const json::Value& value, std::initializer_list<std::string_view> path) {
    const json::Value* at = &value;
    for (auto key : path) {
        at = at->find(key);
        if (at == nullptr) return "<none>";
    }
    if (const auto* s = at->as_string()) return *s;
    return json::write_compact(*at);
}

// The test and the program it starts are separate processes that meet in the fake service, the
// keychain and the folders of `home`. The order of the members matters, as they are built from top
// to bottom: `store` needs `home` and `keychain`, `api` needs the address of `fake`, and `shoot`
// lies under `home`.
struct GalleryCreate : ::testing::Test {
    test_support::FakeService fake;
    test_support::InvokeHome home;
    std::shared_ptr<platform::keychain::SecretServiceKeychain> keychain =
        std::make_shared<platform::keychain::SecretServiceKeychain>(10s);
    Store store{home.data_dir() / "galleries", keychain};
    api::Api api = api::Api::create(fake.base()).value();
    fs::path shoot = home.root() / "shoot";

    GalleryCreate() {
        // The program gets the bus address of the test process, so both talk to the same secret
        // service and the session stored below is the one the program finds.
        home.set_env("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        home.set_env("CORVANE_SERVICE_URL", fake.base());
        EXPECT_TRUE(account::store::set_session(*keychain, kToken).has_value());
        EXPECT_TRUE(account::store::set_account_id(*keychain, "acct_1").has_value());
        fs::create_directories(shoot);
        // Makes IMG_1 to IMG_4 with a size argument of 1300 to 1600, so no two frames are alike.
        // Frame numbers in a request count from 0, so frame 2 is IMG_3 and the last valid number
        // is 3.
        for (int i = 1; i <= 4; ++i)
            culling_engine::test::write_file(shoot / fmt::format("IMG_{}.jpg", i),
                                             culling_engine::test::camera_jpeg({}, 1200 + 100 * i, 800));
    }
    // The keychain is reached over the session bus and is not part of the test's home, so what a
    // test put there has to be taken out by hand. The PIN entries are named after the record ids,
    // which is why the store is listed first.
    ~GalleryCreate() override {
        for (const auto& record : store.list()) (void)keychain->remove("gallery-pin-" + record.id);
        account::store::clear(*keychain);
    }

    json::Value fake_get(const std::string& path) {
        return json::parse(
                   api.send("GET", fake.base() + path, "x", std::nullopt, api::Retry::Repeatable, api::NEVER)->body)
            .value();
    }
    void fake_post(const std::string& path, const std::string& body) {
        // A failed assertion leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(api.send("POST", fake.base() + path, "x", body, api::Retry::Repeatable, api::NEVER).has_value());
    }
    // The fake's galleries, deleted ones included.
    std::vector<json::Value> fake_galleries() {
        const json::Value all = fake_get("/__fake/galleries");
        // Returns a copy, because the array belongs to `all`, which ends with this call.
        return *all.as_array();
    }

    // The lines after opening the shoot as a culling session in the same process.
    Lines script(const std::string& lines, bool open_shoot = true) {
        const fs::path file = home.root() / "script.txt";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the program is started to read it. Each call overwrites the script of
        // the call before.
        std::ofstream(file) << (open_shoot ? "cull_open_folder {\"folder\":\"" + shoot.string() + "\"}\n" : "")
                            << lines;
        Lines out = lines_of(home.run({"--script", file.string()}));
        // Drops the reply to `cull_open_folder`, so `replies[0]` answers the first command in
        // `lines` whether or not the shoot was opened.
        if (open_shoot && !out.replies.empty()) out.replies.erase(out.replies.begin());
        return out;
    }
    // Wraps the members in `request` in braces; the doubled braces in the format stand for single
    // ones. With `"a":1` the line holds {"request":{"a":1},"onProgress":"__CHANNEL__:1"}. Tests
    // that go on to read the finished message leave `follow` on.
    static std::string create_line(const std::string& request, bool follow = true) {
        return fmt::format("{}gallery_create {{\"request\":{{{}}},\"onProgress\":\"__CHANNEL__:1\"}}\n",
                           follow ? "--follow " : "", request);
    }
    // Picks IMG_1 and IMG_3 and recommends the second of them. `extra` must start with a comma,
    // since it is joined directly to the last member.
    std::string selection(const std::string& extra = "") {
        return kIdentity + R"(,"selection":{},"frames":[0,2],"recommended":[2])" + extra;
    }
};

// A small album document: `spreads` plain spreads of 300 × 150 mm.
std::string album_json(int spreads) {
    // Each spread is two pages of 150 mm side by side. Ids count from "sp0" while spread numbers
    // count from 1, so the second spread is "sp1" with number 2. The blanks in the info names let
    // a test see that they are trimmed, and a count of 0 gives the album that the creation must
    // refuse.
    domain::album::Album album = test_support::blank_album("Anna & Tom");
    album.id = "album-7";
    album.info = domain::album::AlbumInfo{" Anna & Tom ", "", ""};
    for (int i = 0; i < spreads; ++i) {
        domain::album::Spread spread = test_support::two_page_spread(fmt::format("sp{}", i), 150, 150);
        spread.spread_number = static_cast<std::uint64_t>(i + 1);
        spread.background = domain::album::SolidBackground{"#336699"};
        album.spreads.push_back(spread);
    }
    return json::write_compact(json::to_value(album));
}

TEST_F(GalleryCreate, SelectionFlowCopiesCreatesAndUploadsToFinished) {
    const Lines run = script(create_line(selection(R"(,"note":" Pick twenty ")")));
    ASSERT_EQ(run.replies.size(), 1u) << run.all;
    const json::Value& reply = run.replies[0];
    ASSERT_EQ(text_at(reply, {"ok", "outcome"}), "created") << run.all;
    const std::string id = text_at(reply, {"ok", "gallery", "id"});
    // The reply is sent while the copies are still going up, so it says "uploading" although the
    // run later ends with "open".
    EXPECT_EQ(text_at(reply, {"ok", "gallery", "state"}), "uploading");
    EXPECT_EQ(text_at(reply, {"ok", "gallery", "title"}), "Anna & Tom");
    EXPECT_EQ(text_at(reply, {"ok", "gallery", "note"}), "Pick twenty");
    EXPECT_EQ(text_at(reply, {"ok", "gallery", "pin"}).size(), 6u);

    // Copies counted one by one, then the upload, then one finished record.
    ASSERT_GE(run.messages.size(), 4u) << run.all;
    // The first three messages count 0, 1 and 2 of 2 copies. With the closing one that makes at
    // least four, which the assertion above secures before anything is indexed.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(json::write_compact(run.messages[i]), fmt::format(R"({{"phase":"copies","done":{},"total":2}})", i));
    EXPECT_EQ(json::write_compact(run.messages.back()),
              R"({"phase":"finished","gallery":")" + id + R"(","state":"open","error":null})");
    EXPECT_EQ(run.all.find("sig="), std::string::npos) << "a pre-signed address reached the output";

    // Reads what the other process wrote to disk, so from here on the checks cover the saved
    // record and not the reply.
    const GalleryRecord stored = store.load(id).value();
    EXPECT_EQ(stored.state, RecordState::open);
    EXPECT_FALSE(stored.unfinished);
    EXPECT_EQ(stored.shoot, shoot.string());
    EXPECT_EQ(stored.shoot_key.value_or("").size(), 24u);
    EXPECT_EQ(stored.key_id, store::key_id("acct_1"));
    ASSERT_EQ(stored.items.size(), 2u);
    // Frames 0 and 2 of the request, in the order they were asked for.
    EXPECT_EQ(stored.items[0].stem, "IMG_1");
    EXPECT_EQ(stored.items[1].stem, "IMG_3");
    for (const auto& item : stored.items) EXPECT_FALSE(item.pending);
    // A finished upload leaves neither the folder named after the gallery nor the "new" one. An
    // upload that fails keeps the folder with its id, which a later test checks.
    EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / id));
    EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / "new"));

    // The service got what was sent: the flow, the recommendation and every copy.
    const auto galleries = fake_galleries();
    ASSERT_EQ(galleries.size(), 1u);
    const auto& items = *galleries[0].find("items")->as_array();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_TRUE(*item.find("uploaded")->as_bool());
        EXPECT_GT(*item.find("received")->as_u64(), 1000u);
    }
    const json::Value log = fake_get("/__fake/requests");
    for (const auto& entry : *log.as_array()) {
        // Copies go to pre-signed addresses, so the session must not be sent along with them. The
        // request log shows this for each upload.
        if (*entry.find("route")->as_string() == "upload") EXPECT_FALSE(*entry.find("authorized")->as_bool());
    }
}

TEST_F(GalleryCreate, ApprovalFlowSendsTheSpreadsWithTheAlbumsNames) {
    // No shoot is opened here: the approval flow takes its pictures from the album document and
    // has to work without a culling session, which is also why the record names no shoot.
    const Lines run = script(create_line(kIdentity + R"(,"approval":true,"album":)" + album_json(2)), false);
    ASSERT_EQ(run.replies.size(), 1u) << run.all;
    ASSERT_EQ(text_at(run.replies[0], {"ok", "outcome"}), "created") << run.all;
    const std::string id = text_at(run.replies[0], {"ok", "gallery", "id"});
    EXPECT_EQ(text_at(run.messages.back(), {"state"}), "open") << run.all;
    const GalleryRecord stored = store.load(id).value();
    EXPECT_EQ(stored.album_id, "album-7");
    // Taken from the album's info, where the names have a blank on either side.
    EXPECT_EQ(stored.names, "Anna & Tom");
    EXPECT_FALSE(stored.shoot);
    ASSERT_EQ(stored.items.size(), 2u);
    // The item's name counts from 1 with two digits, while `spread_id` keeps the id from the
    // album, so item 1 belongs to "sp1".
    EXPECT_EQ(stored.items[0].name, "spread-01");
    EXPECT_EQ(stored.items[1].spread_id, "sp1");
    EXPECT_EQ(stored.items[1].kind, wire::ItemKind::spread);
    EXPECT_EQ(stored.state, RecordState::open);
}

TEST_F(GalleryCreate, RefusalsBeforeAnythingIsMade) {
    // `session` tells whether the shoot is opened first. The rows that leave it off and still
    // expect another error than "no_session" show that those checks come before the session is
    // needed.
    struct Case {
        std::string request;
        bool session;
        std::string error;
    };
    // The row about recommended frames cuts the 17 characters of "recommended":[2] out of the
    // request and puts a meaningless member in their place, so the appended "recommended":[1] is
    // the only one left. Frame 1 exists but is not among frames 0 and 2, which is what gets it
    // refused. The position found in the plain `selection()` also fits the longer text, since
    // extras go at the end.
    const std::vector<Case> cases{
        {R"("title":"Wedding")", false,
         "gallery.identity_required: a production gallery names the studio and its contact"},
        {kIdentity, false, "gallery.bad_request: no flow"},
        {kIdentity + R"(,"approval":true)", false, "gallery.bad_request: spreads go with the approval flow"},
        {selection(R"(,"recommended":[1])").replace(selection().find(R"("recommended":[2])"), 17, R"("x":0)"), true,
         "gallery.bad_request: recommended frames go among the frames"},
        {kIdentity + R"(,"selection":{"limit":1501},"frames":[0])", true, "gallery.bad_request: selection limit"},
        {kIdentity + R"(,"note":"hello","approval":true,"album":)" + album_json(1), false,
         "gallery.bad_request: a note goes with the selection flow"},
        {kIdentity + R"(,"selection":{},"frames":[0,7])", true, "gallery.bad_request: no such frame"},
        {kIdentity + R"(,"selection":{},"frames":[0])", false, "gallery.no_session: no culling session is open"},
        {kIdentity + R"(,"approval":true,"album":)" + album_json(0), false,
         "gallery.bad_request: the album has no spreads"},
    };
    for (const auto& c : cases) {
        const Lines run = script(create_line(c.request, false), c.session);
        ASSERT_EQ(run.replies.size(), 1u) << c.request << run.all;
        EXPECT_EQ(text_at(run.replies[0], {"err"}), c.error) << c.request;
    }
    // The fake keeps its galleries from case to case, so one check after the loop covers all the
    // refusals.
    EXPECT_TRUE(fake_galleries().empty());
    EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / "new"));

    // Signed out: nothing reaches the service.
    account::store::clear(*keychain);
    const Lines signed_out = script(create_line(selection(), false));
    EXPECT_EQ(text_at(signed_out.replies.at(0), {"err"}), "gallery.signed_out: sign in to use the client gallery");
}

TEST_F(GalleryCreate, QuotasAndAnUnreachableUsage) {
    fake_post("/__fake/settings", R"({"galleries":{"used":5,"limit":5}})");
    Lines run = script(create_line(selection(), false));
    // A used-up quota is an outcome under "ok" and not an error. With 5 of 5 galleries used, the
    // one more that is needed does not fit.
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "outcome"}), "monthlyQuota") << run.all;
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "quota"}), "galleries");
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "needed"}), "1");
    EXPECT_TRUE(run.messages.empty()) << "no copy is made";
    EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / "new"));

    // Frees the gallery quota again, so that the bytes decide. 1000 less 100 leaves 900, and the
    // two copies need more than that.
    fake_post("/__fake/settings", R"({"galleries":{"used":0,"limit":5},"bytes":{"used":100,"limit":1000}})");
    run = script(create_line(selection(), false));
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "outcome"}), "monthlyQuota") << run.all;
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "quota"}), "bytes");
    EXPECT_GT(std::stoull(text_at(run.replies.at(0), {"ok", "needed"})), 900u);
    EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / "new"));
    EXPECT_TRUE(fake_galleries().empty());

    // Without an answer on the usage the creation goes on unchecked.
    fake_post("/__fake/fault", R"({"route":"usage","status":500,"count":-1})");
    // The byte quota set above is still too small for these copies. A creation that succeeds now
    // therefore shows that an unknown usage is let through, and not that there was room.
    run = script(create_line(selection()));
    EXPECT_EQ(text_at(run.replies.at(0), {"ok", "outcome"}), "created") << run.all;
    EXPECT_EQ(fake_galleries().size(), 1u);
}

TEST_F(GalleryCreate, EachFailureOfTheServiceOrTheDiskEndsInItsState) {
    struct Case {
        std::string name;
        std::vector<std::string> faults;
        std::string error_prefix;
        bool gallery_left;  // still live on the service
        bool record_left;   // a local record remains, then "incomplete"
        bool signed_out;
    };
    // What stays behind depends on whether the client learned the gallery's id. When the answer to
    // the creation is cut, the service has a gallery whose id never arrived, so it can be neither
    // deleted nor recorded. Once the id is known, a failed declaration deletes the gallery, and
    // only if that fails too does a record remain. The 503 fault holds for one request, so a
    // repeated creation would succeed and the expected error would not appear.
    const std::vector<Case> cases{
        {"create 401",
         {R"({"route":"create","status":401,"error":"unauthorized"})"},
         "gallery.server.unauthorized: HTTP 401",
         false,
         false,
         true},
        {"create 503 is not repeated",
         {R"({"route":"create","status":503,"error":"busy","count":1})"},
         "gallery.server.busy: HTTP 503",
         false,
         false,
         false},
        {"create answer cut", {R"({"route":"create","kind":"truncate"})"}, "gallery.", true, false, false},
        {"declare 401 rolls back",
         {R"({"route":"items","status":401,"error":"unauthorized"})"},
         "gallery.server.unauthorized: HTTP 401",
         false,
         false,
         false},
        {"declare 500 rolls back",
         {R"({"route":"items","status":500,"error":"broken"})"},
         "gallery.server.broken: HTTP 500",
         false,
         false,
         false},
        {"declare answer cut rolls back", {R"({"route":"items","kind":"truncate"})"}, "gallery.", false, false, false},
        {"rollback cannot delete",
         {R"({"route":"items","status":500,"error":"broken"})",
          R"({"route":"delete","status":500,"error":"broken","count":-1})"},
         "gallery.server.broken: HTTP 500",
         true,
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case with a 401 on the creation signs the account out, so the session is put back
        // for every case.
        ASSERT_TRUE(account::store::set_session(*keychain, kToken).has_value());
        // Galleries of earlier cases stay in the fake's list, so those already known are set aside
        // and only new ones are counted.
        std::set<std::string> before;
        for (const auto& g : fake_galleries()) before.insert(*g.find("id")->as_string());
        for (const auto& fault : c.faults) fake_post("/__fake/fault", fault);
        const Lines run = script(create_line(selection(), false));
        // Clears faults that are still armed, such as the delete fault with a count of -1, before
        // they can reach the next case.
        fake_post("/__fake/reset-faults", "{}");
        ASSERT_EQ(run.replies.size(), 1u) << run.all;
        // `rfind` with position 0 can match only at the start, so this is a test for the prefix.
        // The cut answers give just "gallery." because the rest of their text is left open.
        EXPECT_EQ(text_at(run.replies[0], {"err"}).rfind(c.error_prefix, 0), 0u) << run.all;
        EXPECT_EQ(run.all.find("sig="), std::string::npos);

        const auto galleries = fake_galleries();
        std::size_t live = 0;
        for (const auto& g : galleries)
            if (!before.contains(*g.find("id")->as_string())) live += !*g.find("deleted")->as_bool();
        // Deleted galleries are still listed with a flag, so only new ones without it count as
        // live.
        EXPECT_EQ(live, c.gallery_left ? 1u : 0u);
        const auto records = store.list();
        EXPECT_EQ(records.size(), c.record_left ? 1u : 0u);
        if (!records.empty()) {
            EXPECT_EQ(records[0].state, RecordState::incomplete);
            (void)store.remove(records[0].id);
        }
        EXPECT_EQ(!account::store::get(*keychain, account::kSessionItem).has_value(), c.signed_out);
        EXPECT_FALSE(fs::exists(home.cache_dir() / "gallery-upload" / "new"));
        // Looks for folders under any name, since the id of a gallery that failed is not in the
        // reply. The parent folder has to exist, as the iterator throws on a missing one.
        for (const auto& id : fs::directory_iterator(home.cache_dir() / "gallery-upload"))
            ADD_FAILURE() << "scratch folder left: " << id.path();
    }
}

TEST_F(GalleryCreate, ASecondCreationWhileOneUploadsIsBusy) {
    // The first gallery's copies go up slowly; a second creation meanwhile is refused.
    fake_post("/__fake/fault", R"({"route":"upload","kind":"delay","delayMs":1500,"count":2})");
    // The second creation is held behind `await-message`, so it is sent only after the first has
    // reported progress and is under way.
    const Lines run = script("--background " + create_line(selection(), false) + "await-message\n" +
                             create_line(selection(), false) + "wait\n");
    ASSERT_EQ(run.replies.size(), 2u) << run.all;
    // The refusal can be printed before or after the first creation's reply, so both are searched
    // for and no order is assumed.
    std::vector<std::string> texts;
    for (const auto& reply : run.replies) texts.push_back(json::write_compact(reply));
    const auto busy = std::find(texts.begin(), texts.end(), R"({"err":"gallery.busy: a gallery is being sent"})");
    EXPECT_NE(busy, texts.end()) << run.all;
    const auto created = std::find_if(texts.begin(), texts.end(),
                                      [](const std::string& t) { return t.find(R"("outcome":"created")") != t.npos; });
    EXPECT_NE(created, texts.end()) << run.all;
    EXPECT_EQ(fake_galleries().size(), 1u);
}

TEST_F(GalleryCreate, AFailedFirstSaveDeletesTheNewGalleryOnTheService) {
    // A plain file takes the place of the records folder, so the first save must fail after the
    // service has already made the gallery. The parent is created first because opening a stream
    // creates no folders.
    fs::create_directories(home.data_dir());
    std::ofstream(home.data_dir() / "galleries") << "not a folder";
    const Lines run = script(create_line(selection(), false));
    ASSERT_EQ(run.replies.size(), 1u) << run.all;
    EXPECT_NE(text_at(run.replies[0], {"err"}), "<none>") << run.all;
    const auto galleries = fake_galleries();
    ASSERT_EQ(galleries.size(), 1u);
    EXPECT_TRUE(*galleries[0].find("deleted")->as_bool());
}

TEST_F(GalleryCreate, AFailingUploadEndsIncompleteAndAKilledRunIsResumed) {
    // Every copy refused by the store behind the addresses: finished, incomplete, with the error.
    fake_post("/__fake/fault", R"({"route":"upload","status":500,"error":"broken","count":-1})");
    Lines run = script(create_line(selection()));
    fake_post("/__fake/reset-faults", "{}");
    ASSERT_EQ(text_at(run.replies.at(0), {"ok", "outcome"}), "created") << run.all;
    const std::string failed = text_at(run.replies[0], {"ok", "gallery", "id"});
    // The creation itself still counts as "created". That the copies failed is told only by the
    // last message and the record's state.
    EXPECT_EQ(text_at(run.messages.back(), {"state"}), "incomplete") << run.all;
    EXPECT_EQ(text_at(run.messages.back(), {"error"}), "gallery.server.broken: HTTP 500");
    // Unlike after a finished upload, the prepared copies stay on disk.
    EXPECT_TRUE(fs::exists(home.cache_dir() / "gallery-upload" / failed));
    EXPECT_EQ(run.all.find("sig="), std::string::npos);

    // A run killed while its copies go up: the next list settles it incomplete, resume ends it.
    fake_post("/__fake/fault", R"({"route":"upload","kind":"delay","delayMs":8000,"count":-1})");
    // Written by hand instead of through `script`, because this run has to be started under
    // `timeout`.
    const fs::path file = home.root() / "killed.txt";
    std::ofstream(file) << "cull_open_folder {\"folder\":\"" + shoot.string() + "\"}\n" << create_line(selection());
    // `run_process` is called directly here, so the environment is spelled out. The XDG folders
    // have to be those of `home`, or `store` and the later runs would look for the gallery
    // somewhere else.
    std::vector<std::string> env{"HOME=" + home.root().string(),
                                 "XDG_DATA_HOME=" + (home.root() / "data").string(),
                                 "XDG_CONFIG_HOME=" + (home.root() / "config").string(),
                                 "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
                                 "PATH=" + home.bin_dir().string() + ":/usr/bin:/bin",
                                 std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                 "CORVANE_SERVICE_URL=" + fake.base()};
    // Each upload is held for 8 seconds and the kill comes after 4, so the gallery has been
    // created and saved but no copy has been answered. The KILL signal cannot be caught, so the
    // program gets no chance to tidy up or save a last state. Opening the shoot, copying and
    // creating must fit into those 4 seconds.
    const auto killed = test_support::run_process(
        "/usr/bin/timeout", {"-s", "KILL", "4", test_support::InvokeHome::program(), "--script", file.string()}, env);
    // Without this the resumed uploads would be held back as well.
    fake_post("/__fake/reset-faults", "{}");
    const Lines before_kill = lines_of(killed);
    // The reply to opening the folder is not dropped here, so the creation's reply is the second
    // one.
    ASSERT_EQ(before_kill.replies.size(), 2u) << before_kill.all;
    ASSERT_EQ(text_at(before_kill.replies[1], {"ok", "outcome"}), "created") << before_kill.all;
    const std::string id = text_at(before_kill.replies[1], {"ok", "gallery", "id"});
    // The state on disk is still the one from before the kill; nothing has run since that could
    // settle it.
    EXPECT_EQ(Store::read_file(home.data_dir() / "galleries", id).value().state, RecordState::uploading);

    const auto listed = home.invoke("gallery_list");
    EXPECT_NE(listed.out.find(R"("state":"incomplete")"), std::string::npos) << listed.out;
    const Lines resumed =
        lines_of(home.run({"--follow", "gallery_resume", R"({"id":")" + id + R"(","onProgress":"__CHANNEL__:1"})"}));
    ASSERT_EQ(resumed.replies.size(), 1u) << resumed.all;
    EXPECT_EQ(json::write_compact(resumed.messages.back()),
              R"({"phase":"finished","gallery":")" + id + R"(","state":"open","error":null})")
        << resumed.all;
    EXPECT_EQ(store.load(id).value().state, RecordState::open);
    // The gallery of the first half is in this list too, with copies that never went up, so only
    // the resumed one is checked.
    for (const auto& g : fake_galleries()) {
        if (*g.find("id")->as_string() != id) continue;
        for (const auto& item : *g.find("items")->as_array()) EXPECT_TRUE(*item.find("uploaded")->as_bool());
    }
    EXPECT_EQ(resumed.all.find("sig="), std::string::npos);
}

// A loopback proxy in front of the fake: it keeps its client's connection alive, hands each
// request on to the fake on a connection of its own, and for the requests `hang_up` names
// reads the fake's answer (the service has acted) and closes the client's connection
// without a byte of it.
class HangUpProxy {
public:
    // Only the port is taken from the address, as the digits after its last colon; the upstream
    // host is assumed to be the loopback.
    HangUpProxy(std::string upstream_base, std::function<bool(std::string_view request_line)> hang_up)
        : hang_up_(std::move(hang_up)) {
        upstream_port_ = static_cast<std::uint16_t>(std::stoi(upstream_base.substr(upstream_base.rfind(':') + 1)));
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the system choose a free one. `getsockname` then reads it
        // back for `base_`.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        base_ = fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port));
        // Started last, when the listener and the address are ready for the thread to use.
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~HangUpProxy() {
        // The order matters. The flag ends the loops, joining the acceptor makes sure that no more
        // workers are added, and only then can `workers_` be walked. The listener is closed last,
        // because the acceptor polls it until it ends.
        stop_ = true;
        acceptor_.join();
        for (auto& worker : workers_) worker.join();
        ::close(listener_);
    }
    HangUpProxy(const HangUpProxy&) = delete;
    HangUpProxy& operator=(const HangUpProxy&) = delete;

    [[nodiscard]] const std::string& base() const { return base_; }
    [[nodiscard]] int hung_up() const { return hung_up_.load(); }

private:
    // One whole HTTP message (head and a Content-Length body) from `fd`, or empty at its end.
    std::string read_message(int fd) {
        // `need` is the full length of the message and stays at `npos` until the blank line after
        // the head has arrived.
        std::string data;
        char buffer[16384];
        std::size_t need = std::string::npos;
        for (;;) {
            if (need == std::string::npos) {
                if (const auto end = data.find("\r\n\r\n"); end != std::string::npos) {
                    std::size_t body = 0;
                    std::string head = data.substr(0, end);
                    // Header names may come in any case, so the head is compared in lower case;
                    // its length and offsets do not change.
                    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                    if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
                        body = std::stoul(head.substr(at + 17));
                    // The 17 skipped above are the line break and "content-length:". With the
                    // blank line at offset 100 and a length of 20, the message ends at 100 + 4 +
                    // 20 = 124. Without the header it ends with its head.
                    need = end + 4 + body;
                }
            }
            // Bytes past the message are dropped, so a client must wait for its answer before it
            // sends the next request.
            if (need != std::string::npos && data.size() >= need) return data.substr(0, need);
            pollfd ready{fd, POLLIN, 0};
            // Waits in steps of 100 ms, so that a worker on an idle kept connection notices
            // `stop_`. A plain blocking read would hold up the join in the destructor.
            if (::poll(&ready, 1, 100) == 0) {
                if (stop_) return {};
                continue;
            }
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // An end or an error in the middle of a message also gives an empty string, so half a
            // message is not passed on.
            if (got <= 0) return {};
            data.append(buffer, static_cast<std::size_t>(got));
        }
    }
    static void send_all(int fd, std::string_view data) {
        while (!data.empty()) {
            // `MSG_NOSIGNAL` turns writing to a closed connection into an error; the default
            // signal would end the whole test process. One call may take only part of the data,
            // hence the loop.
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) return;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    // Opens a connection for each request and returns an empty string if it cannot connect or gets
    // no whole answer. The end of the answer is found by its length, so it does not matter whether
    // the fake closes the connection.
    std::string ask_upstream(const std::string& request) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(upstream_port_);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            send_all(fd, request);
            answer = read_message(fd);
        }
        ::close(fd);
        return answer;
    }
    void serve(int client) {
        for (;;) {
            const std::string request = read_message(client);
            if (request.empty()) break;
            const std::string answer = ask_upstream(request);
            // The service has already answered at this point, so hanging up loses the answer and
            // not the request. An answer that never came counts as a hang-up too, which would push
            // `hung_up()` past what the test expects.
            if (answer.empty() || hang_up_(std::string_view(request).substr(0, request.find("\r\n")))) {
                ++hung_up_;
                break;
            }
            send_all(client, answer);
        }
        ::close(client);
    }
    void accept_loop() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            // The timeout lets the loop look at `stop_` even when no client connects.
            if (::poll(&ready, 1, 100) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // One thread for each client connection. Only this thread touches `workers_` until the
            // destructor has joined it.
            if (client >= 0) workers_.emplace_back([this, client] { serve(client); });
        }
    }

    // Called on the worker threads, so whatever it captures by reference has to outlive the proxy.
    std::function<bool(std::string_view)> hang_up_;
    std::uint16_t upstream_port_ = 0;
    int listener_ = -1;
    std::string base_;
    std::atomic<bool> stop_{false};
    std::atomic<int> hung_up_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

std::size_t requests_of(const json::Value& log, std::string_view route) {
    std::size_t count = 0;
    // The comparison binds tighter than the addition, so each matching entry adds 1.
    for (const auto& entry : *log.as_array()) count += *entry.find("route")->as_string() == route;
    return count;
}

// The service acts on a request that must not be repeated and closes the kept connection
// unanswered: the request reaches it once, and the creation ends as a network failure with its
// rollback.
TEST_F(GalleryCreate, ARequestThatMustNotBeRepeatedReachesTheServiceOnceWhenItsAnswerIsLost) {
    struct Case {
        std::string name;
        std::string line_prefix;
        std::string route;
        bool gallery_left;  // the created gallery is still live on the service
    };
    // The blank after "galleries" matches the creation alone, while the slash matches every path
    // below it, which the predicate narrows down to "/items ". The outcomes differ because a lost
    // creation answer also loses the id needed for deleting, whereas a lost declaration comes when
    // the id is known.
    const std::vector<Case> cases{
        {"creation", "POST /v1/galleries ", "create", true},
        {"declaration", "POST /v1/galleries/", "items", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(account::store::set_session(*keychain, kToken).has_value());
        std::set<std::string> before;
        for (const auto& g : fake_galleries()) before.insert(*g.find("id")->as_string());
        // The fake's request log grows over the cases, so the count from before is subtracted
        // below.
        const std::size_t seen = requests_of(fake_get("/__fake/requests"), c.route);
        HangUpProxy proxy(fake.base(), [&](std::string_view line) {
            return line.starts_with(c.line_prefix) && (c.route != "items" || line.find("/items ") != line.npos);
        });
        // Only the program goes through the proxy. The fixture's own `api` keeps the direct
        // address, so its requests are never hung up on.
        home.set_env("CORVANE_SERVICE_URL", proxy.base());
        const Lines run = script(create_line(selection(), false));
        // The proxy ends with this pass of the loop, so its address must not stay in the
        // environment.
        home.set_env("CORVANE_SERVICE_URL", fake.base());

        EXPECT_EQ(requests_of(fake_get("/__fake/requests"), c.route) - seen, 1u) << run.all;
        // A second attempt would match the same predicate and be hung up on again, making this 2.
        EXPECT_EQ(proxy.hung_up(), 1) << run.all;
        ASSERT_EQ(run.replies.size(), 1u) << run.all;
        EXPECT_EQ(text_at(run.replies[0], {"err"}).rfind("gallery.network", 0), 0u) << run.all;
        std::size_t made = 0, live = 0;
        for (const auto& g : fake_galleries()) {
            if (before.contains(*g.find("id")->as_string())) continue;
            ++made;
            live += !*g.find("deleted")->as_bool();
        }
        EXPECT_EQ(made, 1u);
        EXPECT_EQ(live, c.gallery_left ? 1u : 0u);
        // No record remains in either case: the first never had an id to save, and the second was
        // rolled back.
        EXPECT_TRUE(store.list().empty());
    }
}

}  // namespace
}  // namespace folio_harbor::gallery

namespace folio_harbor::commands {
namespace {

TEST(OpenAddress, WaitsForTheOpenerAndOpensOnlyWebAndMailAddresses) {
    test_support::InvokeHome home;
    const auto opened = home.root() / "opened";
    const auto opener = home.bin_dir() / "xdg-open";
    std::filesystem::create_directories(home.bin_dir());
    // The stand-in records its argument, then fails for any address holding "fail".
    std::ofstream(opener) << "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\" > '" << opened.string()
                          << "'\ncase \"$1\" in *fail*) exit 3;; esac\n";
    // Gives the script its execute permission, without which it could not be started as
    // `xdg-open`.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);

    auto ok = home.invoke("open_address", R"({"address":"https://example.org/a?b=c"})");
    EXPECT_EQ(ok.out, "{\"ok\":null}\n");
    // It waited: the stand-in had written before the reply.
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://example.org/a?b=c");

    auto failed = home.invoke("open_address", R"({"address":"mailto:fail@example.org"})");
    EXPECT_EQ(failed.error_text().rfind("address.open_failed: ", 0), 0u) << failed.out;
    EXPECT_EQ(failed.error_text().find("example.org"), std::string::npos) << "the address is never in the error";

    // The earlier calls left this file behind. With it gone, its presence at the end can only mean
    // that the opener ran for one of the refused addresses.
    std::filesystem::remove(opened);
    // A file address, a bare path, a word that looks like an option, a script address, and a web
    // address with no host after its scheme, so a right prefix alone is not enough.
    for (const std::string address : {"file:///etc/passwd", "/etc/passwd", "--help", "javascript:x", "https://"}) {
        auto refused = home.invoke("open_address", R"({"address":")" + address + R"("})");
        EXPECT_EQ(refused.error_text(), "address.open_failed: not a web or mail address") << address;
    }
    EXPECT_FALSE(std::filesystem::exists(opened)) << "the opener ran for a refused address";
}

}  // namespace
}  // namespace folio_harbor::commands
