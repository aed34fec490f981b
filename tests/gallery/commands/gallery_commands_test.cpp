// The gallery commands through corvane-invoke, against the fake gallery service and a private
// Secret Service (the binary runs inside with_keyring.sh).

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "account/store.hpp"
#include "gallery/api.hpp"
#include "gallery/store.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/blake3_hash.hpp"
#include "platform/keychain/secret_service_keychain.hpp"
#include "support/fake_service/fake_service_process.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor::gallery {
namespace {

using namespace std::chrono_literals;
// The fixture stores this as the signed-in session, and online() and with_pending() send the same
// value, so galleries made directly and commands run through the binary act under one session. The
// fake's control routes are called with "x" instead.
const std::string kToken = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";

// Milliseconds since the epoch, the unit that the expiry fields use, so a test can place a
// permit's end relative to now, such as 60000 for one minute ahead.
std::int64_t gallery_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// text comparison in the test and not as an error here.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Google Test builds a new fixture for each test, so the fake and the home start fresh, while
// keychain entries live in the session's Secret Service and outlast it. That is why the destructor
// clears the account and tests remove leftover gallery-pin- entries. Members initialise in
// declaration order: store needs home and keychain, and api needs the fake's address, so those
// must stay above them.
struct GalleryCommands : ::testing::Test {
    test_support::FakeService fake;
    test_support::InvokeHome home;
    std::shared_ptr<platform::keychain::SecretServiceKeychain> keychain =
        std::make_shared<platform::keychain::SecretServiceKeychain>(10s);
    // Points at the galleries folder in the invoked command's own data directory. A record saved
    // here is what the next command reads, and a record the command changes can be loaded back
    // here.
    Store store{home.data_dir() / "galleries", keychain};
    api::Api api = api::Api::create(fake.base()).value();

    GalleryCommands() {
        // The invoked binary needs the bus address to reach the same Secret Service as this
        // process; otherwise it would not see the session stored below.
        home.set_env("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        home.set_env("CORVANE_SERVICE_URL", fake.base());
        EXPECT_TRUE(account::store::set_session(*keychain, kToken).has_value());
        // online() derives its key_id from this same account id, which makes its records count as
        // the signed-in account's own.
        EXPECT_TRUE(account::store::set_account_id(*keychain, "acct_1").has_value());
    }
    ~GalleryCommands() override { account::store::clear(*keychain); }

    json::Value fake_get(const std::string& path) {
        return json::parse(
                   api.send("GET", fake.base() + path, "x", std::nullopt, api::Retry::Repeatable, api::NEVER)->body)
            .value();
    }
    void fake_post(const std::string& path, const std::string& body) {
        // ASSERT_TRUE is allowed only in functions returning void, and a failure returns from this
        // helper alone, so the calling test carries on.
        ASSERT_TRUE(api.send("POST", fake.base() + path, "x", body, api::Retry::Repeatable, api::NEVER).has_value());
    }
    // Counts entries in the fake's request log by route name. A count of zero shows that a command
    // turned its arguments down before calling the service.
    std::size_t requests(const std::string& route) {
        std::size_t n = 0;
        const json::Value log = fake_get("/__fake/requests");
        for (const auto& entry : *log.as_array())
            if (*entry.find("route")->as_string() == route) ++n;
        return n;
    }
    // A gallery made on the fake and recorded here as the application would have.
    GalleryRecord online(RecordState state = RecordState::open) {
        // Sent as NonRepeatable, unlike the control calls above, because a second POST could
        // create a second gallery.
        auto created = api.send("POST", api.path_url("/v1/galleries").value(), kToken, R"({"title":"Wedding"})",
                                api::Retry::NonRepeatable, api::NEVER);
        auto body = wire::read<wire::CreatedGallery>(created->body).value();
        GalleryRecord r;
        r.id = body.id;
        // Commands compare this with the configured service address as exact text; one extra
        // trailing slash is enough for gallery.other_server, as the actions test shows.
        r.server = api.base();
        r.title = "Wedding";
        r.url = body.url;
        r.pin = body.pin;
        r.created_at =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        r.expires_at = body.expires_at;
        r.state = state;
        // Decides how a gallery unknown to the service is settled: with the key of acct_1 it ends
        // as deleted, with that of another account as unmanaged.
        r.key_id = store::key_id("acct_1");
        // EXPECT and not ASSERT, since this helper returns a value. Saving also concerns the
        // keychain: the PIN is kept there under gallery-pin- plus the id.
        EXPECT_TRUE(store.save(r).has_value());
        return r;
    }
    std::string pin_in_keychain(const std::string& id) {
        return keychain->get("gallery-pin-" + id).value().value_or("<none>");
    }
};

TEST_F(GalleryCommands, ConfigCancelAndShare) {
    auto config = home.invoke("gallery_config");
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(json::write_compact(config.value), R"({"enabled":true,"staging":true,"identityRequired":true})");
    // No upload is running at this point, so cancelling with nothing to cancel has to succeed.
    EXPECT_TRUE(home.invoke("gallery_cancel").ok);

    // A stand-in opener on PATH records what it was given.
    const auto opener = home.bin_dir() / "xdg-open";
    // It renames its record into place, so the record is whole once it is there.
    const std::string opened = (home.root() / "opened").string();
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before it is made executable and run. printf '%s' adds no newline, which keeps the later
    // comparison exact.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".part'\nmv '" << opened << ".part' '"
                          << opened << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    auto shared = home.invoke("gallery_share", R"({"kind":"email","text":"Hi,\nlook","subject":"   "})");
    ASSERT_TRUE(shared.ok) << shared.line;
    // The blank subject is dropped altogether, and the line feed in the text becomes a carriage
    // return and line feed: "Hi,\nlook" turns into Hi%2C%0D%0Alook.
    EXPECT_EQ(*shared.value.as_string(), "mailto:?body=Hi%2C%0D%0Alook");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The opener's record may appear after the command has answered, so its arrival is polled. If
    // the deadline passes, read_text() gives an empty string and the check below fails.
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_text(home.root() / "opened"), "mailto:?body=Hi%2C%0D%0Alook");

