// The lab catalog commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/record.hpp"
#include "lab_catalog/builtin.hpp"
#include "lab_catalog/schema.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::lab_catalog_commands_test {
namespace {

using test_support::InvokeHome;
namespace fs = std::filesystem;

// The path is pasted into the JSON text unescaped, so it must hold no quote or backslash.
std::string path_arg(const std::string& path) { return R"({"path":")" + path + R"("})"; }

// Left open on purpose: no closing brace follows `sizeId`, so each call can append more fields.
// The caller then ends with `}}`, the first brace closing the selection and the second the
// arguments.
const std::string kSelection =
    R"({"catalogId":"folioharbor-generic","catalogVersion":1,"labId":"folioharbor","productId":"layflat-30x30-pdf",)"
    R"("sizeId":"30x30")";

TEST(LabCatalogCommands, ListGetAndRemoveOnAFreshAccount) {
    InvokeHome home;
    const auto listed = home.invoke("list_lab_catalogs", "");
    ASSERT_TRUE(listed.ok) << listed.line;
    EXPECT_EQ(listed.line,
              R"({"ok":[{"catalogId":"folioharbor-generic","catalogVersion":1,"publisher":"Corvane","trust":"bundled",)"
              R"("labCount":1,"publishedAtIso":"2026-11-03T00:00:00Z"}]})");

    const auto got = home.invoke("get_lab_catalog", R"({"catalogId":"folioharbor-generic"})");
    ASSERT_TRUE(got.ok) << got.line;
    // Cuts the reply envelope away: `{"ok":` is 6 characters and the final `}` is 1, hence an
    // offset of 6 and a length 7 shorter. It is only valid on an ok reply, which the assertion
    // above makes sure of.
    const std::string document = got.line.substr(6, got.line.size() - 7);
    EXPECT_EQ(document, lab_catalog::write_manifest(lab_catalog::bundled_catalog()));
    // An unset quality is written as an explicit null, not left out.
    EXPECT_NE(document.find(R"("jpegQuality":null)"), std::string::npos);
    // The text must also survive the way back: reading it gives a catalog equal to the bundled
    // one, so writer and reader agree on every compared field.
    const auto back = lab_catalog::read_manifest(document);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, lab_catalog::bundled_catalog());

    EXPECT_EQ(home.invoke("get_lab_catalog", R"({"catalogId":"lab-x"})").error_text(),
              "lab_catalog.not_found: not found: catalog lab-x");
    EXPECT_EQ(home.invoke("remove_lab_catalog", R"({"catalogId":"folioharbor-generic"})").error_text(),
              "lab_catalog.protected: catalog cannot be removed: folioharbor-generic");
    // An id shaped like a path is answered as one more unknown catalog, with the id echoed
    // unchanged.
    EXPECT_EQ(home.invoke("remove_lab_catalog", R"({"catalogId":"../etc"})").error_text(),
              "lab_catalog.not_found: not found: catalog ../etc");
    // Listing, reading and refused removals leave no catalog folder behind in the data directory.
    EXPECT_FALSE(fs::exists(home.data_dir() / "lab-catalogs"));
}

TEST(LabCatalogCommands, ResolvesASelectionAndRefusesABadOne) {
    InvokeHome home;
    const auto resolved =
        home.invoke("resolve_lab_selection", R"({"selection":)" + kSelection +
                                                 R"(,"paperId":"adobe-rgb-standard","coverOptionId":"linen-window"}})");
    ASSERT_TRUE(resolved.ok) << resolved.line;
    EXPECT_NE(resolved.line.find(R"("color":{"profile":{"kind":"built_in","id":"adobe_rgb"},)"
                                 R"("intent":"relative_colorimetric","blackPointCompensation":true,)"
                                 R"("handling":"convert_embed"})"),
              std::string::npos);
    EXPECT_NE(resolved.line.find(R"("windowOffsetMm":[105.0,105.0]})"), std::string::npos);

    // A well-formed selection with an unknown paper passes argument decoding and fails in the
    // catalog lookup, so it carries a `lab_catalog` code.
    EXPECT_EQ(
        home.invoke("resolve_lab_selection", R"({"selection":)" + kSelection + R"(,"paperId":"matte"}})").error_text(),
        "lab_catalog.not_found: not found: paper matte");
    // Here the selection closes right after `sizeId`. The missing field is caught while the
    // arguments are decoded, so the error names the argument and the command instead of a catalog
    // code.
    EXPECT_TRUE(
        home.invoke("resolve_lab_selection", R"({"selection":)" + kSelection + "}}")
            .error_text()
            .starts_with("invalid args `selection` for command `resolve_lab_selection`: missing field `paperId`"));
}

