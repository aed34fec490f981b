// A new gallery's preparation and opening: file names by item index, the limits, skipped photos,
// the progress count, the cancel, the names shown, the request rules, and the declarations in
// batches against the fake service.

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "gallery/commands.hpp"
#include "gallery/upload.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "support/fake_service/fake_service_process.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_album.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::gallery::upload {
namespace {

namespace ct = culling_engine::test;
namespace fs = std::filesystem;

// Each number gives both the spread's id, such as s7, and its spread_number, so a test can tell
// which of the two a result was made from.
domain::album::Album album_of(std::vector<std::uint64_t> numbers) {
    domain::album::Album album = test_support::blank_album();
    for (const auto number : numbers) {
        domain::album::Spread spread = test_support::two_page_spread(fmt::format("s{}", number), 20, 20, 1);
        spread.spread_number = number;
        spread.background = domain::album::SolidBackground{"#336699"};
        album.spreads.push_back(spread);
    }
    return album;
}

// Runs prepare against scratch space. The target folder is made up front because prepare does not
// create it, and the progress records are kept for the tests to inspect.
struct Prep : ::testing::Test {
    test_support::ScratchDir dir;
    fs::path folder = fs::path(dir.path("new"));
    std::vector<json::Value> progress;
    Prep() { fs::create_directories(folder); }