    // An unknown kind is refused, and so is a subject of 201 characters, where the error names the
    // field.
    EXPECT_FALSE(home.invoke("gallery_share", R"({"kind":"fax","text":"x"})").ok);
    EXPECT_EQ(
        home.invoke("gallery_share", R"({"kind":"gmail","text":"x","subject":")" + std::string(201, 's') + R"("})")
            .error_text(),
        "gallery.bad_request: subject");
}

TEST_F(GalleryCommands, ListSettlesInterruptedUploadsAndShortensRecords) {
    // Saved as uploading although no upload runs, which is the state an interrupted run leaves
    // behind. The list command has to settle it.
    GalleryRecord r = online(RecordState::uploading);
    r.items.push_back({"i1", wire::ItemKind::photo, "a.jpg", "a", std::nullopt, {}, std::nullopt});
    // Three answers with different client names give three separate results, so the shortened list
    // and the full record can be told apart.
    for (int i = 0; i < 3; ++i) {
        wire::GalleryResult answer;
        answer.client.name = "Client " + std::to_string(i);
        store::add_result(r, answer, i);
    }
    ASSERT_TRUE(store.save(r).has_value());

    auto listed = home.invoke("gallery_list");
    ASSERT_TRUE(listed.ok) << listed.line;
    ASSERT_EQ(listed.value.as_array()->size(), 1u);
    const json::Value& entry = (*listed.value.as_array())[0];
    EXPECT_EQ(*entry.find("state")->as_string(), "incomplete");
    // The list reply drops the items and keeps one of the three results; gallery_get below returns
    // the same record with its one item and all three results.
    EXPECT_TRUE(entry.find("items")->as_array()->empty());
    ASSERT_EQ(entry.find("results")->as_array()->size(), 1u);
    EXPECT_EQ(*entry.find("pin")->as_string(), r.pin);
    // The settled state must also reach the file and not just the reply. The search text includes
    // the space after the colon, so it depends on how the store formats its JSON.
    EXPECT_NE(read_text(home.data_dir() / "galleries" / (r.id + ".json")).find(R"("state": "incomplete")"),
              std::string::npos);

    auto got = home.invoke("gallery_get", R"({"id":")" + r.id + R"("})");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.value.find("results")->as_array()->size(), 3u);
    EXPECT_EQ(got.value.find("items")->as_array()->size(), 1u);
    EXPECT_EQ(home.invoke("gallery_get", R"({"id":"ABC"})").error_text(), "gallery.bad_id: not a gallery id");