TEST(LabCatalogCommands, ComputesSpineWidthsFromValidatedRules) {
    InvokeHome home;
    // Linear mode interpolates between neighbouring entries. 30 pages lie halfway between 20 and
    // 40, so the width is 8.0 + (10 / 20) * (12.0 - 8.0) = 10.0.
    const std::string rule = R"({"kind":"table","unit":"pages","mode":"linear","entries":[[20,8.0],[40,12.0]]})";
    // The page count is passed as raw JSON text, not as an integer, so that malformed counts such
    // as -1 and 2.5 can be sent through the same helper.
    const auto call = [&](const std::string& r, const std::string& pages) {
        return home.invoke("compute_spine", R"({"rule":)" + r + R"(,"sheetCaliperMm":0.3,"pageCount":)" + pages + "}");
    };
    EXPECT_EQ(call(rule, "30").line, R"({"ok":{"spineMm":10.0}})");
    // Past the last entry at 40 pages the table is not extrapolated; the call fails.
    EXPECT_EQ(call(rule, "50").error_text(), "cover.spine_out_of_range: 50 pages is outside the spine rule");
    // A rule sent directly is held to the catalog's own schema, so a rounding step of 0 is refused
    // before any width is computed.
    EXPECT_EQ(call(R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0})", "40").error_text(),
              "lab_catalog.schema: invalid catalog: roundToMm must be 0.1, 0.5 or 1");
    // An odd page count is accepted by a formula rule, and the width comes back as a multiple of
    // the 0.5 step.
    EXPECT_EQ(call(R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5})", "41").line,
              R"({"ok":{"spineMm":10.5}})");
    // Negative and fractional counts fail as arguments, not as a spine out of range, although the
    // rule itself is the valid table from above.
    for (const char* pages : {"-1", "2.5"})
        EXPECT_TRUE(call(rule, pages).error_text().starts_with("invalid args `pageCount` for command `compute_spine`"))
            << pages;
    // `unit` belongs to the table kind. The other rule values are those accepted above, so the
    // extra field alone causes the refusal: each kind takes its own fields only.
    EXPECT_TRUE(call(R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5,"unit":"pages"})", "40")
                    .error_text()
                    .starts_with("invalid args `rule` for command `compute_spine`: unknown field `unit`"));
}

TEST(LabCatalogCommands, ImportsThroughThePathGuardAndTheCarriedKeys) {
    InvokeHome home;
    // The file exists, so the refusal comes from its extension alone.
    EXPECT_EQ(home.invoke("import_lab_catalog", path_arg(home.scratch().file("c/catalog.txt", "{}"))).error_text(),
              "path_not_allowed: expected a .albumlab / .json file");
    // The extension is allowed here, which leaves the relative path as the reason.
    EXPECT_EQ(home.invoke("import_lab_catalog", path_arg("relative.json")).error_text(),
              "path_not_allowed: path must be absolute");
    // An absolute path with an allowed extension passes the guard even when nothing is there; the
    // failure then comes from reading, under another code. Only the start of the message is
    // compared.
    EXPECT_TRUE(home.invoke("import_lab_catalog", path_arg(home.scratch().path("c/missing.json")))
                    .error_text()
                    .starts_with("io_error: I/O error: "));

    // No key is trusted yet, so every envelope stops at its key id.
    const std::string envelope =
        R"({"format":"folioharbor.labcatalog.signed","keyId":"lab-key","manifestB64":"e30=","signatureB64":""})";
    EXPECT_EQ(home.invoke("import_lab_catalog", path_arg(home.scratch().file("c/lab.albumlab", envelope))).error_text(),
              "lab_catalog.unknown_key: catalog signing key is unknown: lab-key");
    // A bare manifest is no way round the signature: the bundled catalog's own text is read as an
    // envelope and stops at `version`, a field the envelope does not have.
    EXPECT_TRUE(home.invoke("import_lab_catalog",
                            path_arg(home.scratch().file("c/plain.json", lab_catalog::bundled_catalog_text())))
                    .error_text()
                    .starts_with("lab_catalog.schema: invalid catalog: envelope: unknown field `version`"));

    // A lab profile is the one kind of file this test imports successfully. It is a copy of a
    // built-in one, so it needs an id of its own.
    auto profile = preflight::lab_profile::builtin_profiles().front();
    profile.id = "my-lab";
    const std::string file = home.scratch().file("c/profile.json", json::write_compact(profile));
    const auto imported = home.invoke("import_lab_catalog", path_arg(file));
    ASSERT_TRUE(imported.ok) << imported.line;
    // The profile shows up as a catalog named `custom` with one lab. Its publication time is the
    // Unix epoch, not the time of import, so the whole line can be compared.
    EXPECT_EQ(imported.line, R"({"ok":{"catalogId":"custom","catalogVersion":1,"publisher":"Custom","trust":"custom",)"
                             R"("labCount":1,"publishedAtIso":"1970-01-01T00:00:00Z"}})");
    // The same file again collides on the profile id, although the `custom` catalog already exists
    // and could take further profiles.
    EXPECT_EQ(home.invoke("import_lab_catalog", path_arg(file)).error_text(),
              "lab_catalog.schema: invalid catalog: profile already exists: my-lab");
    const auto listed = home.invoke("list_lab_catalogs", "");
    EXPECT_NE(listed.line.find(R"("catalogId":"custom")"), std::string::npos);
    // Like the bundled catalog, `custom` cannot be removed as a whole.
    EXPECT_EQ(home.invoke("remove_lab_catalog", R"({"catalogId":"custom"})").error_text(),
              "lab_catalog.protected: catalog cannot be removed: custom");
}

}  // namespace
}  // namespace folio_harbor::lab_catalog_commands_test