    // The frame has a camera JPEG and no RAW. With readable off the file exists but holds 64
    // letters, so the photo fails in decoding and not for want of a file.
    culling_engine::signals::CullFrame photo(const std::string& stem, bool readable = true) {
        const fs::path path = dir.path(stem + ".jpg");
        ct::write_file(path, readable ? ct::camera_jpeg({}, 320, 240) : ct::Bytes(64, 'x'));
        return {stem, std::nullopt, path};
    }
    std::expected<Prepared, GalleryError> run(const Job& job, std::size_t threads = 4, std::size_t items = kMaxItems,
                                              std::uint64_t bytes = kMaxBytes, bool cancelled = false) {
        std::atomic<bool> cancel{cancelled};
        // The callback appends without a lock, so prepare must not call it from two threads at
        // once.
        return prepare(job, folder, threads, items, bytes, cancel,
                       [this](const json::Value& record) { progress.push_back(record); });
    }
};

TEST_F(Prep, FilesFollowTheItemIndexAndSkippedPhotosLeaveTheirNumber) {
    Job job;
    job.photos = {photo("IMG_1"), photo("IMG_2", false), photo("IMG_3")};
    // These flags run alongside the photos by position, so the third photo, item 2, is the
    // recommended one.
    job.recommended = {false, false, true};
    // Spreads take the indexes after the photos: 7 and 123 become items 3 and 4.
    job.album.emplace(album_of({7, 123}), preflight::assets::AssetIndex{});
    auto prepared = run(job);
    ASSERT_TRUE(prepared) << reply_text(prepared.error());
    const auto& copies = std::get<Copies>(*prepared);
    std::vector<std::string> files, names;
    for (const auto& m : copies.made) files.push_back(m.file), names.push_back(m.name);
    // The file name is the item index in five digits. Item 1 cannot be read, so 00001 is left out
    // and later files do not move up, which keeps names independent of the order in which threads
    // finish.
    EXPECT_EQ(files, (std::vector<std::string>{"00000.webp", "00002.webp", "00003.webp", "00004.webp"}));
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_1", "IMG_3", "spread-07", "spread-123"}));
    EXPECT_FALSE(fs::exists(folder / "00001.webp"));
    EXPECT_TRUE(copies.made[1].recommended);
    EXPECT_FALSE(copies.made[0].recommended);
    // The entry holds the spread's id, not its number or the shown name spread-07.
    EXPECT_EQ(copies.made[2].spread, "s7");
    EXPECT_EQ(copies.made[2].kind, wire::ItemKind::spread);
    ASSERT_EQ(copies.skipped.size(), 1u);
    EXPECT_EQ(copies.skipped[0], (Skipped{"IMG_2", SkipReason::unreadable, std::nullopt}));
    std::uint64_t sum = 0;
    for (const auto& m : copies.made) {
        EXPECT_EQ(fs::file_size(folder / m.file), m.bytes);
        sum += m.bytes;
    }
    EXPECT_EQ(copies.bytes, sum);
    // One record at the start and one per item, done rising by one whatever thread sent it.
    ASSERT_EQ(progress.size(), 6u);
    // A skipped photo still counts as done, so five items give the values 0 to 5.
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(json::write_compact(progress[i]), fmt::format(R"({{"phase":"copies","done":{},"total":5}})", i));
}

TEST_F(Prep, LimitsNothingToSendAndCancel) {
    Job many;
    // These frames have no files. With one item too many the count alone ends the run: no bytes
    // are counted and no progress is sent.
    many.photos.assign(1501, culling_engine::signals::CullFrame{"x", std::nullopt, std::nullopt});
    auto over = run(many);
    ASSERT_TRUE(over);
    const auto& limit = std::get<OverLimit>(std::get<Outcome>(*over));
    EXPECT_EQ(limit.items, 1501u);
    EXPECT_EQ(limit.bytes, 0u);
    EXPECT_TRUE(progress.empty());

    Job two;
    two.photos = {photo("A"), photo("B")};
    auto fits = run(two);
    // The size of the two copies is measured first and then used as the limit: exactly sum passes,
    // one byte less is refused. This needs the encoder to give the same sizes on every run.
    const std::uint64_t sum = std::get<Copies>(*fits).bytes;
    // The folder is emptied so that copies from the run before cannot play a part.
    fs::remove_all(folder), fs::create_directories(folder);
    EXPECT_TRUE(std::holds_alternative<Copies>(*run(two, 1, kMaxItems, sum)));
    fs::remove_all(folder), fs::create_directories(folder);
    auto too_big = run(two, 1, kMaxItems, sum - 1);
    const auto& big = std::get<OverLimit>(std::get<Outcome>(*too_big));
    // The total reported includes the copy that broke the limit.
    EXPECT_EQ(big.bytes, sum);
    EXPECT_EQ(big.items, 2u);

    Job none;
    // C has a file that does not decode and D has no file at all. With both photos skipped there
    // is no copy to send, and the reasons come back in photo order.
    none.photos = {photo("C", false), culling_engine::signals::CullFrame{"D", std::nullopt, std::nullopt}};
    auto nothing = run(none);
    const auto& empty = std::get<NothingToSend>(std::get<Outcome>(*nothing));
    EXPECT_EQ(empty.skipped, (std::vector<Skipped>{{"C", SkipReason::unreadable, std::nullopt},
                                                   {"D", SkipReason::noPreview, std::nullopt}}));

    EXPECT_TRUE(std::holds_alternative<Cancelled>(std::get<Outcome>(*run(two, 2, kMaxItems, kMaxBytes, true))));
}

TEST_F(Prep, ACopyThatCannotBeWrittenFailsThePreparation) {
    Job job;
    job.photos = {photo("A")};
    // With its folder gone no copy can be written. That is a failure of the whole run, unlike an
    // unreadable photo, which is only skipped.
    fs::remove_all(folder);
    auto failed = run(job);
    ASSERT_FALSE(failed);
    EXPECT_EQ(reply_text(failed.error()).rfind("gallery.disk: ", 0), 0u) << reply_text(failed.error());
}

TEST(CoupleNames, TheAlbumsNamesWinAndBlankIsNone) {
    Job job;
    job.names = "  Anna & Tom ";
    EXPECT_EQ(couple_names(job), "Anna & Tom");
    job.names = "   ";
    EXPECT_EQ(couple_names(job), std::nullopt);
    job.names = "Own";
    // Once there is an album, job.names no longer counts, even when the album has no names to
    // offer.
    job.album.emplace(album_of({1}), preflight::assets::AssetIndex{});
    EXPECT_EQ(couple_names(job), std::nullopt) << "an album without names gives none";
    // Only the first field is filled; it is trimmed and the empty ones add nothing.
    job.album->first.info = domain::album::AlbumInfo{" Ada ", "", ""};
    EXPECT_EQ(couple_names(job), "Ada");
}

TEST(CreateRequestCheck, RulesInOrder) {
    const std::string id = R"("studio":"North","contact":"n@x.example")";
    struct Case {
        std::string request;
        std::string error;  // "" passes
    };
    const std::string t200(200, 'a');
    const std::string album = json::write_compact(json::to_value(album_of({1})));
    // A title of 200 letters passes and 201 is refused. A selection limit may exceed the number of
    // frames: 1500 passes with one frame, while 0 is refused. In the last case 1 would be a valid
    // position in [0,2], but recommended holds frame numbers and must name one of the frames.
    const std::vector<Case> cases{
        {R"({"title":"W"})", "gallery.identity_required: a production gallery names the studio and its contact"},
        {R"({"title":"   ",)" + id + "}", "gallery.bad_request: title"},
        {R"({"title":")" + t200 + R"(",)" + id + R"(,"approval":true,"album":)" + album + "}", ""},
        {R"({"title":")" + t200 + R"(a",)" + id + "}", "gallery.bad_request: title"},
        {R"({"title":"W","studio":")" + std::string(81, 's') + R"(","contact":"c"})", "gallery.bad_request: studio"},
        {R"({"title":"W","studio":"a\nb","contact":"c"})", "gallery.bad_request: studio"},
        {R"({"title":"W",)" + id + R"(,"note":"a\u0007b","selection":{},"frames":[0]})",
         "gallery.badNote: a refused character, or longer than 600"},
        {R"({"title":"W",)" + id + R"(,"selection":{"limit":1500},"frames":[0]})", ""},
        {R"({"title":"W",)" + id + R"(,"selection":{"limit":0},"frames":[0]})", "gallery.bad_request: selection limit"},
        {R"({"title":"W",)" + id + R"(,"selection":{},"frames":[]})",
         "gallery.bad_request: photos go with the selection flow"},
        {R"({"title":"W",)" + id + R"(,"selection":{},"frames":[0,2],"recommended":[1]})",
         "gallery.bad_request: recommended frames go among the frames"},
    };
    for (const auto& c : cases) {
        auto request = json::read_from_text<commands::CreateRequest>(c.request);
        // The request must parse first, so that the error compared below comes from check and not
        // from the reader.
        ASSERT_TRUE(request) << c.request << ": " << request.error().message();
        const auto checked = commands::check(*request, true);
        EXPECT_EQ(checked ? std::string() : reply_text(checked.error()), c.error) << c.request;
    }
    // Without the production flag a gallery may leave out its studio.
    auto plain = json::read_from_text<commands::CreateRequest>(
        R"({"title":"W","approval":true,"album":)" + json::write_compact(json::to_value(album_of({1}))) + "}");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(commands::check(*plain, false));
    // A repeated key, a missing title and a null flag are the reader's refusals.
    for (const char* bad : {R"({"title":"a","title":"b"})", R"({"studio":"x"})", R"({"title":"a","approval":null})"})
        EXPECT_FALSE(json::read_from_text<commands::CreateRequest>(bad)) << bad;
}

TEST(OpenGallery, DeclaresInBatchesOfFortyAndRecordsThePermits) {
    test_support::FakeService fake;
    test_support::ScratchDir dir;
    auto api = api::Api::create(fake.base()).value();
    auto keychain = std::make_shared<platform::keychain::MemoryKeychain>();
    const Store store(fs::path(dir.path("galleries")), keychain);
    const fs::path root = dir.path("uploads");
    Copies copies;
    copies.folder = root / "new";
    fs::create_directories(copies.folder);
    // 85 items make batches of 40, 40 and 5, hence the three declarations counted below.
    for (std::size_t i = 0; i < 85; ++i) {
        Made m;
        m.index = i;
        m.name = fmt::format("IMG_{}", i);
        m.file = copy_file_name(i);
        m.photo = m.name;
        m.bytes = 10;
        // One box with both ids is enough to show which of them is sent to the service.
        if (i == 0) m.boxes = {wire::SpreadBox{"e.0123", 0.1, 0.2, 0.3, 0.4, std::string("my element")}};
        ct::write_file(copies.folder / m.file, ct::Bytes(10, 'w'));
        copies.made.push_back(m);
    }
    Job job;
    job.title = "W";
    job.note = "Pick";
    job.selection = wire::SelectionMode{};
    const std::string token(52, 'a');
    auto opened = open(
        api, token, "acct_1", store, job, copies, root, api::NEVER, [] {}, 1234);
    ASSERT_TRUE(opened) << reply_text(opened.error());
    EXPECT_EQ(opened->state, RecordState::uploading);
    EXPECT_FALSE(opened->unfinished);
    EXPECT_EQ(opened->created_at, 1234);
    EXPECT_EQ(opened->items.size(), 85u);
    EXPECT_EQ(opened->items[0].boxes[0].element_id, "my element");
    EXPECT_EQ(opened->items[84].pending->file, "00084.webp");
    EXPECT_FALSE(opened->note_hidden) << "the fake echoes the note";
    // The copies have moved from new to a folder named by the gallery's id, where the bare file
    // names in pending find them.
    EXPECT_TRUE(fs::exists(root / opened->id / "00084.webp"));
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_EQ(store.load(opened->id).value().items.size(), 85u);

    auto got = api.send("GET", fake.base() + "/__fake/requests", "x", std::nullopt, api::Retry::Repeatable, api::NEVER);
    std::size_t declarations = 0;
    const json::Value log = json::parse(got->body).value();
    // The comparison adds 1 for an entry whose route is items and 0 for other requests in the
    // fake's log.
    for (const auto& entry : *log.as_array()) declarations += *entry.find("route")->as_string() == "items";
    EXPECT_EQ(declarations, 3u);
    // The element id stays local.
    EXPECT_EQ(declare_body(std::span(copies.made).first(1)).find("my element"), std::string::npos);
    EXPECT_NE(declare_body(std::span(copies.made).first(1)).find(R"("photoId":"e.0123")"), std::string::npos);
}

}  // namespace
}  // namespace folio_harbor::gallery::upload