    const std::string older = r.results[0].hash;
    auto marked = home.invoke("gallery_mark_applied",
                              R"({"id":")" + r.id + R"(","kind":"selection","hash":")" + older + R"(","copied":12})");
    ASSERT_TRUE(marked.ok) << marked.line;
    // The timestamp is chosen by the command, so it is copied from the reply into the expected
    // text. Marking the selection leaves the approval slot null, and the copied count does not
    // show up here.
    EXPECT_EQ(json::write_compact(*marked.value.find("applied")),
              R"({"selection":{"hash":")" + older + R"(","at":)" +
                  std::to_string(*marked.value.find("applied")->find("selection")->find("at")->as_i64()) +
                  R"(},"approval":null})");
    EXPECT_EQ(
        home.invoke("gallery_mark_applied", R"({"id":")" + r.id + R"(","kind":"approval","hash":"nope"})").error_text(),
        "gallery.bad_request: no such result");
    keychain->remove("gallery-pin-" + r.id).value();
}

TEST_F(GalleryCommands, ActionsReachTheServiceAndUpdateTheRecord) {
    GalleryRecord r = online();
    // Deliberately left open after the "action" key: each call appends the action object and one
    // more closing brace, as in {"action":"unlock"}} for the last part.
    const std::string id_args = R"({"id":")" + r.id + R"(","action":)";
    // 0 and 8 lie outside the accepted range and get the error that names the field, while 3 is
    // accepted further down.
    for (const std::string days : {"0", "8"})
        EXPECT_EQ(home.invoke("gallery_action", id_args + R"({"action":"extend","days":)" + days + "}}").error_text(),
                  "gallery.bad_request: days");
    // 256 does not fit in eight bits and would wrap to 0 there, so it is tried apart from the
    // plain range errors. Only the failure is checked, not its message.
    EXPECT_FALSE(home.invoke("gallery_action", id_args + R"({"action":"extend","days":256}})").ok);
    EXPECT_FALSE(home.invoke("gallery_action", id_args + R"({"action":"explode"}})").ok);
    // None of the refused calls may have reached the service, so this has to come before the valid
    // extend.
    EXPECT_EQ(requests("extend"), 0u);

    auto extended = home.invoke("gallery_action", id_args + R"({"action":"extend","days":3}})");
    ASSERT_TRUE(extended.ok) << extended.line;
    // The new expiry builds on the recorded one and not on the clock: three days add 259200000 ms,
    // so the match can be exact. The ll suffix keeps the product in 64 bits.
    EXPECT_EQ(*extended.value.find("expiresAt")->as_i64(), r.expires_at + 3ll * 24 * 3600 * 1000);

    auto locked = home.invoke("gallery_action", id_args + R"({"action":"lockEdits","locked":true}})");
    ASSERT_TRUE(locked.ok) << locked.line;
    // The additional "extra" field must be ignored and not make the action fail.
    auto pinned = home.invoke("gallery_action", id_args + R"({"action":"newPin","extra":1}})");
    ASSERT_TRUE(pinned.ok) << pinned.line;
    const std::string new_pin = *pinned.value.find("pin")->as_string();
    EXPECT_EQ(pin_in_keychain(r.id), new_pin);
    // Stays empty if the gallery is not in the fake's list, so the comparison after the loop also
    // catches a gallery that was never found.
    std::string fake_pin;
    const json::Value galleries = fake_get("/__fake/galleries");
    for (const auto& g : *galleries.as_array())
        if (*g.find("id")->as_string() == r.id) {
            fake_pin = *g.find("pin")->as_string();
            // Shows that the lock reached the service. It must be read before the unlock action
            // below.
            EXPECT_TRUE(*g.find("editsLocked")->as_bool());
        }
    EXPECT_EQ(new_pin, fake_pin);
    // The new PIN has to agree in the reply, the keychain and the fake, but must not appear in the
    // record file.
    EXPECT_EQ(read_text(home.data_dir() / "galleries" / (r.id + ".json")).find(new_pin), std::string::npos);
    EXPECT_TRUE(home.invoke("gallery_action", id_args + R"({"action":"unlock"}})").ok);

    auto deleted = home.invoke("gallery_action", id_args + R"({"action":"delete"}})");
    ASSERT_TRUE(deleted.ok) << deleted.line;
    EXPECT_EQ(*deleted.value.find("state")->as_string(), "deleted");
    EXPECT_EQ(*deleted.value.find("pin")->as_string(), "");
    EXPECT_EQ(pin_in_keychain(r.id), "<none>");

    // A gallery the service never knew, made under another account and not yet expired.
    GalleryRecord stranger = online();
    // Only the record's id changes, to one the fake never issued but which still has the shape of
    // a gallery id, unlike the "ABC" refused in the list test.
    stranger.id = "zzzzzzzzzzzzzzzzzzzzzzzzzz";
    stranger.key_id = store::key_id("acct_other");
    ASSERT_TRUE(store.save(stranger).has_value());
    auto unmanaged = home.invoke("gallery_action", R"({"id":")" + stranger.id + R"(","action":{"action":"delete"}})");
    ASSERT_TRUE(unmanaged.ok) << unmanaged.line;
    EXPECT_EQ(*unmanaged.value.find("state")->as_string(), "unmanaged");

    GalleryRecord elsewhere = online();
    // Same host, but the text differs by one slash, so the command treats the gallery as living on
    // another server.
    elsewhere.server = api.base() + "/";
    ASSERT_TRUE(store.save(elsewhere).has_value());
    EXPECT_EQ(
        home.invoke("gallery_action", R"({"id":")" + elsewhere.id + R"(","action":{"action":"unlock"}})").error_text(),
        "gallery.other_server: this gallery lives on another server");
}

