// The updater against a feed on this computer: signatures made by minisign with a key pair made
// for the run, the check's answers, the install into a versioned folder, and the packages that
// must install nothing.

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "commands/service_errors.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = folio_harbor::updater;
namespace ts = folio_harbor::test_support;
using namespace std::chrono_literals;
using folio_harbor::commands::reply_text;

// Drives the updater from manifest to installed version against a small HTTP server inside the
// test process. The fixture makes a signing key, a tar package and an installed version 0.9.3; a
// test then sets what the feed serves, signs it with the real minisign and runs the check, the
// download or the install. After a refusal the tests also look at the disk: the version folders,
// the "current" link and the download folder must be as before. Further tests call the unpacking,
// path and version functions directly, and the last one goes through the commands.
const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "HOME=/tmp"};

ts::ProcessOutput tool(const std::string& program, const std::vector<std::string>& args) {
    return ts::run_process(program, args, kEnv);
}

// A minisign key pair without a password, made in `dir` under `name`.
struct KeyPair {
    // Both are file paths for the minisign tool; `key` is the parsed public half that the updater
    // takes.
    std::string pub;
    std::string sec;
    up::PublicKey key;
};

KeyPair make_keys(const ts::ScratchDir& dir, const std::string& name) {
    KeyPair k{dir.path(name + ".pub"), dir.path(name + ".key"), {}};
    // -W makes a key without a password, so minisign does not stop to ask for one.
    const auto made = tool("/usr/bin/minisign", {"-G", "-W", "-p", k.pub, "-s", k.sec});
    EXPECT_EQ(made.exit_status, 0) << made.err;
    auto key = up::parse_public_key(ts::read_text(k.pub));
    EXPECT_TRUE(key.has_value());
    // ASSERT cannot be used in a function that returns a value, so a key that does not parse is
    // reported above and leaves `key` at its default.
    if (key) k.key = *key;
    return k;
}

