// The delivery register: codes as typed, registering a proof under a free code, reading
// entries back, and the lookup command through corvane-invoke.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/delivery_packages.hpp"
#include "json/write.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::delivery_register_test {
namespace {

namespace dp = commands::delivery_packages;
namespace store = storage::delivery_packages;
using test_support::InvokeHome;
using test_support::ScratchDir;

// Exercises the delivery register from typed code to stored entry: normalising codes, moving a
// proof to a free code, the limits on insertion, and the lookup command. Each database test starts
// from a project created on disk, seeds packages straight through the storage layer, then acts
// through the function or command under test. Results are mostly read back through a fresh storage
// handle, so they show what reached the file.
std::string project_at(const ScratchDir& scratch, std::string_view name = "Book.albumproj") {
    const std::string path = scratch.folder("projects") + "/" + std::string(name);
    auto created = storage::SqliteStorage::open(path);
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message());
    return path;
}

// Items get positions 0 to items - 1 and ids s0, s1 and so on, so a test can reach the item limit
// by count alone.
store::DeliveryPackage package(std::string code, std::size_t items = 1) {
    store::DeliveryPackage p;
    p.code = std::move(code);
    p.kind = "album";
    p.package_id = "pkg";
    p.title = "Title";
    p.created_at_iso = "2026-01-01T00:00:00Z";
    for (std::size_t i = 0; i < items; ++i)
        p.items.push_back({static_cast<std::int64_t>(i), "s" + std::to_string(i), {}, {}});
    return p;
}

// A failed open, a failed query and an unknown code all come back as nullopt, so an empty result
// alone does not tell them apart.
std::optional<store::DeliveryPackage> read_back(const std::string& project, std::string_view code) {
    auto database = storage::SqliteStorage::open(project);
    if (!database) return std::nullopt;
    auto found = database->with_connection(
        [&](storage::Connection& connection) { return store::find_delivery_package(connection, code); });
    return found ? *found : std::nullopt;
}

TEST(DeliveryRegister, TypedCodesNormalise) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"7k3fq2", "7K3FQ2"},      {"  7K3FQ2\t", "7K3FQ2"}, {"A1-7K3FQ2", std::nullopt},
        {"7K3FO2", std::nullopt},  {"7K3F12", std::nullopt}, {"7K3FQ", std::nullopt},
        {"7K3FQ22", std::nullopt}, {"7K3FI2", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(dp::normalised_code(typed), expected) << typed;
}

// A proof whose codes for attempts 0, 1, 2, ... are codes[0], codes[1], ...
struct FakeProof {
    // Indexed without a bounds check, so there must be an entry for every attempt the registration
    // may reach; the tests supply sixteen.
    std::vector<std::string> codes;
    std::uint32_t attempt = 0;
    // The callbacks capture this, so the proof must outlive the Registrable and stay where it is
    // while registration runs.
    dp::Registrable registrable() {
        return dp::Registrable{
            [this] { return codes[attempt]; },
            [this](std::uint32_t next) -> std::expected<void, std::string> {
                // The code and the entry callbacks both read this value, which keeps the stored
                // entry in step with the code being tried.
                attempt = next;
                return {};
            },
            [this] {
                dp::AlbumProof proof;
                proof.code = codes[attempt];
                proof.package_id = "pkg-1";
                proof.album_id = "album-1";
                proof.title = "Smith";
                proof.generated_at_iso = "2026-03-01T10:00:00Z";
                // Deliberately out of order: position 1 comes before the cover at 0, and p2 before
                // p1. Photos p2 and p3 share index 2 to test the tie.
                proof.spreads = {{1, "spread-a", {{"p2", 2}, {"p1", 1}, {"p3", 2}}}, {0, "cover", {{"c", 1}}}};
                return dp::album_entry(proof, {{"spread-a", "fp-a"}, {"cover", "fp-c"}});
            }};
    }
};

TEST(DeliveryRegister, RegisterMovesToTheNextFreeCodeAndStoresTheWholeEntry) {
    const ScratchDir scratch;
    const std::string project = project_at(scratch);
    FakeProof proof;
    for (int i = 0; i < 16; ++i) proof.codes.push_back(std::string("AAAAA") + dp::kCodeAlphabet[i]);
    {
        auto database = storage::SqliteStorage::open(project);
        ASSERT_TRUE(database);
        // Takes the codes of attempts 0 and 1, so registration must pass two collisions and settle
        // on attempt 2, the code AAAAA4.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(database->with_connection(
                [&](storage::Connection& c) { return store::insert_delivery_package(c, package(proof.codes[i])); }));
    }
    auto registrable = proof.registrable();
    ASSERT_TRUE(dp::register_album_package(project, registrable));
    EXPECT_EQ(proof.attempt, 2u);
    const auto stored = read_back(project, proof.codes[2]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, "album");
    EXPECT_EQ(stored->album_id, "album-1");
    EXPECT_EQ(stored->shoot_key, std::nullopt);
    ASSERT_EQ(stored->items.size(), 2u);
    // Items in position order (the cover first), photos by reading index, ties as given.
    EXPECT_EQ(stored->items[0].item_id, "cover");
    EXPECT_EQ(stored->items[0].fingerprint, "fp-c");
    EXPECT_EQ(stored->items[1].photo_ids, (std::vector<std::string>{"p1", "p2", "p3"}));
    const std::string written = json::write_compact(*stored);
    EXPECT_TRUE(written.starts_with(R"({"code":"AAAAA4","kind":"album","formatVersion":1,"packageId":"pkg-1",)"
                                    R"("albumId":"album-1","shootKey":null,"title":"Smith",)"))
        << written;

    // With all sixteen codes taken nothing is stored.
    FakeProof crowded;
    // A new prefix keeps these codes clear of the AAAAA entries already in the same project.
    for (int i = 0; i < 16; ++i) crowded.codes.push_back(std::string("BBBBB") + dp::kCodeAlphabet[i]);
    {
        auto database = storage::SqliteStorage::open(project);
        for (const auto& code : crowded.codes)
            ASSERT_TRUE(database->with_connection(
                [&](storage::Connection& c) { return store::insert_delivery_package(c, package(code)); }));
    }
    auto refused = crowded.registrable();
    const auto result = dp::register_album_package(project, refused);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "storage_error: invalid project database: no free package code");
    // Attempts run from 0 to 15, so the proof is left on the last code tried, not moved to a
    // seventeenth.
    EXPECT_EQ(crowded.attempt, 15u);
}