TEST_F(GalleryCommands, UsageIsNullWhenSignedOutAndA401SignsOut) {
    auto usage = home.invoke("gallery_usage");
    ASSERT_TRUE(usage.ok) << usage.line;
    EXPECT_EQ(*usage.value.find("galleries")->find("limit")->as_u64(), 50u);

    // Changes the token the fake accepts, so the session stored by the fixture is answered with
    // 401 from here on.
    fake_post("/__fake/settings", R"({"token":"someoneelse"})");
    auto refused = home.invoke("gallery_usage");
    EXPECT_EQ(refused.error_text(), "gallery.server.unauthorized: HTTP 401");
    // The 401 must remove both the session and the account id. The next call then succeeds with
    // null, since being signed out is not an error for this command.
    EXPECT_EQ(keychain->get("account-session").value(), std::nullopt);
    EXPECT_EQ(keychain->get("account-id").value(), std::nullopt);

    auto signed_out = home.invoke("gallery_usage");
    ASSERT_TRUE(signed_out.ok);
    EXPECT_TRUE(signed_out.value.is_null());
}

TEST_F(GalleryCommands, TheQrPathDecodesToTheGalleryAddress) {
    GalleryRecord r = online();
    auto qr = home.invoke("gallery_qr", R"({"id":")" + r.id + R"("})");
    ASSERT_TRUE(qr.ok) << qr.line;
    const auto size = *qr.value.find("size")->as_i64();
    const std::string path = *qr.value.find("path")->as_string();
    // rfind() with position 0 is a prefix test. The path draws each dark module as a unit square,
    // and a QR code's top left module is dark because it is the corner of a finder pattern.
    EXPECT_EQ(path.rfind("M0 0h1v1h-1z", 0), 0u);
    const auto svg = home.root() / "qr.svg";
    const auto png = home.root() / "qr.png";
    // Adds the quiet zone of four modules on each side that scanners expect: the view starts at -4
    // and is size + 8 wide. At 8 pixels a module, a size of 25 gives 33 units and 264 pixels.
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='-4 -4 " << size + 8 << " " << size + 8
                       << "' width='" << (size + 8) * 8 << "' height='" << (size + 8) * 8
                       << "'><rect x='-4' y='-4' width='100%' height='100%' fill='white'/><path fill='black' d='"
                       << path << "'/></svg>";
    auto rendered = test_support::run_process("/usr/bin/rsvg-convert", {"-o", png.string(), svg.string()}, {});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    auto decoded = test_support::run_process("/usr/bin/zbarimg", {"--quiet", "--raw", png.string()}, {});
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    // zbarimg ends its output with a newline, so the address is compared with one added.
    EXPECT_EQ(decoded.out, r.url + "\n");
    keychain->remove("gallery-pin-" + r.id).value();
}

