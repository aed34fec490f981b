// The catalog store on a scratch data folder: installing versions, refusals that leave the
// disk as it was, the damaged index, removal, the older lab-profile route, and the ICC files
// where the colour profile store finds them.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "color/profiles.hpp"
#include "json/record.hpp"
#include "lab_catalog/envelope_builder.hpp"
#include "lab_catalog/store.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::lab_catalog {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// Runs a catalog store through sequences of import, list, resolve and remove, and compares what it
// returns with the files it leaves on disk. Manifest text is packed into an envelope signed with a
// generated key, written under the scratch folder and imported with the matching trusted key.
// Every test gets its own fixture object, but state builds up within a test. Later imports are
// judged against the versions installed by earlier ones, so the order of statements matters.
class CatalogStoreTest : public ::testing::Test {
protected:
    CatalogStoreTest() : store_(scratch_ / "data" / "lab-catalogs", scratch_ / "config") {}

    // Writes the envelope of `manifest_text` (signed by the trusted key) and imports it.
    std::expected<CatalogSummary, CatalogError> import(const std::string& manifest_text,
                                                       const std::vector<std::string>& assets = {}) {
        // The file name is the same for every call, so a test that imports several times hands the
        // store just the latest envelope.
        const std::string file =
            scratch_.file("in/catalog.albumlab", test::envelope(test::parts(pair_, manifest_text, assets)));
        return store_.import_path(file, keys_);
    }

    // Names the direct children of `dir` without descending. The error-code overloads turn a
    // missing folder into an empty set instead of an exception, and the set makes comparisons
    // independent of directory order.
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.insert(it->path().filename().string());
        return names;
    }

    fs::path catalogs() const { return store_.catalogs_dir(); }

    // Members are built in this order and destroyed in reverse. `store_` takes its paths from
    // `scratch_` and `keys_` is made from `pair_`, so each must stay below the one it uses.
    ScratchDir scratch_;
    test::KeyPair pair_ = test::key_pair();
    std::vector<TrustedKey> keys_{test::trusted(pair_)};
    CatalogStore store_;
};

TEST_F(CatalogStoreTest, KeepsTheActiveAndThePreviousVersionAndRefusesDowngrades) {
    for (std::uint32_t version : {1u, 2u, 3u}) {
        const auto summary = import(test::manifest("lab-a", version));
        ASSERT_TRUE(summary) << summary.error().message();
        EXPECT_EQ(summary->catalog_version, version);
        EXPECT_EQ(summary->trust, CatalogTrust::Verified);
    }
    // The third import drops folder 1: version 3 is active and 2 is kept as the previous one.
    // Comparing the whole set would also expose a staging folder left behind.
    EXPECT_EQ(entries(catalogs() / "lab-a"), (std::set<std::string>{"2", "3"}));
    EXPECT_EQ(store_.read_active(), (ActiveMap{{"lab-a", {3, 2}}}));
    // The index is compared byte for byte, so its indentation, key order and lack of a final
    // newline are fixed here too.
    EXPECT_EQ(read_text(catalogs() / "active.json"),
              "{\n  \"catalogs\": {\n    \"lab-a\": {\n      \"active\": 3,\n      \"previous\": 2\n    }\n  }\n}");
    EXPECT_EQ(read_text(catalogs() / "lab-a" / "3" / "manifest.json"), test::manifest("lab-a", 3));

    const std::string index = read_text(catalogs() / "active.json");
    // Version 3 equals the active one, and 2 still has its folder as the previous one. Both are
    // refused, because an import must be strictly newer than the active version.
    for (std::uint32_t version : {3u, 2u}) {
        const auto refused = import(test::manifest("lab-a", version));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().reply_text(), "lab_catalog.downgrade: catalog version " + std::to_string(version) +
                                                    " is not newer than the installed 3");
    }
    EXPECT_EQ(read_text(catalogs() / "active.json"), index);
    EXPECT_EQ(entries(catalogs() / "lab-a"), (std::set<std::string>{"2", "3"}));

    const auto listed = store_.list();
    // The bundled catalog is listed without being installed, and lab-a appears once, at its active
    // version 3, although folder 2 is still on disk.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].trust, CatalogTrust::Bundled);
    EXPECT_EQ(listed[1].manifest.catalog_version, 3u);
}