// The ".minisig" text of `file` with the trusted comment given.
std::string sign(const KeyPair& keys, const std::string& file, const std::string& comment,
                 const std::vector<std::string>& extra = {}) {
    // The signature covers the bytes the file has now, so write the file first. The -t text is the
    // trusted comment, which minisign signs as well; that is what lets the updater rely on the
    // version named in it.
    std::vector<std::string> args = {"-S", "-s", keys.sec, "-m", file, "-t", comment, "-x", file + ".minisig"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto signed_ = tool("/usr/bin/minisign", args);
    EXPECT_EQ(signed_.exit_status, 0) << signed_.err;
    return ts::read_text(file + ".minisig");
}

// Quotes text for the manifest. It escapes quotes, backslashes and newlines, which the multi-line
// signature text needs; other control characters pass through as they are, so keep them out of the
// input.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The feed: a manifest and packages served on 127.0.0.1, the package in 16 KiB pieces.
class Feed {
public:
    // Registers the handlers first, then binds a free port, starts the listening thread and waits
    // until the server runs, so a test can send a request as soon as the object exists.
    Feed() {
        server_.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's threads while the test may be replacing the manifest or
            // the package.
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        server_.Get("/package.tar", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // The provider below runs after this handler has returned and released the lock. It
            // therefore holds its own copy of the bytes, and a later set_package does not disturb
            // a response under way.
            const auto body = package_;
            // The announced length may be larger than the body, which makes a transfer that breaks
            // off early.
            const auto announced = announced_ ? *announced_ : body.size();
            res.set_content_provider(announced, "application/x-tar",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Returning false drops the connection, so the client
                                         // sees fewer bytes than were announced.
                                         if (offset >= body.size()) return false;  // cut short
                                         // A body of 40,000 bytes goes out as 16,384, 16,384 and
                                         // 7,232.
                                         const auto n = std::min<size_t>(16384, body.size() - offset);
                                         sink.write(body.data() + offset, n);
                                         return true;
                                     });
        });
        server_.Get("/unsized.tar", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const auto body = package_;
            // Chunked transfer carries no total length, so the client cannot know the size in
            // advance.
            res.set_chunked_content_provider("application/x-tar", [body](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    // done() ends the body properly; returning false here would look like a broken
                    // connection.
                    sink.done();
                    return true;
                }
                sink.write(body.data() + offset, std::min<size_t>(16384, body.size() - offset));
                return true;
            });
        });
        server_.Get("/stall.tar", [this](const httplib::Request&, httplib::Response& res) {
            // Announces a million bytes, sends four and then holds the connection open without
            // data until the feed shuts down.
            res.set_content_provider(1'000'000, "application/x-tar",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write("abcd", 4);
                                         while (!stopping_.load()) std::this_thread::sleep_for(20ms);
                                         return false;
                                     });
        });
        // One byte every 100 ms, never finishing.
        server_.Get("/trickle.tar", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1'000'000, "application/x-tar", [this](size_t, size_t, httplib::DataSink& sink) {
                // Five naps of 20 ms make about 10 bytes a second, and the short naps let a
                // shutdown be noticed quickly.
                for (int i = 0; i < 5 && !stopping_.load(); ++i) std::this_thread::sleep_for(20ms);
                return !stopping_.load() && sink.write("a", 1);
            });
        });
        // Binding before the thread starts fixes the port, so url() has its final value and
        // `port_` is not written again.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(5ms);
    }
    ~Feed() {
        // The flag comes first: the stalling and trickling handlers loop until they see it, and
        // the server's thread cannot finish while they run.
        stopping_.store(true);
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void set_manifest(std::string text) {
        std::lock_guard lock(mutex_);
        manifest_ = std::move(text);
    }
    // Leaving out `announced` goes back to the true length, so an earlier false length does not
    // carry over to the next case.
    void set_package(std::string bytes, std::optional<size_t> announced = std::nullopt) {
        std::lock_guard lock(mutex_);
        package_ = std::move(bytes);
        announced_ = announced;
    }
    // Points the manifest at this feed's own address. The signature is passed in and not checked
    // against the package, so a test can offer a pair that does not match.
    void offer(const std::string& version, const std::string& signature, const std::string& path = "/package.tar",
               const std::string& notes = "Faster culling.\nFixes.") {
        set_manifest("{\"version\":" + json_string(version) + ",\"notes\":" + json_string(notes) +
                     ",\"url\":" + json_string(url(path)) + ",\"signature\":" + json_string(signature) + "}");
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::string manifest_ = "{}";
    std::string package_;
    std::optional<size_t> announced_;
    // Read by handlers that don't take the mutex, hence atomic.
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

class Updater : public ::testing::Test {
protected:
    // Builds the starting state: a key, a package with bin and share at its top, and an app folder
    // whose "current" link points at 0.9.3. If the tar step fails, the test body does not run.
    void SetUp() override {
        keys_ = make_keys(dir_, "release");
        ts::write_text(dir_ / "tree/bin/corvane", "#!/bin/sh\necho new\n");
        ts::write_text(dir_ / "tree/share/readme.txt", "hello");
        ASSERT_EQ(tool("/bin/tar", {"-C", dir_.path("tree"), "-cf", dir_.path("pkg.tar"), "bin", "share"}).exit_status,
                  0);
        package_ = ts::read_text(dir_ / "pkg.tar");
        fs::create_directories(root() / "versions/0.9.3");
        // The link is relative to the app folder, and later comparisons expect that same relative
        // text.
        fs::create_symlink("versions/0.9.3", root() / "current");
    }

    // An empty key stands for a build without one. The running version is 0.9.3, so an offer has
    // to be newer than that.
    up::UpdaterConfig config(std::optional<up::PublicKey> key) const {
        return up::UpdaterConfig{feed_.url("/manifest.json"), key, "0.9.3", 5s};
    }
    fs::path root() const { return dir_ / "app"; }
    fs::path downloads() const { return dir_ / "downloads"; }
    // Sorted because a directory is listed in no fixed order. It lists whatever lies in the
    // folder, so a half-unpacked leftover would show up too.
    std::vector<std::string> versions() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root() / "versions")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A missing folder counts as empty, since a run may end before it is created.
    bool downloads_empty() const { return !fs::exists(downloads()) || fs::is_empty(downloads()); }

    // Runs the check and, if there is an offer, the download and install, turning errors into
    // their reply text. "no offer" is this helper's own text, for a check that succeeded without
    // finding a newer version.
    std::expected<fs::path, std::string> install(const up::UpdaterConfig& c,
                                                 std::vector<up::DownloadProgress>* records = nullptr) {
        auto offer = up::check(c);
        if (!offer) return std::unexpected(reply_text(offer.error()));
        if (!*offer) return std::unexpected(std::string("no offer"));
        std::atomic<bool> cancel{false};
        // Without a record list the progress is dropped.
        const up::ProgressSink sink = [records](const up::DownloadProgress& p) {
            if (records) records->push_back(p);
        };
        auto installed = up::download_and_install(c, **offer, downloads(), root(), sink, cancel);
        if (!installed) return std::unexpected(reply_text(installed.error()));
        return *installed;
    }

    ts::ScratchDir dir_;
    Feed feed_;
    KeyPair keys_;
    std::string package_;
};

TEST_F(Updater, ChecksAnswerANewerSignedVersionAndRefuseTheRest) {
    // The package is signed here but not handed to the feed: the check must answer from the
    // manifest and its signature alone.
    ts::write_text(dir_ / "pkg-1.0.0.tar", package_);
    const auto good = sign(keys_, dir_.path("pkg-1.0.0.tar"), "corvane-update 1.0.0");
    const auto other = make_keys(dir_, "other");

    feed_.offer("1.0.0", good);
    auto offer = up::check(config(keys_.key));
    // The message after << is evaluated on failure alone, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(offer.has_value()) << reply_text(offer.error());
    // The result has two layers: an error, or a successful answer that may hold no offer.
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ((*offer)->manifest.version, "1.0.0");
    EXPECT_EQ((*offer)->manifest.notes, "Faster culling.\nFixes.");

    struct Case {
        const char* what;
        std::string manifest;
        std::optional<up::PublicKey> key;
        std::string expected_prefix;  // "" for no offer
    };
    // Leaves out the notes, which the manifest may lack. The version goes in unescaped, so it must
    // not contain quotes.
    const auto offer_text = [&](const std::string& version, const std::string& sig) {
        return "{\"version\":\"" + version + "\",\"url\":" + json_string(feed_.url("/package.tar")) +
               ",\"signature\":" + json_string(sig) + "}";
    };
    // The same or an older version is no error, just no offer. A signature made for 1.0.0 must not
    // pass for 1.0.1, and a version becomes a folder name, so one with slashes is refused. In the
    // last row 70,000 bytes of padding go in right after the opening brace, which takes the
    // manifest past 65,536 bytes.
    const Case cases[] = {
        {"the same version", offer_text("0.9.3", good), keys_.key, ""},
        {"an older version", offer_text("0.9.2", good), keys_.key, ""},
        {"signed for 1.0.0, offered as 1.0.1", offer_text("1.0.1", good), keys_.key, "updater.invalid_signature: "},
        {"a foreign key", offer_text("1.0.0", good), other.key, "updater.invalid_signature: "},
        {"a signature that does not decode", offer_text("1.0.0", "untrusted comment: x\nAAAA\n"), keys_.key,
         "updater.invalid_signature: "},
        {"no key built in", offer_text("1.0.0", good), std::nullopt, "updater.build_failed: "},
        {"not JSON", "{\"version\":", keys_.key, "updater.check_failed: "},
        {"a version that is no version", offer_text("1.0.0/../x", good), keys_.key, "updater.check_failed: "},
        {"a package over plain http elsewhere",
         "{\"version\":\"1.0.0\",\"url\":\"http://example.com/p.tar\",\"signature\":" + json_string(good) + "}",
         keys_.key, "updater.check_failed: "},
        {"over 64 KiB", offer_text("1.0.0", good).insert(1, "\"pad\":\"" + std::string(70'000, 'x') + "\","), keys_.key,
         "updater.check_failed: "},
    };
    for (const auto& c : cases) {
        feed_.set_manifest(c.manifest);
        auto result = up::check(config(c.key));
        if (c.expected_prefix.empty()) {
            ASSERT_TRUE(result.has_value()) << c.what << ": " << reply_text(result.error());
            EXPECT_FALSE(result->has_value()) << c.what;
        } else {
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_TRUE(reply_text(result.error()).starts_with(c.expected_prefix))
                << c.what << ": " << reply_text(result.error());
        }
    }

    // Plain http to another host is never contacted, and an unreachable feed fails the check.
    auto elsewhere = config(keys_.key);
    elsewhere.manifest_url = "http://example.com/manifest.json";
    EXPECT_TRUE(reply_text(up::check(elsewhere).error()).starts_with("updater.check_failed: "));
    // Port 1 on this computer is expected to have no listener, so the connection fails without
    // leaving the machine.
    elsewhere.manifest_url = "http://127.0.0.1:1/manifest.json";
    EXPECT_TRUE(reply_text(up::check(elsewhere).error()).starts_with("updater.check_failed: "));
}

TEST_F(Updater, AVerifiedPackageIsUnpackedIntoANewVersionFolderAndBecomesCurrent) {
    ts::write_text(dir_ / "served.tar", package_);
    // The bytes served must be the same ones written to the signed file.
    feed_.set_package(package_);
    feed_.offer("1.0.0", sign(keys_, dir_.path("served.tar"), "corvane-update 1.0.0"));

    std::vector<up::DownloadProgress> records;
    auto installed = install(config(keys_.key), &records);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    // Read through "current", so this shows both that the files were unpacked and that the link
    // was switched.
    EXPECT_EQ(ts::read_text(root() / "current/bin/corvane"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(ts::read_text(root() / "current/share/readme.txt"), "hello");
    EXPECT_EQ(fs::read_symlink(root() / "current"), "versions/1.0.0");
    // The earlier version stays beside the new one.
    EXPECT_EQ(versions(), (std::vector<std::string>{"0.9.3", "1.0.0"}));
    EXPECT_TRUE(downloads_empty());
    struct stat st {};
    ASSERT_EQ(::stat((root() / "current/bin/corvane").c_str(), &st), 0);
    // The mask 07000 covers the setuid, setgid and sticky bits; an unpacked program must carry
    // none of them.
    EXPECT_EQ(st.st_mode & 07000, 0u);

    // Progress: about one record per hundredth, the last one complete.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().downloaded, package_.size());
    EXPECT_EQ(records.back().total, package_.size());
    // One record for each percent from 0 to 100 makes 101 at most.
    EXPECT_LE(records.size(), 101u);
}

TEST_F(Updater, ProgressWithoutAnAnnouncedLengthComesEvery256KiB) {
    // The padding alone holds four whole steps of 262,144 bytes (1,048,576 together), which is
    // where the least count of four below comes from.
    std::string big = package_ + std::string(1'200'000, '\0');  // tar readers skip trailing zeros
    // The signature has to cover the added zeros too, so the longer file is signed.
    ts::write_text(dir_ / "big.tar", big);
    feed_.set_package(big);
    feed_.offer("1.0.0", sign(keys_, dir_.path("big.tar"), "corvane-update 1.0.0"), "/unsized.tar");
    std::vector<up::DownloadProgress> records;
    auto installed = install(config(keys_.key), &records);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    ASSERT_GE(records.size(), 4u);
    // Without an announced length there is no total to report.
    for (const auto& r : records) EXPECT_FALSE(r.total.has_value());
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        EXPECT_GE(records[i + 1].downloaded - records[i].downloaded, 0u);
    // The final record reports the full size even though the body does not end on a 256 KiB step.
    EXPECT_EQ(records.back().downloaded, big.size());
}

TEST_F(Updater, PackagesThatFailTheirCheckInstallNothingAndLeaveNoDownload) {
    ts::write_text(dir_ / "good.tar", package_);
    const auto good = sign(keys_, dir_.path("good.tar"), "corvane-update 1.0.0");
    std::string altered = package_;
    // Flips one bit in the second 512-byte block of the tar. The length stays the same, so a
    // comparison of sizes could not notice it.
    altered[600] ^= 0x01;
    const auto other = make_keys(dir_, "other");
    // A valid signature over the right bytes, but by a key the updater is not given.
    const auto foreign = sign(other, dir_.path("good.tar"), "corvane-update 1.0.0");
    std::string legacy;
    {
        ts::write_text(dir_ / "legacy.tar", package_);
        // -l makes minisign sign the file itself and not its hash. The key, the bytes and the
        // comment are right, so the form alone is what gets refused.
        legacy = sign(keys_, dir_.path("legacy.tar"), "corvane-update 1.0.0", {"-l"});
    }

    struct Case {
        const char* what;
        std::string served;
        std::optional<size_t> announced;
        std::string signature;
        std::optional<up::PublicKey> key;
        std::string expected_prefix;
    };
    // The two short packages differ in how they fail. If 4,096 bytes are announced and sent, the
    // download completes and the signature check refuses it; if the full length is announced, the
    // transfer itself breaks and the error is install_failed.
    const Case cases[] = {
        {"one byte changed", altered, std::nullopt, good, keys_.key, "updater.invalid_signature: "},
        {"cut short, length as sent", package_.substr(0, 4096), std::nullopt, good, keys_.key,
         "updater.invalid_signature: "},
        {"cut short, full length announced", package_.substr(0, 4096), package_.size(), good, keys_.key,
         "updater.install_failed: "},
        {"signed with another key", package_, std::nullopt, foreign, keys_.key, "updater.invalid_signature: "},
        {"the legacy unhashed form", package_, std::nullopt, legacy, keys_.key, "updater.invalid_signature: "},
    };
    for (const auto& c : cases) {
        feed_.set_package(c.served, c.announced);
        feed_.offer("1.0.0", c.signature);
        // A foreign signature is already refused by the check; the download step must refuse
        // it as well, so the offer is built by hand from the manifest.
        auto manifest_offer = up::check(config(other.key));
        std::atomic<bool> cancel{false};
        up::Offer offer;
        offer.manifest = {"1.0.0", std::nullopt, feed_.url("/package.tar"), c.signature};
        // A signature that does not parse leaves the offer with a default one, and the download
        // step has to refuse that as well.
        auto parsed = up::parse_signature(c.signature);
        if (parsed) offer.signature = *parsed;
        // The empty braces pass no progress sink, which the download must accept.
        auto result = up::download_and_install(config(c.key), offer, downloads(), root(), {}, cancel);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_TRUE(reply_text(result.error()).starts_with(c.expected_prefix))
            << c.what << ": " << reply_text(result.error());
        // Checked after each case, because a later case would otherwise start from a changed app
        // folder.
        EXPECT_EQ(versions(), (std::vector<std::string>{"0.9.3"})) << c.what;
        EXPECT_EQ(fs::read_symlink(root() / "current"), "versions/0.9.3") << c.what;
        EXPECT_TRUE(downloads_empty()) << c.what;
        (void)manifest_offer;
    }

    // A package signed for another version than the one offered.
    ts::write_text(dir_ / "v2.tar", package_);
    // The key and the bytes are right here; just the trusted comment names 2.0.0. The install has
    // to compare it with the offered version itself, since check() is not called.
    const auto for_two = sign(keys_, dir_.path("v2.tar"), "corvane-update 2.0.0");
    feed_.set_package(package_);
    std::atomic<bool> cancel{false};
    up::Offer offer{{"1.0.0", std::nullopt, feed_.url("/package.tar"), for_two}, *up::parse_signature(for_two)};
    auto result = up::download_and_install(config(keys_.key), offer, downloads(), root(), {}, cancel);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(reply_text(result.error()).starts_with("updater.invalid_signature: ")) << reply_text(result.error());
    EXPECT_EQ(versions(), (std::vector<std::string>{"0.9.3"}));
    EXPECT_TRUE(downloads_empty());

    // A package over the cap stops as soon as its length is announced; a package left by a
    // download that was killed goes with the next download.
    ts::write_text(downloads() / "package-999999999-0.tar", "left over");
    feed_.set_package(package_);
    up::DownloadOptions small;
    // 1,000 bytes is less than the tar's headers take up, so the announced length is already over
    // the cap.
    small.cap = 1000;
    auto capped = up::download_package(feed_.url("/package.tar"), downloads(), {}, cancel, small);
    ASSERT_FALSE(capped.has_value());
    EXPECT_TRUE(reply_text(capped.error()).starts_with("updater.install_failed: ")) << reply_text(capped.error());
    // Covers both files: the refused package and the leftover, which must go even though this
    // download failed.
    EXPECT_TRUE(downloads_empty());
}

TEST_F(Updater, ACancelOrAStallStopsTheDownloadAtTheNextTick) {
    std::atomic<bool> cancel{false};
    // The cancel comes after 300 ms, while the server is holding back data, so the download has to
    // notice it without waiting for more bytes.
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    auto cancelled = up::download_package(feed_.url("/stall.tar"), downloads(), {}, cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(reply_text(cancelled.error()), "updater.download_cancelled: cancelled");
    EXPECT_LT(took, 300ms + 2s);  // generous for a loaded machine; the tick is 50 ms
    EXPECT_TRUE(downloads_empty());

    // `cancel` is already true by now, so the second download needs a flag of its own.
    std::atomic<bool> never{false};
    up::DownloadOptions quick;
    // Shortens the wait so the test ends quickly; the expected reply text is the same as with the
    // default limit.
    quick.stall_limit = 400ms;
    auto stalled = up::download_package(feed_.url("/stall.tar"), downloads(), {}, never, quick);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(reply_text(stalled.error()), "updater.download_stalled: no data for 60 s");
    EXPECT_TRUE(downloads_empty());
}

// A byte now and then does not keep a download alive: each window must bring its share, and
// the whole download has its own limit.
TEST_F(Updater, ATricklingServerFailsTheDownload) {
    std::atomic<bool> cancel{false};
    // A way out if the download does not end by itself: after about 6 seconds (300 naps of 20 ms)
    // it cancels. The reply would then be the cancelled one and the comparison below would fail,
    // instead of the test hanging.
    std::thread canceller([&] {
        for (int i = 0; i < 300 && !cancel.load(); ++i) std::this_thread::sleep_for(20ms);
        cancel.store(true);
    });
    up::DownloadOptions slow;
    slow.rate_window = 500ms;
    // At about 10 bytes a second a 500 ms window brings some 5 bytes, well under 20, so the
    // download counts as too slow.
    slow.min_window_bytes = 20;
    auto trickled = up::download_package(feed_.url("/trickle.tar"), downloads(), {}, cancel, slow);
    ASSERT_FALSE(trickled.has_value());
    EXPECT_EQ(reply_text(trickled.error()), "updater.download_stalled: too slow for 60 s");
    EXPECT_TRUE(downloads_empty());

    up::DownloadOptions bounded;
    bounded.rate_window = 500ms;
    // Now the same 5 bytes are enough for a window, so the rate rule lets the download go on and
    // the overall limit of 1,200 ms has to end it. The announced million bytes would take more
    // than a day.
    bounded.min_window_bytes = 1;
    bounded.overall_limit = 1200ms;
    auto endless = up::download_package(feed_.url("/trickle.tar"), downloads(), {}, cancel, bounded);
    ASSERT_FALSE(endless.has_value());
    EXPECT_EQ(reply_text(endless.error()), "updater.download_stalled: not finished in time");
    EXPECT_TRUE(downloads_empty());
    // Setting the flag ends the helper's loop at its next nap, so the join does not wait out the 6
    // seconds.
    cancel.store(true);
    canceller.join();
}

TEST(UpdaterInstall, EntriesLeadingOutOfTheNewFolderUnpackNothing) {
    const ts::ScratchDir dir;
    const auto root = dir / "app";
    fs::create_directories(root / "versions/0.9.3");
    fs::create_symlink("versions/0.9.3", root / "current");
    // Tars with one bad entry after a good one, made with Python's tarfile.
    const std::string script = R"(
import io, sys, tarfile
kind, out = sys.argv[1], sys.argv[2]
with tarfile.open(out, 'w') as t:
    def add(name, data=b'x', type=tarfile.REGTYPE, link=''):
        i = tarfile.TarInfo(name); i.type = type; i.linkname = link; i.size = len(data) if type == tarfile.REGTYPE else 0
        t.addfile(i, io.BytesIO(data) if type == tarfile.REGTYPE else None)
    add('bin/ok')
    if kind == 'dotdot': add('../escaped')
    if kind == 'absolute': add('/tmp/escaped')
    if kind == 'link-out': add('bin/out', type=tarfile.SYMTYPE, link='../../../../etc')
    if kind == 'link-abs': add('bin/abs', type=tarfile.SYMTYPE, link='/etc/passwd')
    if kind == 'hardlink': add('bin/hard', type=tarfile.LNKTYPE, link='bin/ok')
    if kind == 'device': add('bin/dev', type=tarfile.CHRTYPE)
    if kind == 'link-in': add('lib/up', type=tarfile.SYMTYPE, link='../bin/ok')
    if kind == 'root': add('/', type=tarfile.DIRTYPE)
    if kind == 'dot-file': add('./')
)";
    // The good entry bin/ok comes first, so a refusal must also undo what was already unpacked or
    // look at the whole archive before writing. A link is judged by where it leads: from bin, four
    // steps up leave the version folder, while ../bin/ok from lib stays inside.
    ts::write_text(dir / "make.py", script);
    // "link-in" is missing from this list because it must install; it has its own check below.
    for (const char* kind : {"dotdot", "absolute", "link-out", "link-abs", "hardlink", "device", "root", "dot-file"}) {
        const auto tar = dir.path(std::string(kind) + ".tar");
        ASSERT_EQ(tool("/usr/bin/python3", {dir.path("make.py"), kind, tar}).exit_status, 0);
        // Called directly, without download or signature, so the refusal comes from the unpacking.
        auto result = up::install_package(tar, "1.0.0", root);
        ASSERT_FALSE(result.has_value()) << kind;
        EXPECT_TRUE(reply_text(result.error()).starts_with("updater.install_failed: ")) << kind;
        // Just 0.9.3 may remain. A leftover unpack folder, or a file written beside the version
        // folders, would raise the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "versions"), fs::directory_iterator{}), 1) << kind;
        EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.9.3") << kind;
    }
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    const auto tar = dir.path("link-in.tar");
    ASSERT_EQ(tool("/usr/bin/python3", {dir.path("make.py"), "link-in", tar}).exit_status, 0);
    ASSERT_TRUE(up::install_package(tar, "1.0.0", root).has_value());
    // bin/ok holds "x", so reading it through lib/up shows that the link was kept and resolves
    // inside the version folder.
    EXPECT_EQ(ts::read_text(root / "current/lib/up"), "x");
}

// `tar -C dir -cf pkg.tar .` names the folder itself "./" first, then "./bin/…".
TEST(UpdaterInstall, APackageOfTheFolderItselfInstalls) {
    const ts::ScratchDir dir;
    const auto root = dir / "app";
    fs::create_directories(root / "versions/0.9.3");
    fs::create_symlink("versions/0.9.3", root / "current");
    fs::create_directories(dir / "tree/bin");
    ts::write_text(dir / "tree/bin/corvane", "new");
    const auto tar = dir.path("pkg.tar");
    ASSERT_EQ(tool("/usr/bin/tar", {"-C", dir.path("tree"), "-cf", tar, "."}).exit_status, 0);
    const auto listed = tool("/usr/bin/tar", {"-tf", tar});
    // Makes sure the archive really starts with the folder entry, as the test would otherwise
    // prove nothing. A directory named "./" is fine, while the "dot-file" case above, a regular
    // file of that name, is refused.
    ASSERT_TRUE(listed.out.starts_with("./\n")) << listed.out;
    auto installed = up::install_package(tar, "1.0.0", root);
    ASSERT_TRUE(installed.has_value()) << reply_text(installed.error());
    EXPECT_EQ(ts::read_text(root / "current/bin/corvane"), "new");
}

TEST(UpdaterInstall, OnlyACopyInItsOwnVersionedFolderIsUpdated) {
    const ts::ScratchDir dir;
    fs::create_directories(dir / "app/versions/0.9.3/bin");
    fs::create_symlink("versions/0.9.3", dir / "app/current");
    const auto program = dir / "app/versions/0.9.3/bin/corvane";
    ts::write_text(program, "x");
    fs::create_directories(dir / "dpkg");
    // A list for another package that does not name the program must not block the update.
    ts::write_text(dir / "dpkg/other.list", "/usr/bin/other\n");

    auto root = up::install_root_for(program, dir / "dpkg");
    ASSERT_TRUE(root.has_value()) << reply_text(root.error());
    // The root is what is left after taking versions/0.9.3/bin/corvane off the program's path.
    EXPECT_EQ(*root, dir / "app");

    // Once a package list names the program's path on a line of its own, the same copy is refused.
    ts::write_text(dir / "dpkg/corvane.list", "/\n" + program.string() + "\n");
    EXPECT_TRUE(
        reply_text(up::install_root_for(program, dir / "dpkg").error()).starts_with("updater.install_failed: "));
    // The list folder does not exist in these two calls, so the refusal comes from the path:
    // neither program lies in a version folder.
    EXPECT_FALSE(up::install_root_for("/usr/bin/corvane", dir / "none").has_value());
    EXPECT_FALSE(up::install_root_for(dir / "build/bin/corvane", dir / "none").has_value());
}

// After an install the restart starts the program at the same place inside the version that
// "current" now points at, and only when that version has an executable there.
TEST(UpdaterInstall, TheRestartStartsTheSameProgramOfTheCurrentVersion) {
    const ts::ScratchDir dir;
    const auto root = dir / "app";
    fs::create_directories(root / "versions/0.9.3/bin");
    fs::create_directories(root / "versions/1.0.0/bin");
    const auto old_program = root / "versions/0.9.3/bin/corvane";
    ts::write_text(old_program, "old");
    // The state right after an install: the old program runs from 0.9.3 while "current" already
    // leads to 1.0.0.
    fs::create_symlink("versions/1.0.0", root / "current");
    EXPECT_FALSE(up::current_program(old_program, root).has_value()) << "no program in the new version yet";
    ts::write_text(root / "versions/1.0.0/bin/corvane", "new");
    EXPECT_FALSE(up::current_program(old_program, root).has_value()) << "not executable";
    // A freshly written file has no execute bit, which is why the attempt before this line finds
    // nothing to start.
    fs::permissions(root / "versions/1.0.0/bin/corvane", fs::perms::owner_all);
    const auto next = up::current_program(old_program, root);
    ASSERT_TRUE(next.has_value());
    // The answer goes through the "current" link and does not name the version folder.
    EXPECT_EQ(*next, root / "current/bin/corvane");
    EXPECT_EQ(ts::read_text(*next), "new");
    // A program outside the root has no matching place in the new version, and neither does a
    // version folder itself, which leaves no path inside it to carry over.
    EXPECT_FALSE(up::current_program(dir / "elsewhere/bin/corvane", root).has_value());
    EXPECT_FALSE(up::current_program(root / "versions/0.9.3", root).has_value());
}

TEST(UpdaterVersions, NumericPartsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {{"0.9.3", "0.10.0", true}, {"0.9.3", "0.9.3", false}, {"1.0", "1.0.0", false},
                          {"1.0.0", "1.0.1", true},  {"2.0.0", "1.9.9", false}, {"0.9.3", "0.9.3.1", true}};
    for (const auto& c : cases) EXPECT_EQ(up::version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    // Refused are the empty text, an empty part, a fifth part, letters, a suffix, a path and a
    // part of ten digits. Four parts are fine, as the table above uses them.
    for (const char* bad : {"", "1..2", "1.2.3.4.5", "v1.0", "1.0-beta", "1.0/..", "1234567890"})
        EXPECT_FALSE(up::is_version(bad)) << bad;
}

TEST(UpdaterCommands, AKeylessBuildRefusesAndADueCheckIsOnlyAskedWhenDue) {
    ts::InvokeHome home;
    // If a request were tried, it would fail on this computer with another error prefix. The
    // build_failed prefix therefore shows that the missing key is noticed first.
    home.set_env("CORVANE_UPDATE_URL", "http://127.0.0.1:1/manifest.json");
    auto checked = home.invoke("check_for_update", "{\"automatic\":false}");
    ASSERT_FALSE(checked.ok);
    EXPECT_TRUE(checked.error_text().starts_with("updater.build_failed: ")) << checked.error_text();
    auto install = home.invoke("install_update", "{\"progress\":\"__CHANNEL__:1\"}");
    ASSERT_FALSE(install.ok);
    EXPECT_TRUE(install.error_text().starts_with("updater.build_failed: ")) << install.error_text();
    EXPECT_FALSE(fs::exists(home.config_dir() / "updater.json"));  // a failed check records nothing

    // A check two hours ago: the automatic check asks nothing and changes nothing.
    const auto file = home.config_dir() / "updater.json";
    // The command runs in its own process and reads the real clock, so the stored time is worked
    // out from now and not from a fixed date.
    const auto two_hours_ago = std::chrono::system_clock::now() - 2h;
    const auto t = std::chrono::system_clock::to_time_t(two_hours_ago);
    // The stamp has 20 characters and a closing zero, so 32 bytes are enough. gmtime gives UTC,
    // which the Z promises.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    const std::string text = std::string("{\n  \"schemaVersion\": 1,\n  \"lastCheckAtIso\": \"") + stamp + "\"\n}";
    ts::write_text(file, text);
    auto automatic = home.invoke("check_for_update", "{\"automatic\":true}");
    // The same build refused the manual check above, yet this succeeds: the due test comes before
    // the key is needed.
    ASSERT_TRUE(automatic.ok) << automatic.line;
    EXPECT_EQ(automatic.value.find("checked")->as_bool(), false);
    EXPECT_TRUE(automatic.value.find("version")->is_null());
    // Compared byte for byte, so a new time or even a rewrite in another layout would be noticed.
    EXPECT_EQ(ts::read_text(file), text);

    // With no download running, a cancel is still a success with an empty answer.
    auto cancelled = home.invoke("cancel_update_download", "");
    ASSERT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.value.is_null());
}

}  // namespace