// A gallery on the fake with `n` declared items, each with its copy in the scratch folder and a
// pending upload under the permit the fake gave; the record is left incomplete.
GalleryRecord with_pending(GalleryCommands& t, int n, std::int64_t expiry_override = 0) {
    GalleryRecord r = t.online(RecordState::incomplete);
    json::Array decls;
    for (int i = 0; i < n; ++i) {
        json::Object d;
        d.insert_or_assign("kind", json::Value("photo"));
        d.insert_or_assign("name", json::Value("p" + std::to_string(i) + ".jpg"));
        // The declared size must match the copy written below and the size in its PendingUpload.
        // For i = 2 that is p2.jpg with 102 bytes, stored as 00002.webp and filled with the letter
        // c.
        d.insert_or_assign("bytes", json::Value(100 + i));
        decls.push_back(json::Value(std::move(d)));
    }
    json::Object body;
    body.insert_or_assign("items", json::Value(std::move(decls)));
    auto declared =
        t.api.send("POST", t.api.gallery_url(r.id, "/items").value(), kToken,
                   json::write_compact(json::Value(std::move(body))), api::Retry::NonRepeatable, api::NEVER);
    auto permits = wire::read<wire::Permits>(declared->body).value();
    const auto scratch = t.home.cache_dir() / "gallery-upload" / r.id;
    std::filesystem::create_directories(scratch);
    for (int i = 0; i < n; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "%05d.webp", i);
        std::ofstream(scratch / file, std::ios::binary)
            << std::string(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26));
        // Permits are paired with the declared items by position, so this relies on the fake
        // answering in the order of the declarations.
        const auto& permit = permits.items[static_cast<std::size_t>(i)];
        r.items.push_back({permit.id,
                           wire::ItemKind::photo,
                           permit.name,
                           std::nullopt,
                           std::nullopt,
                           {},
                           PendingUpload{file, static_cast<std::uint64_t>(100 + i), permit.upload_url,
                                         expiry_override != 0 ? expiry_override : permit.expires_at}});
    }
    EXPECT_TRUE(t.store.save(r).has_value());
    return r;
}

// What one followed run printed: the progress messages in order and the command's own reply. ok
// stays false when no reply line with "ok" was seen, and all joins both output streams for failure
// texts and for searches for leaked addresses.
struct Followed {
    std::vector<json::Value> messages;
    json::Value reply;
    bool ok = false;
    std::string all;
};

Followed resume(GalleryCommands& t, const std::string& id) {
    // Runs the command with --follow, so the output holds both the reply and the messages sent to
    // the progress channel.
    auto run = t.home.run({"--follow", "gallery_resume", R"({"id":")" + id + R"(","onProgress":"__CHANNEL__:1"})"});
    Followed out;
    out.all = run.out + run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        auto value = json::parse(line);
        // Lines that are not JSON are skipped here but remain in all, so the searches still cover
        // them.
        if (!value) continue;
        if (const json::Value* message = value->find("message")) out.messages.push_back(*message);
        if (const json::Value* ok = value->find("ok")) {
            out.ok = true;
            out.reply = *ok;
        }
    }
    return out;
}