TEST(DeliveryRegister, InsertRefusalsCutsAndLenientPhotoLists) {
    const ScratchDir scratch;
    const std::string project = project_at(scratch);
    auto database = storage::SqliteStorage::open(project);
    ASSERT_TRUE(database);
    const auto insert = [&](const store::DeliveryPackage& p) {
        return database->with_connection([&](storage::Connection& c) { return store::insert_delivery_package(c, p); });
    };
    auto gallery = package("GGGGGG");
    gallery.kind = "gallery";
    EXPECT_EQ(insert(gallery).error().message(), "invalid project database: delivery package GGGGGG: unknown kind");
    // 5001 items are refused outright and 5000 accepted below, so the limit is inclusive and an
    // oversized list is not shortened to fit.
    EXPECT_EQ(insert(package("MMMMMM", 5001)).error().message(),
              "invalid project database: delivery package MMMMMM: too many items");
    EXPECT_FALSE(read_back(project, "GGGGGG"));
    EXPECT_FALSE(read_back(project, "MMMMMM"));
    ASSERT_TRUE(insert(package("NNNNNN", 5000)));
    // A taken code stores nothing more.
    EXPECT_FALSE(insert(package("NNNNNN", 1)));
    // Still 5000 items, so the refused insert neither replaced the first package's items nor added
    // to them.
    EXPECT_EQ(read_back(project, "NNNNNN")->items.size(), 5000u);

    auto long_title = package("TTTTTT");
    // An overlong title is cut to 512 characters rather than refused, while the 200 photo ids of
    // the same package are all kept.
    long_title.title = std::string(600, 'x');
    long_title.items[0].photo_ids = std::vector<std::string>(200, std::string(10, 'p'));
    ASSERT_TRUE(insert(long_title));
    const auto cut = read_back(project, "TTTTTT");
    EXPECT_EQ(cut->title.size(), 512u);
    EXPECT_EQ(cut->items[0].photo_ids.size(), 200u);

    // Plants valid JSON of the wrong shape, an object where a list belongs. Reading must yield no
    // photos for that item and still return the package.
    ASSERT_TRUE(database->with_connection([](storage::Connection& c) {
        return c.execute_batch("UPDATE delivery_package_items SET photo_ids_json = '{\"a\":1}' WHERE code = 'TTTTTT'");
    }));
    EXPECT_TRUE(read_back(project, "TTTTTT")->items[0].photo_ids.empty());
}

TEST(LookupDeliveryPackage, FindsTypedCodesAndRefusesUnsavedProjects) {
    const InvokeHome home;
    const std::string project = project_at(home.scratch());
    {
        // The block closes this handle before the command opens the same project.
        auto database = storage::SqliteStorage::open(project);
        ASSERT_TRUE(database->with_connection(
            [&](storage::Connection& c) { return store::insert_delivery_package(c, package("7K3FQ2")); }));
    }
    const auto lookup = [&](const std::string& path, const std::string& code) {
        return home.invoke("lookup_delivery_package", R"({"path":")" + path + R"(","code":")" + code + R"("})");
    };
    const auto found = lookup(project, " 7k3fq2 ");
    ASSERT_TRUE(found.ok) << found.line;
    EXPECT_EQ(*found.value.as_object()->find("code")->as_string(), "7K3FQ2");
    // A well-formed code that nobody registered is an answer of null, not an error.
    EXPECT_TRUE(lookup(project, "22222Z").value.is_null());
    // A code that cannot be one answers null before the project is looked at.
    EXPECT_TRUE(lookup("/nowhere/x.albumproj", "7K3FO2").value.is_null());
    const std::string unsaved = home.scratch().folder("projects") + "/New.albumproj";
    // With a well-formed code the project does matter: the path has the right extension, but no
    // project was created there.
    EXPECT_EQ(lookup(unsaved, "7K3FQ2").error_text(),
              "project_not_saved: save the project before sending an offline file");
    EXPECT_TRUE(lookup(home.scratch().file("projects/x.txt"), "7K3FQ2").error_text().starts_with("path_not_allowed: "));
}

}  // namespace
}  // namespace folio_harbor::delivery_register_test
