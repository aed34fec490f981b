// The export asset index: reading asset lists, the precedence of its sources, the file
// system's word on missing files, read permission and resolved paths.

#include <gtest/gtest.h>

#include "commands/export_assets.hpp"
#include "preflight/assets.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preflight::assets {
namespace {

using domain::album::Album;
using domain::album::ImageElement;
using domain::album::Spread;
using domain::album::TextElement;

// The tests follow an asset index from its records to its answers: lists are read, sources are
// merged with the later one winning, and the file system and the granted folders then decide what
// is missing, pending or resolved. This helper builds an album with one spread holding the given
// photos, and a cover only when cover photos are given. refresh_missing returns a new index,
// whereas merge and stamp_read_permission change the one they are called on.
Album album_with(std::vector<std::optional<std::string>> spread_photos, std::vector<std::string> cover_photos = {}) {
    Album album;
    Spread spread;
    for (auto& id : spread_photos) {
        ImageElement image;
        image.photo_id = id;
        spread.elements.emplace_back(image);
    }
    // Adds an element that is not an image, so that tests also cover skipping it when photo ids
    // are collected.
    spread.elements.emplace_back(TextElement{});
    album.spreads.push_back(spread);
    if (!cover_photos.empty()) {
        album.cover.emplace();
        for (auto& id : cover_photos) {
            ImageElement image;
            image.photo_id = id;
            album.cover->elements.emplace_back(image);
        }
    }
    return album;
}

TEST(ExportAsset, ReadsTheObjectAndTheShortArrayForms) {
    // The array form lists the fields in order: id, path, width, height, orientation, missing
    // flag. It may stop after the id. The unknown key "x" in the object form is ignored.
    auto list = json::read_from_text<std::vector<ExportAsset>>(
        R"([{"photoId":"a","absolutePath":"/p/a.jpg","widthPx":40,"heightPx":30,"exifOrientation":6,"isMissing":true,"x":1},
            {"photoId":"b","absolutePath":null},["c"],["d","/p/d.jpg",1,2]])");
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_EQ((*list)[0], (ExportAsset{"a", "/p/a.jpg", 40, 30, 6, true}));
    // A null path reads the same as one left out. Sizes default to 0, but the orientation defaults
    // to 1.
    EXPECT_EQ((*list)[1], (ExportAsset{"b", std::nullopt, 0, 0, 1, false}));
    EXPECT_EQ((*list)[2], (ExportAsset{"c", std::nullopt, 0, 0, 1, false}));
    EXPECT_EQ((*list)[3], (ExportAsset{"d", "/p/d.jpg", 1, 2, 1, false}));
    // Refused are a record without an id in either form, a repeated key, a negative size, and an
    // array with a seventh entry where the record has six fields.
    for (std::string_view bad : {R"([[]])", R"([{"absolutePath":"/a"}])", R"([{"photoId":"a","photoId":"b"}])",
                                 R"([{"photoId":"a","widthPx":-1}])", R"([["a",null,0,0,1,false,7]])"}) {
        EXPECT_FALSE(json::read_from_text<std::vector<ExportAsset>>(bad)) << bad;
    }
}

TEST(AssetIndex, ReferencedIdsComeFromImageElementsOfSpreadsAndCover) {
    const Album album = album_with({"b", std::nullopt, "", "a", "b"}, {"z"});
    // An image without a photo contributes nothing, "b" is used twice but counted once, and "z" is
    // found only on the cover.
    EXPECT_EQ(referenced_photo_ids(album), (std::set<std::string>{"a", "b", "z"}));
}

TEST(AssetIndex, LaterSourcesWinAndAPathlessRecordInheritsThePath) {
    const test_support::ScratchDir dir;
    const std::string db_path = dir.file("db.jpg");
    const std::string ui_path = dir.file("ui.jpg");

    AssetIndex base(std::vector<ExportAsset>{{"p", db_path, 100, 80, 1, false}, {"q", db_path, 5, 5, 1, false}});
    // "p" comes without a path but with new sizes, "q" brings its own path, and "r" appears twice
    // within the same list, first without a path.
    AssetIndex list(std::vector<ExportAsset>{{"p", std::nullopt, 640, 480, 6, false},
                                             {"q", ui_path, 7, 7, 1, false},
                                             {"r", std::nullopt, 1, 1, 1, false},
                                             {"r", ui_path, 2, 2, 1, false}});
    base.merge(list);
    // Sizes and orientation come from the later record, and only the path is carried over from the
    // earlier one.
    EXPECT_EQ(*base.find("p"), (ExportAsset{"p", db_path, 640, 480, 6, false}));
    EXPECT_EQ(base.find("q")->absolute_path, ui_path);
    EXPECT_EQ(*base.find("r"), (ExportAsset{"r", ui_path, 2, 2, 1, false}));  // the second of two records
}

