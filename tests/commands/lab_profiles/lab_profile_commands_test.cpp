// The lab-profile commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/record.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::lab_profile_commands_test {
namespace {

using preflight::lab_profile::builtin_profiles;
using preflight::lab_profile::LabProfile;
using test_support::InvokeHome;
namespace fs = std::filesystem;

// The path goes into the JSON text unescaped, so it must hold no quote or backslash.
std::string path_arg(const fs::path& path) { return R"({"path":")" + path.string() + R"("})"; }

// A built-in profile with only the id and the lab name changed, so its other settings stay valid
// and a test can break one at a time. It needs at least three built-in profiles.
LabProfile mine(std::string id) {
    LabProfile p = builtin_profiles()[2];
    p.id = std::move(id);
    p.lab_name = "Mine";
    return p;
}

// Joins the ids in reply order, each followed by a space, which is why expected lists end in one.
// A failed call returns its reply line instead, so the comparison that fails shows the error.
// Every entry must be an object with a text `id`.
std::string listed_ids(const InvokeHome& home, const std::string& command) {
    const auto r = home.invoke(command, "");
    if (!r.ok) return r.line;
    std::string out;
    for (const auto& p : *r.value.as_array()) out += *(*p.as_object()).find("id")->as_string() + " ";
    return out;
}

TEST(LabProfileCommands, ImportListRemoveRoundTrip) {
    InvokeHome home;
    const std::string builtins = "folioharbor-12x12-pdf folioharbor-30x30-jpeg folioharbor-30x30-pdf ";
    EXPECT_EQ(listed_ids(home, "list_lab_profiles"), builtins);
    EXPECT_EQ(listed_ids(home, "list_available_lab_profiles"), builtins);

    // Two tolerances in one import: the upper-case extension is accepted, and the id is trimmed
    // and lower-cased, from " My-Lab " to "my-lab".
    const auto file = home.scratch().file("labs/Mine.JSON", json::write_pretty(mine(" My-Lab ")));
    const auto imported = home.invoke("import_lab_profile", path_arg(file));
    ASSERT_TRUE(imported.ok) << imported.line;
    // The reply is the profile as normalized, with nothing but the id altered.
    EXPECT_EQ(imported.line, R"({"ok":)" + json::write_compact(mine("my-lab")) + "}");
    EXPECT_EQ(listed_ids(home, "list_lab_profiles"), builtins + "my-lab ");
    EXPECT_TRUE(fs::exists(home.config_dir() / "lab_profiles.json"));

    // The file still says " My-Lab ", so the duplicate check must compare the normalized id.
    const auto again = home.invoke("import_lab_profile", path_arg(file));
    EXPECT_EQ(again.error_text(), "lab_profile_duplicate: profile already exists: my-lab");

    EXPECT_EQ(home.invoke("remove_lab_profile", R"({"id":"my-lab"})").line, R"({"ok":null})");
    // Removing is not idempotent: a second call for the same id is an error.
    EXPECT_EQ(home.invoke("remove_lab_profile", R"({"id":"my-lab"})").error_text(),
              "lab_profile_not_found: profile not found: my-lab");
    EXPECT_EQ(home.invoke("remove_lab_profile", R"({"id":"folioharbor-30x30-pdf"})").error_text(),
              "lab_profile_builtin: built-in profile cannot be removed: folioharbor-30x30-pdf");
    // Removing the last imported profile leaves the store in place as an empty array; the file is
    // not deleted.
    EXPECT_EQ(test_support::read_text(home.config_dir() / "lab_profiles.json"), "[]");
}

TEST(LabProfileCommands, ValidateAnswersNullOrTheFirstFailureAndWritesNothing) {
    const InvokeHome home;
    // The capital in "Ok" passes because validation also normalizes the id first.
    const auto ok = home.invoke("validate_lab_profile", R"({"profile":)" + json::write_compact(mine("Ok")) + "}");
    EXPECT_EQ(ok.line, R"({"ok":null})");
    // The underscore cannot be normalized away, so the id fails. The resolution is changed as
    // well, yet the answer speaks of the id alone.
    LabProfile bad = mine("a_b");
    bad.output.dpi = 9;
    EXPECT_EQ(home.invoke("validate_lab_profile", R"({"profile":)" + json::write_compact(bad) + "}").error_text(),
              "lab_profile_invalid: invalid profile: id must be 1–64 lowercase ASCII letters, digits, or hyphens");
    std::string fraction = json::write_compact(mine("x"));
    // Swaps the 9 characters of `"dpi":300` for a floating-point spelling of the same number. A
    // whole value is not enough: the field takes integer notation only, and the error comes from
    // argument decoding.
    fraction.replace(fraction.find("\"dpi\":300"), 9, "\"dpi\":300.0");
    EXPECT_EQ(home.invoke("validate_lab_profile", R"({"profile":)" + fraction + "}").error_text(),
              "invalid args `profile` for command `validate_lab_profile`: invalid type: floating point `300.0`, "
              "expected u32");
    // Neither the accepted nor the refused profiles reached the store.
    EXPECT_FALSE(fs::exists(home.config_dir() / "lab_profiles.json"));
}

TEST(LabProfileCommands, ImportRefusals) {
    const InvokeHome home;
    // The content is a valid profile, so only the extension can be at fault.
    const auto text = home.scratch().file("labs/profile.txt", json::write_compact(mine("t")));
    EXPECT_TRUE(home.invoke("import_lab_profile", path_arg(text)).error_text().starts_with("path_not_allowed: "));
    EXPECT_TRUE(
        home.invoke("import_lab_profile", R"({"path":"labs/p.json"})").error_text().starts_with("path_not_allowed: "));
    // 0xE9 opens a three-byte UTF-8 sequence, but a space follows, so one byte is invalid at index
    // 0.
    const auto latin = home.scratch().file("labs/latin.json", "\xE9 ");
    EXPECT_EQ(home.invoke("import_lab_profile", path_arg(latin)).error_text(),
              "lab_profile_invalid_json: invalid profile JSON: invalid utf-8 sequence of 1 bytes from index 0");
    // One byte over the limit: 262144 + 1. Spaces alone are no JSON either, so the size error
    // shows that the size is checked before parsing.
    const auto big = home.scratch().file("labs/big.json", std::string(262145, ' '));
    EXPECT_EQ(home.invoke("import_lab_profile", path_arg(big)).error_text(),
              "lab_profile_too_large: profile file is too large (max 262144 bytes)");

    // A broken store fails the listing with its code; a built-in removal is still refused as such.
    home.scratch().file("config/com.corvane.mac/lab_profiles.json", "{");
    EXPECT_TRUE(home.invoke("list_lab_profiles", "")
                    .error_text()
                    .starts_with("lab_profile_invalid_json: invalid profile JSON: "));
    EXPECT_EQ(home.invoke("remove_lab_profile", R"({"id":"folioharbor-12x12-pdf"})").error_text(),
              "lab_profile_builtin: built-in profile cannot be removed: folioharbor-12x12-pdf");
}

}  // namespace
}  // namespace folio_harbor::lab_profile_commands_test
