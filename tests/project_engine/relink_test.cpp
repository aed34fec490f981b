// Relinking moved photo folders: matches at the relative location, by name with the size
// and capture time, fingerprint tie-breaks, and what the walk refuses to look at.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stop_token>

#include "domain/album/create_album.hpp"
#include "image_engine/fast_fingerprint.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/relink.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace folio_harbor::project_engine::relink {
namespace {

namespace fs = std::filesystem;
namespace ps = persistence_service;

// A tiny JPEG carrying only an EXIF capture time, padded after its end with `padding`.
void write_jpeg(const fs::path& path, const std::string& captured, const std::string& padding = "") {
    // Creates missing parents, so a test can name any nested path straight away.
    fs::create_directories(path.parent_path());
    {
        // The inner scope closes and flushes this stream before Exiv2 opens the same file by name.
        std::ofstream out(path, std::ios::binary);
        // Start-of-image followed at once by end-of-image: the shortest byte run with JPEG
        // markers, four bytes and no pixels.
        const char bytes[] = {'\xFF', '\xD8', '\xFF', '\xD9'};
        out.write(bytes, sizeof bytes);
    }
    // Without a capture time the EXIF step is skipped, so the file is exactly four bytes plus the
    // padding.
    if (!captured.empty()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(path.string());
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = captured;
        image->setExifData(exif);
        image->writeMetadata();
#pragma GCC diagnostic pop
    }
    // Append mode keeps the image just written. The padding lies behind the end marker, so tests
    // can vary size and content without touching the EXIF data.
    std::ofstream(path, std::ios::binary | std::ios::app) << padding;
}

// Gives each test its own scratch folder and project file. A test writes photos, records them,
// moves files on disk, relinks, and then reads the outcome back through stored(). The scratch
// folder is declared before project_, because project_ is built from it.
class Relink : public ::testing::Test {
protected:
    Relink() : project_(s.path("P.albumproj")) {
        // EXPECT is used because the ASSERT macros contain a return statement that a constructor
        // cannot compile.
        EXPECT_TRUE(ps::save_album_atomic_from(test_support::guarded_project(project_),
                                               domain::album::get_default_album(), ps::FromExisting::Yes,
                                               std::nullopt));
    }

    // Records the photo as it is on disk now (size, fingerprint, optional capture time).
    void record(const std::string& id, const std::string& path, std::optional<std::string> captured = std::nullopt,
                std::optional<std::string> relative = std::nullopt) {
        // The photo must still exist at `path` when this runs: file_size throws on a missing file,
        // and the fingerprint result is dereferenced directly. Record first, move afterwards.
        storage::PhotoAssetRow row;
        row.id = id;
        row.source_folder_id = "f";
        // Every row names Old as its source folder, even p3, which lies in Old2. The first test
        // still expects p3 to be left alone, so a photo has to be chosen by its absolute path and
        // not by this field.
        row.source_folder_absolute_path = s.path("Old");
        row.absolute_path = path;
        // Mostly left empty, in which case the place below the old root has to come from the
        // absolute path.
        row.relative_path = std::move(relative);
        row.file_name = fs::path(path).filename().string();
        row.file_extension = "jpg";
        row.file_size_bytes = static_cast<std::int64_t>(fs::file_size(path));
        row.fast_fingerprint = image_engine::compute_fast_fingerprint(path)->fingerprint;
        row.captured_at_iso = std::move(captured);
        row.orientation_class = "square";
        rows_.push_back(row);
        // One row is synced per call and must add to what is stored: later checks find p1 after p2
        // and p3 have gone in.
        const std::vector one{row};
        // A failed ASSERT here leaves only record(), not the test that called it.
        ASSERT_TRUE(service_.sync_photo_assets(test_support::guarded_project(project_), one));
    }
    // Reads the photos back from the project, so tests check what was saved and not just what the
    // call replied. Keying by id makes the order of the list irrelevant. After a failed read the
    // map is empty and at() throws in the caller.
    std::map<std::string, storage::PhotoAssetRecord> stored() const {
        std::map<std::string, storage::PhotoAssetRecord> by_id;
        const auto records = service_.list_photo_assets(test_support::guarded_project(project_));
        EXPECT_TRUE(records);
        if (records) {
            for (const auto& r : *records) by_id[r.id] = r;
        }
        return by_id;
    }