TEST(AssetIndex, MissingFlagsAndResolvedPathsComeFromTheFileSystem) {
    const test_support::ScratchDir dir;
    const std::string present = dir.file("present.jpg");
    const std::string folder = dir.folder("folder.jpg");
    // The first two flags deliberately contradict the disk, to show that the stored flag is not
    // believed in either direction.
    AssetIndex index(std::vector<ExportAsset>{{"says_missing", present, 0, 0, 1, true},
                                              {"says_present", dir.path("gone.jpg"), 0, 0, 1, false},
                                              {"folder", folder, 0, 0, 1, false},
                                              {"pathless", std::nullopt, 0, 0, 1, false}});
    const AssetIndex refreshed = index.refresh_missing();
    EXPECT_FALSE(refreshed.find("says_missing")->is_missing);
    EXPECT_TRUE(refreshed.find("says_present")->is_missing);
    // The folder exists and has a photo's name, but only a regular file counts as present.
    EXPECT_TRUE(refreshed.find("folder")->is_missing);
    EXPECT_TRUE(refreshed.find("pathless")->is_missing);
    EXPECT_EQ(refreshed.resolved_path("says_missing"), std::filesystem::path(present));
    EXPECT_EQ(refreshed.resolved_path("folder"), std::nullopt);
    EXPECT_EQ(refreshed.resolved_path("unknown"), std::nullopt);
    // Asked afresh: a file removed after the build is no longer resolved.
    std::filesystem::remove(present);
    // The path is checked again on each call, so an index built earlier does not hand out a file
    // that has since gone.
    EXPECT_EQ(refreshed.resolved_path("says_missing"), std::nullopt);
}

TEST(AssetIndex, PhotosOutsideTheGrantedFoldersArePending) {
    const test_support::ScratchDir dir;
    const std::string granted = dir.file("granted/a.jpg");
    const std::string outside = dir.file("outside/b.jpg");
    project_engine::read_roots::ReadRoots roots;
    ASSERT_TRUE(roots.grant(dir.path("granted")));

    // "d" lies in a folder that was renamed: it is missing, not waiting for permission.
    AssetIndex index(std::vector<ExportAsset>{{"a", granted, 0, 0, 1, false},
                                              {"b", outside, 0, 0, 1, false},
                                              {"c", std::nullopt, 0, 0, 1, false},
                                              {"d", dir.path("renamed/d.jpg"), 0, 0, 1, false}});
    // The missing flags are brought up to date before the permissions are stamped, so that a file
    // which is gone is already known as missing.
    index = index.refresh_missing();
    index.stamp_read_permission(roots);
    // Only "b" is left: "a" is granted, "c" has no path to ask about, and "d" does not exist.
    EXPECT_EQ(index.permission_pending(), (std::set<std::string, std::less<>>{"b"}));
    EXPECT_TRUE(index.find("d")->is_missing);
    EXPECT_EQ(index.resolved_path("a"), std::filesystem::path(granted));
    EXPECT_EQ(index.resolved_path("b"), std::nullopt);  // the file exists, but is not granted
}

TEST(BuildAssetIndex, CacheThenRequestWithTheFileSystemAndGrantsDecidingTheRest) {
    const test_support::ScratchDir dir;
    const std::string cached = dir.file("photos/cached.jpg");
    const std::string request = dir.file("photos/request.jpg");
    project_engine::read_roots::ReadRoots roots;
    ASSERT_TRUE(roots.grant(dir.path("photos")));
    const Album album = album_with({"cached", "both", "gone"});

    // Stands in for the photo cache. An id it does not know gives nullopt, which is not an error.
    const CachedPhotoLookup cache = [&](std::string_view id) -> std::optional<CachedPhotoFacts> {
        if (id == "cached") return CachedPhotoFacts{cached, 300, 200, 1};
        if (id == "both") return CachedPhotoFacts{cached, 10, 10, 1};
        if (id == "gone") return CachedPhotoFacts{dir.path("photos/gone.jpg"), 10, 10, 1};
        return std::nullopt;
    };
    // Both records claim to be missing although their files exist, and "both" has no path of its
    // own.
    const std::vector<ExportAsset> list{{"both", std::nullopt, 4000, 3000, 8, true}, {"extra", request, 1, 1, 1, true}};
    // A project path naming a folder is ignored.
    const AssetIndex index = commands::build_asset_index(album, dir.folder("project.albumproj"), list, cache, roots);
    EXPECT_EQ(*index.find("cached"), (ExportAsset{"cached", cached, 300, 200, 1, false}));
    // Three sources meet in this record: the path is from the cache, size and orientation are from
    // the request, and the missing flag is from the file system.
    EXPECT_EQ(*index.find("both"), (ExportAsset{"both", cached, 4000, 3000, 8, false}));
    EXPECT_TRUE(index.find("gone")->is_missing);
    // A photo in the request is kept even though the album does not use it.
    EXPECT_FALSE(index.find("extra")->is_missing);
    EXPECT_TRUE(index.permission_pending().empty());
    // Without a project path, a list or a cache lookup, the ids in the album alone create no
    // records.
    EXPECT_EQ(commands::build_asset_index(album, std::nullopt, std::nullopt, nullptr, roots).records().size(), 0U);
}

}  // namespace
}  // namespace folio_harbor::preflight::assets