TEST_F(CatalogStoreTest, RefusesCatalogsForANewerApplicationAndTheReservedIds) {
    // Against 0.9.3, the first two are newer by value: 4 is above 3 in the last part, 10 is above
    // 9 in the middle one. The text 1.0 has two parts, so it fails on its form before any
    // comparison.
    for (const char* too_new : {"0.9.4", "00.10.0", "1.0"}) {
        const auto refused = import(test::manifest("lab-a", 1, {}, too_new));
        ASSERT_FALSE(refused) << too_new;
        if (std::string(too_new) == "1.0") {
            EXPECT_EQ(refused.error().text(), "minAppVersion must be x.y.z");
            continue;
        }
        EXPECT_EQ(refused.error().message(),
                  std::string("catalog needs Corvane ") + too_new + " or newer (this is 0.9.3)");
    }
    // A minimum equal to the running version is accepted, and the refusals above left nothing that
    // blocks version 1 of lab-a.
    EXPECT_TRUE(import(test::manifest("lab-a", 1, {}, "0.9.3")));

    EXPECT_EQ(import(test::manifest("custom", 5)).error().text(), "catalogId `custom` is reserved");
    // The bundled catalog counts as installed at version 1 although it has no folder here, so
    // importing version 1 is a downgrade.
    const auto bundled = import(test::manifest("folioharbor-generic", 1));
    ASSERT_FALSE(bundled);
    EXPECT_EQ(bundled.error().message(), "catalog version 1 is not newer than the installed 1");
    // A newer version of the carried catalog takes its place in the list and in resolution.
    ASSERT_TRUE(import(test::manifest("folioharbor-generic", 2)));
    ASSERT_TRUE(import(test::manifest("lab-0", 1)));
    const auto listed = store_.list();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].manifest.catalog_id, "folioharbor-generic");
    EXPECT_EQ(listed[0].trust, CatalogTrust::Verified);
    EXPECT_EQ(listed[1].manifest.catalog_id, "lab-0");  // installed ones by id
    EXPECT_EQ(listed[2].manifest.catalog_id, "lab-a");
    // The selection asks for version 1, but resolution answers with the installed version 2.
    const auto resolved = store_.resolve({"folioharbor-generic", 1, "a", "p", "s", "g", std::nullopt});
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(resolved->selection.catalog_version, 2u);
    EXPECT_EQ(resolved->trust, CatalogTrust::Verified);
}

TEST_F(CatalogStoreTest, InstallsIccAssetsWhereTheColourProfileStoreFindsThem) {
    // The largest asset a catalog may declare.
    const std::string icc = test::icc_bytes(10'485'760, 'z');
    // The hash links three places: the asset key in the manifest, the file name under `icc`, and
    // the profile reference used below.
    const std::string name = sha256_hex(icc);
    ASSERT_TRUE(import(test::manifest("lab-a", 1, {{name, icc.size()}}), {icc}));
    EXPECT_EQ(read_text(catalogs() / "lab-a" / "1" / "icc" / (name + ".icc")), icc);

    // The spec names the profile by hash, with no catalog id or version, so the profile store must
    // find the file in the folders the import created. A change of layout on either side breaks
    // this load.
    color::OutputColorSpec spec;
    spec.profile.kind = color::ProfileRef::Kind::catalog;
    spec.profile.sha256 = name;
    const auto loaded = color::profiles::ProfileStore::in_data_dir(scratch_ / "data").load(spec);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::string(loaded->begin(), loaded->end()), icc);

    const domain::album::LabSelection selection{"lab-a", 0, "a", "p", "s", "g", std::nullopt};
    const auto resolved = store_.resolve(selection);
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_TRUE(resolved->icc_present);
    EXPECT_EQ(resolved->selection.catalog_version, 1u);
    // Presence is looked up on disk at each resolve, not remembered from the import, and a missing
    // file does not make the resolve fail.
    fs::remove(catalogs() / "lab-a" / "1" / "icc" / (name + ".icc"));
    EXPECT_FALSE(store_.resolve(selection)->icc_present);

    // A profile that is not RGB is refused before anything is staged.
    const std::string cmyk = test::icc_bytes(512, 'k', "prtr", "CMYK");
    const auto refused = import(test::manifest("lab-b", 1, {{sha256_hex(cmyk), cmyk.size()}}), {cmyk});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "only RGB ICC profiles are supported (CMYK arrives in v1.2)");
    EXPECT_FALSE(fs::exists(catalogs() / "lab-b"));
}

TEST_F(CatalogStoreTest, ADamagedIndexHidesCatalogsButIsNeverRewritten) {
    ASSERT_TRUE(import(test::manifest("lab-a", 1)));
    // This is well-formed JSON whose lab-a entry lacks `active`, so the damage lies in the fields,
    // not in the syntax.
    const std::string damaged = R"({"catalogs":{"lab-a":{"previous":1}}})";
    write_text(catalogs() / "active.json", damaged);
    // The one entry left is the bundled catalog: listing treats a damaged index as having no
    // installed catalogs.
    EXPECT_EQ(store_.list().size(), 1u);

    // Changing operations must refuse instead. Writing an index from the empty reading that
    // listing falls back to would lose the lab-a entry for good.
    const auto commit = import(test::manifest("lab-b", 1));
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error().kind(), CatalogError::Kind::Schema);
    EXPECT_TRUE(commit.error().text().starts_with("catalog index is damaged: missing field `active`"))
        << commit.error().text();
    const auto removal = store_.remove("lab-a");
    ASSERT_FALSE(removal);
    EXPECT_TRUE(removal.error().text().starts_with("catalog index is damaged: "));
    EXPECT_EQ(read_text(catalogs() / "active.json"), damaged);
    EXPECT_TRUE(fs::exists(catalogs() / "lab-a" / "1" / "manifest.json"));
    EXPECT_FALSE(fs::exists(catalogs() / "lab-b"));
}