    test_support::ScratchDir s;
    fs::path project_;
    ps::PersistenceService service_;
    std::vector<storage::PhotoAssetRow> rows_;
};

// The simple case: one rename moves the whole tree, so both photos below Old keep their relative
// places and need no search by name.
TEST_F(Relink, FolderMovedAsAWhole) {
    write_jpeg(s.path("Old/a/1.jpg"), "2024:05:01 10:00:00");
    write_jpeg(s.path("Old/b/2.jpg"), "");
    write_jpeg(s.path("Old2/3.jpg"), "");  // a sibling whose name only begins like the old root
    record("p1", s.path("Old/a/1.jpg"), "2024:05:01 10:00:00");
    record("p2", s.path("Old/b/2.jpg"));
    record("p3", s.path("Old2/3.jpg"));
    fs::rename(s.path("Old"), s.path("New"));

    // The old root has a trailing slash here and none in the relink call below; both must select
    // the same two photos.
    auto preview = service_.preview_relink(test_support::guarded_project(project_), s.path("Old") + "/", s.path("New"));
    ASSERT_TRUE(preview) << preview.error().message();
    // Photos below the old root, how many of them were found, and the names of those that were
    // not. p3 is not counted, because "Old2" merely starts with the text "Old".
    EXPECT_EQ(*preview, (RelinkPreview{2, 2, {}}));
    auto result = service_.relink_folder(test_support::guarded_project(project_), s.path("Old"), s.path("New"));
    ASSERT_TRUE(result);
    // Two photos updated, none still missing, none ambiguous.
    EXPECT_EQ(*result, (RelinkResult{2, 0, {}}));
    const auto photos = stored();
    EXPECT_EQ(photos.at("p1").absolute_path, s.path("New/a/1.jpg"));
    // The row was recorded without a relative path; relinking fills it in, measured from the new
    // root.
    EXPECT_EQ(photos.at("p1").relative_path, "a/1.jpg");
    EXPECT_EQ(photos.at("p3").absolute_path, s.path("Old2/3.jpg"));
    // This covers p3 as well, whose file never moved.
    EXPECT_EQ(service_.check_missing_files(test_support::guarded_project(project_)), std::vector<std::string>{});
}

// Six photos, each recorded in Old and then placed in New in a different way. p1 to p3 can be
// relinked, p4 to p6 cannot.
TEST_F(Relink, NameCandidatesSizeCaptureTimeAndTieBreaks) {
    // p1: re-saved at its relative place (same size and capture time, other bytes).
    write_jpeg(s.path("Old/1.jpg"), "2024:05:01 10:00:00", "aaaa");
    record("p1", s.path("Old/1.jpg"), "2024:05:01 10:00:00");
    // p2: moved into a subfolder; a same-named file with another capture time is no candidate.
    write_jpeg(s.path("Old/2.jpg"), "2024:05:01 11:00:00");
    // The recorded time has a space on both sides while the EXIF value has none. p2 must still
    // match, so outer blanks may not count in the comparison.
    record("p2", s.path("Old/2.jpg"), " 2024:05:01 11:00:00 ");
    // p3: two same-sized files of its name; only the moved original has its fingerprint.
    write_jpeg(s.path("Old/3.jpg"), "", "original");
    record("p3", s.path("Old/3.jpg"));
    // p4: two equal copies, neither the original: ambiguous.
    write_jpeg(s.path("Old/4.jpg"), "", "four");
    record("p4", s.path("Old/4.jpg"));
    // p5: only a file whose name differs in case; p6: only behind a symbolic link.
    write_jpeg(s.path("Old/IMG5.jpg"), "");
    record("p5", s.path("Old/IMG5.jpg"));
    write_jpeg(s.path("Old/6.jpg"), "");
    record("p6", s.path("Old/6.jpg"));

    // "bbbb" is as long as "aaaa", so the size stays equal while the bytes differ. At the same
    // relative place, size and capture time are enough.
    write_jpeg(s.path("New/1.jpg"), "2024:05:01 10:00:00", "bbbb");
    fs::create_directories(s.path("New/sub"));
    fs::rename(s.path("Old/2.jpg"), s.path("New/sub/2.jpg"));
    // The capture times are equally long, so both 2.jpg files have the same size and only the time
    // rules this one out.
    write_jpeg(s.path("New/other/2.jpg"), "2023:01:01 00:00:00");
    fs::create_directories(s.path("New/x"));
    fs::rename(s.path("Old/3.jpg"), s.path("New/x/3.jpg"));
    // Both 3.jpg files hold the same 4 + 8 = 12 bytes. The tie can only be broken if the
    // fingerprint takes in something besides the bytes that a rename keeps, which is why the
    // original is renamed and not written again.
    write_jpeg(s.path("New/y/3.jpg"), "", "original");
    write_jpeg(s.path("New/x/4.jpg"), "", "four");
    write_jpeg(s.path("New/y/4.jpg"), "", "four");
    write_jpeg(s.path("New/img5.jpg"), "");
    write_jpeg(s.path("Elsewhere/6.jpg"), "");
    // The linked folder holds a 6.jpg of the right name and size, so p6 would be found if the walk
    // followed links.
    s.link("New/linked", s.path("Elsewhere"));
    fs::remove_all(s.path("Old"));

    auto preview = service_.preview_relink(test_support::guarded_project(project_), s.path("Old"), s.path("New"));
    ASSERT_TRUE(preview) << preview.error().message();
    // The unmatched names come in byte order, digits before capitals, and not in id order, which
    // would put IMG5.jpg before 6.jpg.
    EXPECT_EQ(*preview, (RelinkPreview{6, 3, {"4.jpg", "6.jpg", "IMG5.jpg"}}));
    auto result = service_.relink_folder(test_support::guarded_project(project_), s.path("Old"), s.path("New"));
    ASSERT_TRUE(result);
    // Three photos stay missing, but only p4 is listed as ambiguous, by its old path. p5 and p6
    // had no candidate to choose between.
    EXPECT_EQ(*result, (RelinkResult{3, 3, {s.path("Old/4.jpg")}}));
    const auto photos = stored();
    EXPECT_EQ(photos.at("p1").absolute_path, s.path("New/1.jpg"));
    EXPECT_EQ(photos.at("p2").absolute_path, s.path("New/sub/2.jpg"));
    EXPECT_EQ(photos.at("p2").relative_path, "sub/2.jpg");
    EXPECT_EQ(photos.at("p3").absolute_path, s.path("New/x/3.jpg"));
    // A photo without a match is marked missing and keeps its old path, so a later relink from the
    // same old root can still select it.
    EXPECT_TRUE(photos.at("p4").is_missing);
    EXPECT_EQ(photos.at("p4").absolute_path, s.path("Old/4.jpg"));
    EXPECT_TRUE(photos.at("p6").is_missing);
}

// The stored relative path leads out of the new root to a file of the right name and size. Joining
// it to New unchecked would give New/../Secret/1.jpg, which exists.
TEST_F(Relink, RelativePathsThatClimbOutAreNotFollowed) {
    write_jpeg(s.path("Old/1.jpg"), "");
    record("p1", s.path("Old/1.jpg"), std::nullopt, "../Secret/1.jpg");
    write_jpeg(s.path("Secret/1.jpg"), "");
    fs::create_directories(s.path("New"));
    auto result = service_.relink_folder(test_support::guarded_project(project_), s.path("Old"), s.path("New"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->updated, 0u);
    // Old/1.jpg is still on disk, yet p1 ends up missing: the flag reflects the search in the new
    // root.
    EXPECT_TRUE(stored().at("p1").is_missing);
}

TEST_F(Relink, ErrorsAndCancellation) {
    write_jpeg(s.path("Old/1.jpg"), "");
    record("p1", s.path("Old/1.jpg"));
    // The new root exists but is a file, which is reported as an error and not as a search that
    // found nothing.
    auto not_folder =
        service_.preview_relink(test_support::guarded_project(project_), s.path("Old"), s.path("Old/1.jpg"));
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().message(), "invalid path: new root is not a directory: " + s.path("Old/1.jpg"));
    auto no_project =
        service_.relink_folder(test_support::guarded_project(s.path("None.albumproj")), s.path("Old"), s.path("Old"));
    ASSERT_FALSE(no_project);
    EXPECT_EQ(no_project.error().message(), "project file does not exist: " + s.path("None.albumproj"));

    // From here p1 could be relinked, so an unchanged path below can only be due to the
    // cancellation.
    fs::rename(s.path("Old"), s.path("New"));
    std::stop_source stop;
    // Stopped before the call starts, so the outcome does not depend on timing.
    stop.request_stop();
    auto cancelled =
        service_.relink_folder(test_support::guarded_project(project_), s.path("Old"), s.path("New"), stop.get_token());
    // Cancelling is not an error: the call returns a normal result with its flag set and leaves
    // the stored path alone.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_EQ(stored().at("p1").absolute_path, s.path("Old/1.jpg"));
}

}  // namespace
}  // namespace folio_harbor::project_engine::relink