TEST_F(GalleryCommands, ResumeSendsThePendingCopiesAndLeavesTheGalleryOpen) {
    GalleryRecord r = with_pending(*this, 25);
    auto run = resume(*this, r.id);
    ASSERT_TRUE(run.ok) << run.all;
    // The reply reports uploading, while the outcome arrives in the last message. A test must
    // therefore look at both.
    EXPECT_EQ(*run.reply.find("state")->as_string(), "uploading");
    ASSERT_FALSE(run.messages.empty());
    const json::Value& last = run.messages.back();
    EXPECT_EQ(json::write_compact(last),
              R"({"phase":"finished","gallery":")" + r.id + R"(","state":"open","error":null})");
    // The message just before the finished one must report all 25 items done.
    EXPECT_EQ(*run.messages[run.messages.size() - 2].find("done")->as_u64(), 25u);
    // No pre-signed address in any reply or message.
    EXPECT_EQ(run.all.find("sig="), std::string::npos);

    const json::Value galleries = fake_get("/__fake/galleries");
    for (const auto& g : *galleries.as_array()) {
        if (*g.find("id")->as_string() != r.id) continue;
        const auto& items = *g.find("items")->as_array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(*items[i].find("uploaded")->as_bool());
            // Rebuilds each copy's bytes from its index as with_pending() wrote them: item 24 is
            // 124 times the letter y. Equal digests show that every copy arrived whole and under
            // its own item.
            EXPECT_EQ(*items[i].find("digest")->as_string(),
                      platform::blake3_hex(std::string(100 + i, static_cast<char>('a' + i % 26))));
        }
    }
    const auto stored = store.load(r.id).value();
    EXPECT_EQ(stored.state, RecordState::open);
    for (const auto& item : stored.items) EXPECT_FALSE(item.pending.has_value());
    // Once all is sent, the scratch folder goes and no item is pending, which is why a second
    // resume has nothing to do.
    EXPECT_FALSE(std::filesystem::exists(home.cache_dir() / "gallery-upload" / r.id));
    EXPECT_EQ(home.invoke("gallery_resume", R"({"id":")" + r.id + R"(","onProgress":"__CHANNEL__:1"})").error_text(),
              "gallery.bad_request: nothing to resume");
    (void)keychain->remove("gallery-pin-" + r.id);
}

TEST_F(GalleryCommands, ResumeRenewsPermitsThatRunOutAndRetriesRefusedCopies) {
    // Permits about to run out are renewed before any upload; a copy refused once is renewed and
    // sent in the next cycle.
    GalleryRecord r = with_pending(*this, 3, gallery_now() + 60000);
    // With a count of 1 only one upload is refused; the other copies go through in the first
    // cycle.
    fake_post("/__fake/fault", R"({"route":"upload","status":403,"error":"permit_expired","count":1})");
    auto run = resume(*this, r.id);
    ASSERT_TRUE(run.ok) << run.all;
    EXPECT_EQ(*run.messages.back().find("state")->as_string(), "open") << run.all;
    const json::Value log = fake_get("/__fake/requests");
    std::vector<std::string> routes;
    for (const auto& entry : *log.as_array()) {
        const std::string route = *entry.find("route")->as_string();
        if (route == "permits" || route == "upload") routes.push_back(route);
    }
    // One renewal, three uploads of which one is refused, a second renewal and one repeated
    // upload: 2 permits and 4 uploads make 6. Apart from the first entry, the order is not
    // checked.
    ASSERT_GE(routes.size(), 6u);
    EXPECT_EQ(routes.front(), "permits");
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "permits"), 2);
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "upload"), 4);
    (void)keychain->remove("gallery-pin-" + r.id);
}