TEST_F(CatalogStoreTest, RemovesOnlyInstalledCatalogsByAnIdOfTheIdentifierForm) {
    ASSERT_TRUE(import(test::manifest("lab-a", 1)));
    // This file lies where the id `../keep` would lead if it were joined to the catalogs folder.
    scratch_.file("data/keep/manifest.json", "x");
    for (const char* id : {"custom", "folioharbor-generic"})
        EXPECT_EQ(store_.remove(id).error().reply_text(),
                  std::string("lab_catalog.protected: catalog cannot be removed: ") + id);
    // Malformed ids and well-formed but absent ones get the same answer. Lab-A does not match
    // lab-a, so ids are case-sensitive.
    for (const char* id : {"lab-b", "../keep", "Lab-A", ""})
        EXPECT_EQ(store_.remove(id).error().message(), std::string("not found: catalog ") + id);
    EXPECT_TRUE(fs::exists(scratch_ / "data" / "keep" / "manifest.json"));

    // An index key that is not an identifier is listed by nobody and joined into no path.
    write_text(catalogs() / "active.json", R"({"catalogs":{"lab-a":{"active":1},"..":{"active":1}}})");
    // Unlike a missing `active` field, a bad key does not make the whole index count as damaged:
    // lab-a is still listed beside the bundled catalog and can be removed.
    EXPECT_EQ(store_.list().size(), 2u);
    ASSERT_TRUE(store_.remove("lab-a"));
    EXPECT_FALSE(fs::exists(catalogs() / "lab-a"));
    EXPECT_EQ(store_.read_active().count("lab-a"), 0u);
    EXPECT_EQ(store_.get("lab-a").error().message(), "not found: catalog lab-a");
}

TEST_F(CatalogStoreTest, SkipsAStoredVersionThatDoesNotMatchItsFolderAndClearsLeftoverStaging) {
    ASSERT_TRUE(import(test::manifest("lab-a", 1)));
    // The replacement manifest says version 4 while its folder and the index say 1.
    write_text(catalogs() / "lab-a" / "1" / "manifest.json", test::manifest("lab-a", 4));
    EXPECT_EQ(store_.list().size(), 1u);
    EXPECT_EQ(store_.load_verified("lab-a", 1).error().text(), "stored manifest does not match its directory");
    EXPECT_FALSE(store_.get("lab-a"));

    scratch_.file("data/lab-catalogs/lab-a/.tmp-9-1/manifest.json", "old");
    // Version 2 is accepted because the index still gives 1 as active; the 4 in the altered
    // manifest does not count. The same import clears the old staging folder and keeps folder 1 as
    // the previous version.
    ASSERT_TRUE(import(test::manifest("lab-a", 2)));
    EXPECT_EQ(entries(catalogs() / "lab-a"), (std::set<std::string>{"1", "2"}));
}

TEST_F(CatalogStoreTest, TakesAnOlderLabProfileFileIntoTheCustomCatalog) {
    auto profile = preflight::lab_profile::builtin_profiles().front();
    profile.id = "my-lab";
    const std::string text = json::write_compact(profile);
    const std::string file = scratch_.file("in/profile.json", text);
    // The key list is empty: a bare profile carries no signature and is marked with custom trust.
    const auto summary = store_.import_path(file, {});
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(json::write_compact(*summary),
              R"({"catalogId":"custom","catalogVersion":1,"publisher":"Custom","trust":"custom","labCount":1,)"
              R"("publishedAtIso":"1970-01-01T00:00:00Z"})");
    // A repeated profile id is refused rather than replaced, and as a schema error rather than a
    // downgrade.
    const auto again = store_.import_path(file, {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().reply_text(), "lab_catalog.schema: invalid catalog: profile already exists: my-lab");
    const auto listed = store_.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].trust, CatalogTrust::Custom);

    // Too long to be a profile: it goes to the envelope reader.
    std::string padded = text;
    // The spaces go in just before the closing brace, so the JSON stays valid and just its length
    // changes, to exactly 300,000 bytes.
    padded.insert(padded.size() - 1, std::string(300'000 - text.size(), ' '));
    const auto big = store_.import_path(scratch_.file("in/big.json", padded), {});
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().text().starts_with("envelope: unknown field `id`")) << big.error().text();

    // The envelope is properly signed, but with no trusted keys passed its key id cannot be
    // matched.
    EXPECT_EQ(
        store_.import_path(scratch_.file("in/e.albumlab", test::envelope(test::parts(pair_, test::manifest()))), {})
            .error()
            .reply_text(),
        "lab_catalog.unknown_key: catalog signing key is unknown: lab-key");
    EXPECT_TRUE(store_.import_path(scratch_.path("in/missing.json"), {})
                    .error()
                    .reply_text()
                    .starts_with("io_error: I/O error: "));
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
