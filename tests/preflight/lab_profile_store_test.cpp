// The lab-profile store: listing with the built-in profiles, import and removal, the size
// limit, and a damaged file that fails everything and is never rewritten.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/record.hpp"
#include "platform/fs/faulty_file_system.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "preflight/lab_profile_store.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preflight::lab_profile {
namespace {

using test_support::ScratchDir;

// A lab-profile store is driven against scratch folders: profiles are imported as JSON text or
// from a path, listed together with the built-in ones, and removed by id. The user's profiles live
// in one JSON file, and two store objects on the same folder see each other's changes through it.
// This helper copies a built-in profile and changes its id and lab name, so a test can spoil a
// single field and know which rule refuses it.
LabProfile user_profile(std::string id) {
    LabProfile p = builtin_profiles()[0];
    p.id = std::move(id);
    p.lab_name = "My Lab";
    return p;
}

std::string text_of(const LabProfile& p) { return json::write_compact(p); }

// Keeps the order of the list, so comparisons check the sorting as well as the content.
std::vector<std::string> ids(const std::vector<LabProfile>& profiles) {
    std::vector<std::string> out;
    for (const auto& p : profiles) out.push_back(p.id);
    return out;
}

std::string error_text(const LabProfileError& e) { return e.display(); }

TEST(LabProfileStore, ListsBuiltinsAloneThenImportsSortedAndNormalised) {
    const ScratchDir scratch;
    // Neither folder exists yet; the first import has to create both.
    const LabProfileStore store(scratch / "config" / "deeper");
    EXPECT_EQ(ids(*store.list()),
              (std::vector<std::string>{"folioharbor-12x12-pdf", "folioharbor-30x30-jpeg", "folioharbor-30x30-pdf"}));
    EXPECT_FALSE(std::filesystem::exists(store.file_path()));

    const auto imported = store.import_json(text_of(user_profile("  Zeta-Lab ")));
    ASSERT_TRUE(imported.has_value()) << imported.error().display();
    // Ids are trimmed and put in lower case on import, and the reply carries the id as stored.
    EXPECT_EQ(imported->id, "zeta-lab");
    ASSERT_TRUE(store.import_json(text_of(user_profile("alpha"))).has_value());
    EXPECT_EQ(ids(*store.user_profiles()), (std::vector<std::string>{"alpha", "zeta-lab"}));
    // Built-in and user profiles are sorted together by id, not listed one group after the other.
    EXPECT_EQ(ids(*store.list()), (std::vector<std::string>{"alpha", "folioharbor-12x12-pdf", "folioharbor-30x30-jpeg",
                                                            "folioharbor-30x30-pdf", "zeta-lab"}));
    // Pretty, sorted, no line break after the closing bracket.
    const std::string file = test_support::read_text(store.file_path());
    EXPECT_TRUE(file.starts_with("[\n  {\n    \"id\": \"alpha\",")) << file;
    EXPECT_TRUE(file.ends_with("}\n]")) << file;
    // Only the owner may read or write the file. The mask leaves out the special bits, which are
    // not part of this check.
    EXPECT_EQ(std::filesystem::status(store.file_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(LabProfileStore, DuplicatesAndBuiltinIdsAreRefusedAndTheFirstKept) {
    const ScratchDir scratch;
    const LabProfileStore store(scratch.path());
    ASSERT_TRUE(store.import_json(text_of(user_profile("mine"))).has_value());
    const std::string before = test_support::read_text(store.file_path());

    LabProfile second = user_profile("MINE");
    second.lab_name = "Other";
    // "MINE" becomes "mine" before the comparison and so collides, although the rest of the
    // profile differs. An import does not replace an existing profile.
    EXPECT_EQ(error_text(store.import_json(text_of(second)).error()), "profile already exists: mine");
    EXPECT_EQ(error_text(store.import_json(text_of(user_profile(" FolioHarbor-30x30-PDF"))).error()),
              "profile already exists: folioharbor-30x30-pdf");
    EXPECT_EQ(test_support::read_text(store.file_path()), before);

    // Removal compares ids exactly: capitals remove nothing.
    EXPECT_EQ(error_text(store.remove("MINE").error()), "profile not found: MINE");
    EXPECT_EQ(error_text(store.remove("folioharbor-12x12-pdf").error()),
              "built-in profile cannot be removed: folioharbor-12x12-pdf");
    ASSERT_TRUE(store.remove("mine").has_value());
    // Removing the last profile leaves an empty array and does not delete the file.
    EXPECT_EQ(test_support::read_text(store.file_path()), "[]");
    EXPECT_EQ(error_text(store.remove("mine").error()), "profile not found: mine");
}

TEST(LabProfileStore, RefusedTextsLeaveTheStoreAlone) {
    const ScratchDir scratch;
    const LabProfileStore store(scratch.path());
    LabProfile bad = user_profile("x");
    // One below the lower bound of 150.
    bad.output.dpi = 149;
    EXPECT_EQ(error_text(store.import_json(text_of(bad)).error()),
              "invalid profile: output.dpi must be between 150 and 600");
    EXPECT_EQ(error_text(store.import_json("{").error()).rfind("invalid profile JSON: ", 0), 0u);
    EXPECT_EQ(store.import_json("{} x").error().kind(), LabProfileError::Kind::InvalidJson);
    // A refused import does not even create the file.
    EXPECT_FALSE(std::filesystem::exists(store.file_path()));
}

TEST(LabProfileStore, TextsAndFilesOverTheLimitAreRefusedBeforeReading) {
    const ScratchDir scratch;
    const LabProfileStore store(scratch / "store");
    // Exactly the limit is read (padded with blanks after the object); one byte more is not.
    std::string text = text_of(user_profile("padded"));
    // Blanks after the object are valid JSON, so the text grows to exactly 262144 bytes without
    // changing its meaning.
    text.resize(kMaxProfileBytes, ' ');
    const auto exact = store.import_json(text);
    ASSERT_TRUE(exact.has_value()) << exact.error().display();
    text.push_back(' ');
    EXPECT_EQ(error_text(store.import_json(text).error()), "profile file is too large (max 262144 bytes)");

    // A file over the limit is refused by its size: not a single read happens.
    const auto big = scratch.file("big.json", text);
    // Passes file operations on while recording them, so the test can look at what the store did
    // and not only at its answer.
    platform::fs::test_support::FaultyFileSystem seam;
    const LabProfileStore watched(scratch / "store", &seam);
    EXPECT_EQ(watched.import_from_path(big).error().kind(), LabProfileError::Kind::TooLarge);
    for (const auto& call : seam.calls) EXPECT_NE(call.operation, "read") << call.path;

    // A file that is not UTF-8 gets the decoder's message.
    const auto latin = scratch.file("latin.json", "{\"id\":\"caf\xE9\"}");
    // The ten bytes before it occupy indexes 0 to 9, so the bad byte is at 10. 0xE9 opens a longer
    // UTF-8 sequence, but a quote follows, so that one byte is reported as invalid.
    EXPECT_EQ(error_text(store.import_from_path(latin).error()),
              "invalid profile JSON: invalid utf-8 sequence of 1 bytes from index 10");
    const auto cut = scratch.file("cut.json", "{\"id\":\"caf\xC3");
    // 0xC3 also needs a following byte, but here the text ends, which the decoder reports as
    // incomplete rather than invalid.
    EXPECT_EQ(error_text(store.import_from_path(cut).error()),
              "invalid profile JSON: incomplete utf-8 byte sequence from index 10");
    EXPECT_EQ(store.import_from_path(scratch / "missing.json").error().display(),
              "I/O error: No such file or directory (os error 2)");
}

TEST(LabProfileStore, AnImportThatWouldOutgrowTheReadLimitIsRefused) {
    const ScratchDir scratch;
    const LabProfileStore store(scratch.path());
    // Each stored profile takes about 1 KiB pretty-printed with a long name.
    std::size_t imported = 0;
    // The loop has no end condition of its own: it stops when an import is refused, and the limit
    // of 100 rounds fails the test if that does not happen. A new id each time rules out refusal
    // as a duplicate.
    for (int i = 0;; ++i) {
        LabProfile p = user_profile("p" + std::to_string(i));
        p.lab_name = std::string(120, 'n');
        p.spine_table_mm.clear();
        // The long table makes the profiles big enough for the limit to be reached within those
        // rounds.
        for (int k = 1; k <= 200; ++k) p.spine_table_mm.push_back({double(k), 1.25});
        auto r = store.import_json(text_of(p));
        if (!r) {
            // The text being imported is small enough by itself; what is too large is the file the
            // store would have to write.
            EXPECT_EQ(r.error().kind(), LabProfileError::Kind::TooLarge);
            break;
        }
        ++imported;
        ASSERT_LT(i, 100);
    }
    // At least two profiles must have fitted, which shows that it is their sum that is limited.
    EXPECT_GT(imported, 1u);
    // The store still reads: it never grew past the limit.
    EXPECT_EQ(store.user_profiles()->size(), imported);
}

TEST(LabProfileStore, ADamagedFileFailsEveryOperationAndIsNeverRewritten) {
    LabProfile invalid = user_profile("broken");
    // The limit is 30, so this profile is well-formed JSON that breaks a single rule.
    invalid.cover.hinge_mm = 31;
    // The message is the start of the expected error. The byte 0xFF in the store's own file counts
    // as an I/O error, whereas bad UTF-8 in a file to import is reported as invalid JSON.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"not json", "invalid profile JSON: "},
        {"[" + text_of(invalid) + "]", "invalid profile: cover.hingeMm must be between 0 and 30 mm"},
        {std::string(kMaxProfileBytes + 1, ' '), "profile file is too large (max 262144 bytes)"},
        {"[\xFF]", "I/O error: "},
    };
    for (const auto& c : cases) {
        const ScratchDir scratch;
        const LabProfileStore store(scratch.path());
        scratch.file(std::string(kStoreFileName), c.content);
        const auto starts = [&](const LabProfileError& e) { return e.display().rfind(c.message, 0) == 0; };
        EXPECT_TRUE(starts(store.list().error())) << store.list().error().display();
        // The profile itself is valid. The import fails because the existing content must be read
        // first, and going on without it would overwrite what the user still has.
        EXPECT_TRUE(starts(store.import_json(text_of(user_profile("fresh"))).error()));
        EXPECT_TRUE(starts(store.remove("broken").error()));
        // A built-in removal is refused before the file is read.
        EXPECT_EQ(store.remove("folioharbor-30x30-pdf").error().kind(), LabProfileError::Kind::BuiltInRemoval);
        // Compared after all the refused calls, so a rewrite by any of them would show.
        EXPECT_EQ(test_support::read_text(store.file_path()), c.content);
    }
    // Anything but a regular file in the store's place counts as an empty store.
    const ScratchDir scratch;
    scratch.folder(std::string(kStoreFileName));
    // A folder of that name is not treated as damage, unlike a regular file with bad content.
    EXPECT_EQ(LabProfileStore(scratch.path()).user_profiles()->size(), 0u);
}

TEST(LabProfileStore, AFailedWriteLeavesTheFileAsItWas) {
    const ScratchDir scratch;
    const LabProfileStore plain(scratch.path());
    ASSERT_TRUE(plain.import_json(text_of(user_profile("kept"))).has_value());
    const std::string before = test_support::read_text(plain.file_path());
    // Each round lets the import fail one file operation later than the round before. The round in
    // which it succeeds has gone past the last operation, so all the steps of a write have been
    // tried.
    for (std::size_t step = 0;; ++step) {
        platform::fs::test_support::FaultyFileSystem seam;
        seam.fail_at = step;
        const LabProfileStore store(scratch.path(), &seam);
        const auto r = store.import_json(text_of(user_profile("added")));
        if (r) {
            // Takes the added profile out again, so that the final comparison with the starting
            // content holds.
            ASSERT_TRUE(plain.remove("added").has_value());
            break;
        }
        EXPECT_EQ(r.error().kind(), LabProfileError::Kind::Io) << step;
        const std::string now = test_support::read_text(plain.file_path());
        // A failure late in the write may come when the new file is already in place. Both the old
        // and the new content are accepted, but the old file with partial changes is not.
        EXPECT_TRUE(now == before || now.find("\"added\"") != std::string::npos) << step;
        // Brings the file back to its starting content, so that the next round fails under the
        // same conditions.
        if (now != before) ASSERT_TRUE(plain.remove("added").has_value());
        ASSERT_LT(step, 100u);
    }
    EXPECT_EQ(test_support::read_text(plain.file_path()), before);
    // No temporary file is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch.path())) ++entries;
    // The store file is the only entry, so the failed rounds left nothing beside it.
    EXPECT_EQ(entries, 1u);
}

// An import reads the list, adds to it and writes it back. If two of them overlapped, the later
// write would drop the other's profile and the count would fall below 8.
TEST(LabProfileStore, ConcurrentImportsLoseNothing) {
    const ScratchDir scratch;
    const LabProfileStore store(scratch.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t] { ASSERT_TRUE(store.import_json(text_of(user_profile("t" + std::to_string(t))))); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.user_profiles()->size(), 8u);
}

}  // namespace
}  // namespace folio_harbor::preflight::lab_profile