TEST_F(GalleryCommands, ResumeFailuresEndIncomplete) {
    struct Case {
        std::string name;
        std::string fault;  // injected before the run, or ""
        bool remove_copy;
        std::string error;
    };
    // Each case leads to its own error text. A count of -1 keeps the fault active until the faults
    // are reset.
    const Case cases[] = {
        {"a copy is gone", "", true, "gallery.copies_gone: a web copy is no longer on this computer"},
        {"refused every cycle", R"({"route":"upload","status":403,"count":-1})", false,
         "gallery.resume_unavailable: upload permits keep running out"},
        {"no renewal", R"({"route":"permits","status":404,"count":-1})", false,
         "gallery.resume_unavailable: the server gives no new upload permits"},
        {"service down", R"({"route":"upload","status":500,"error":"broken","count":-1})", false,
         "gallery.server.broken: HTTP 500"},
    };
    for (const auto& c : cases) {
        // The renewal case needs permits that have already run out, or the permits route would not
        // be needed before uploading. It is picked by its name, so the two strings must stay
        // equal.
        GalleryRecord r = with_pending(*this, 2, c.name == "no renewal" ? 1 : 0);
        if (c.remove_copy) std::filesystem::remove(home.cache_dir() / "gallery-upload" / r.id / "00001.webp");
        if (!c.fault.empty()) fake_post("/__fake/fault", c.fault);
        auto run = resume(*this, r.id);
        // The command itself succeeds even when the upload fails; the failure is carried by the
        // finished message.
        ASSERT_TRUE(run.ok) << c.name << run.all;
        EXPECT_EQ(
            json::write_compact(run.messages.back()),
            R"({"phase":"finished","gallery":")" + r.id + R"(","state":"incomplete","error":")" + c.error + R"("})")
            << c.name;
        // The record stays incomplete and the scratch folder is kept, so the remaining copies are
        // still there for another resume.
        EXPECT_EQ(store.load(r.id).value().state, RecordState::incomplete) << c.name;
        EXPECT_TRUE(std::filesystem::exists(home.cache_dir() / "gallery-upload" / r.id)) << c.name;
        EXPECT_EQ(run.all.find("sig="), std::string::npos) << c.name;
        // Without this a lasting fault would carry over into the next case, as all cases share one
        // fake.
        fake_post("/__fake/reset-faults", "{}");
        (void)keychain->remove("gallery-pin-" + r.id);
    }
}

TEST_F(GalleryCommands, RefreshTakesInTheClientsAnswerOnceAndSettlesGoneGalleries) {
    GalleryRecord r = online();
    // The name ends in a right-to-left override, written as a JSON escape because raw strings
    // leave it untouched; it must be gone when the record returns "Ada". The unknown "later" field
    // must not make the answer unreadable.
    fake_post(
        "/__fake/answer",
        R"({"id":")" + r.id +
            R"(","result":{"client":{"name":"Ada\u202e","submittedAt":5},"selection":[{"id":"p1","name":"a.jpg"}],)"
            R"("approvals":[],"album":{},"later":1}})");
    const std::string args = R"({"id":")" + r.id + R"("})";
    auto first = home.invoke("gallery_refresh", args);
    ASSERT_TRUE(first.ok) << first.line;
    EXPECT_TRUE(*first.value.find("newResult")->as_bool());
    const json::Value& record = *first.value.find("record");
    ASSERT_EQ(record.find("results")->as_array()->size(), 1u);
    EXPECT_EQ(*(*record.find("results")->as_array())[0].find("result")->find("client")->find("name")->as_string(),
              "Ada");
    EXPECT_EQ(*record.find("keyId")->as_string(), store::key_id("acct_1"));
    EXPECT_FALSE(record.find("status")->is_null());
    // The same answer fetched again must not count as new.
    EXPECT_FALSE(*home.invoke("gallery_refresh", args).value.find("newResult")->as_bool());

    // A failed answer fetch leaves the file exactly as it was.
    const auto file = home.data_dir() / "galleries" / (r.id + ".json");
    // The whole text is kept, so even a small rewrite, such as a changed status, would be noticed
    // after the failed fetch.
    const std::string before = read_text(file);
    fake_post("/__fake/fault", R"({"route":"result","status":400,"error":"bad"})");
    EXPECT_EQ(home.invoke("gallery_refresh", args).error_text(), "gallery.server.bad: HTTP 400");
    EXPECT_EQ(read_text(file), before);

    // Gone: 410 is expired (the PIN leaves the keychain, the scratch folder goes); a gallery the
    // service never knew, made under this account, is deleted.
    std::filesystem::create_directories(home.cache_dir() / "gallery-upload" / r.id);
    fake_post("/__fake/fault", R"({"route":"status","status":410,"error":"gone"})");
    auto expired = home.invoke("gallery_refresh", args);
    ASSERT_TRUE(expired.ok) << expired.line;
    EXPECT_EQ(*expired.value.find("record")->find("state")->as_string(), "expired");
    EXPECT_EQ(*expired.value.find("record")->find("pin")->as_string(), "");
    EXPECT_EQ(pin_in_keychain(r.id), "<none>");
    EXPECT_FALSE(std::filesystem::exists(home.cache_dir() / "gallery-upload" / r.id));

    GalleryRecord unknown = online();
    // Keeps the key of acct_1, so the service not knowing this id settles it as deleted. The same
    // situation under another account's key gives unmanaged in the actions test.
    unknown.id = "yyyyyyyyyyyyyyyyyyyyyyyyyy";
    ASSERT_TRUE(store.save(unknown).has_value());
    auto deleted = home.invoke("gallery_refresh", R"({"id":")" + unknown.id + R"("})");
    ASSERT_TRUE(deleted.ok) << deleted.line;
    EXPECT_EQ(*deleted.value.find("record")->find("state")->as_string(), "deleted");
}

TEST_F(GalleryCommands, RemoveAndCleanup) {
    // Still open, so removal from the list must be refused.
    GalleryRecord live = online();
    EXPECT_EQ(home.invoke("gallery_remove", R"({"id":")" + live.id + R"("})").error_text(),
              "gallery.bad_request: only an expired or deleted gallery leaves the list");

    const auto scratch = home.cache_dir() / "gallery-upload";
    GalleryRecord ended = online(RecordState::expired);
    std::filesystem::create_directories(scratch / ended.id);
    ASSERT_TRUE(home.invoke("gallery_remove", R"({"id":")" + ended.id + R"("})").ok);
    EXPECT_FALSE(std::filesystem::exists(scratch / ended.id));
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "galleries" / (ended.id + ".json")));

    // Scratch folders: "new" stays, one whose gallery still has a pending item stays, the rest go;
    // a link inside an orphan folder is removed without touching what it points to.
    GalleryRecord pending = online();
    pending.items.push_back({"i1",
                             wire::ItemKind::photo,
                             "a.jpg",
                             "a",
                             std::nullopt,
                             {},
                             PendingUpload{"00000.webp", 1, fake.base() + "/v1/upload/x", 0}});
    ASSERT_TRUE(store.save(pending).has_value());
    // Has no pending item, but unfinished is set, and that is what cleanup must settle: the record
    // ends as deleted.
    GalleryRecord half = online(RecordState::incomplete);
    half.unfinished = true;
    ASSERT_TRUE(store.save(half).has_value());
    std::filesystem::create_directories(scratch / "new");
    std::filesystem::create_directories(scratch / pending.id);
    std::filesystem::create_directories(scratch / "orphan");
    const auto outside = home.root() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    // A removal that followed this link would delete keep.txt in the folder outside.
    std::filesystem::create_directory_symlink(outside, scratch / "orphan" / "link");

    auto cleaned = home.invoke("gallery_cleanup");
    ASSERT_TRUE(cleaned.ok) << cleaned.line;
    // The reply is 1, although cleanup both removes the orphan folder and settles the unfinished
    // record.
    EXPECT_EQ(*cleaned.value.as_u64(), 1u);
    EXPECT_TRUE(std::filesystem::exists(scratch / "new"));
    EXPECT_TRUE(std::filesystem::exists(scratch / pending.id));
    EXPECT_FALSE(std::filesystem::exists(scratch / "orphan"));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
    EXPECT_EQ(store.load(half.id).value().state, RecordState::deleted);
    for (const auto& id : {live.id, pending.id}) (void)keychain->remove("gallery-pin-" + id);
}

}  // namespace
}  // namespace folio_harbor::gallery
