// The five settings commands through corvane-invoke (the real dispatcher and folders), on a
// missing, a valid, a damaged and a newer-version settings file.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/parse.hpp"
#include "json/value.hpp"
#include "support/fifo.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;

using folio_harbor::test_support::InvokeReply;

// Drives the settings commands by name and checks each reply against what is on disk. The
// fixture's home_ owns the configuration folder, so the settings file and its .bad neighbour are
// the state that links one call to the next, and the order of calls in a test matters. Most tests
// plant a file, read it, and some then store over it and read again. LANG is German unless a call
// says otherwise, so the language in a reply shows where the defaults came from: de means the
// locale, en the fixed defaults.
class PreferencesCommands : public ::testing::Test {
protected:
    // Only builds the path. A fresh home has no configuration folder yet, and MissingFile relies
    // on that.
    fs::path file() const { return home_.config_dir() / "preferences.json"; }
    // The place where set_preferences leaves a file it could not use, beside the new one.
    fs::path damaged_copy() const { return home_.config_dir() / "preferences.json.bad"; }

    // Has to work when the configuration folder is absent, since the damaged-file test calls it
    // straight after removing that folder.
    void write_file(const std::string& text) const { folio_harbor::test_support::write_text(file(), text); }
    static std::string read(const fs::path& path) { return folio_harbor::test_support::read_text(path); }

    // Runs corvane-invoke with the folders under this test's home and the given LANG.
    InvokeReply invoke(const std::string& command, const std::string& args = "{}",
                       const std::string& lang = "de_DE.UTF-8") {
        // Set again on each call, so the Turkish locale of one call does not leak into the next.
        home_.set_env("LANG", lang);
        return home_.invoke(command, args);
    }

    folio_harbor::test_support::InvokeHome home_;
};

// The two reads come first because they must leave no file behind. Marking the onboarding is the
// first step that writes, and it has to succeed without a file to start from.
TEST_F(PreferencesCommands, MissingFile) {
    const InvokeReply got = invoke("get_preferences");
    ASSERT_TRUE(got.ok) << got.out;
    EXPECT_EQ(got.exit_status, 0);
    EXPECT_EQ(got.value["created"], json::Value(true));
    // find gives a null pointer for an absent key, so this asks for no warning key at all, not for
    // an empty one.
    EXPECT_EQ(got.value.find("warning"), nullptr);
    EXPECT_EQ(got.value["path"], json::Value(file().string()));
    EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("de"));  // from LANG
    // Defaults that were never stored carry no time of change.
    EXPECT_EQ(got.value["preferences"]["updatedAtIso"], json::Value());
    EXPECT_FALSE(fs::exists(file().parent_path()));  // get never writes

    const InvokeReply state = invoke("get_onboarding_state");
    ASSERT_TRUE(state.ok);
    EXPECT_EQ(state.value["firstLaunch"], json::Value(true));
    // The whole object is compared, so completedAtIso must be absent here. The document returned
    // by a reset holds the same key as null.
    EXPECT_EQ(state.value["state"], json::Value(json::Object{{"completed", false}}));
    EXPECT_FALSE(fs::exists(file()));

    const InvokeReply marked = invoke("mark_onboarding_completed");
    ASSERT_TRUE(marked.ok) << marked.out;
    EXPECT_EQ(marked.value["firstLaunch"], json::Value(false));
    EXPECT_EQ(marked.value["state"]["completed"], json::Value(true));
    EXPECT_TRUE(marked.value["state"]["completedAtIso"].is_string());
    // Completion is kept in the settings file itself, so this command creates it.
    EXPECT_TRUE(fs::exists(file()));
}

// Out-of-range numbers and untidy text are corrected and stored, while a wrong type, a resolution
// outside the list or a missing key is refused and leaves the file alone.
TEST_F(PreferencesCommands, SetStoresTheNormalisedDocumentAndRefusesBadArguments) {
    const InvokeReply stored =
        invoke("set_preferences", R"({"preferences":{"schemaVersion":7,"general":{"exportDpi":600,"gridSizePx":500},)"
                                  R"("integrations":{"pollIntervalSec":1},"studio":{"creator":"  Anna\tLumen "}}})");
    ASSERT_TRUE(stored.ok) << stored.out;
    const json::Value& reply = stored.value;
    // The caller's version 7 is overwritten with 1. Only a version found in a file can lead to the
    // unsupported-version warning.
    EXPECT_EQ(reply["schemaVersion"], json::Value(1));
    EXPECT_EQ(reply["general"]["exportDpi"], json::Value(600));
    // 500 is brought down to the upper limit of 200, and the poll interval below goes up from 1 to
    // 5. exportDpi is different: a value outside its list is refused, not moved to a neighbour.
    EXPECT_EQ(reply["general"]["gridSizePx"], json::Value(200));
    // LANG is German in this call, so the result also shows that the locale does not fill gaps in
    // a document.
    EXPECT_EQ(reply["general"]["language"], json::Value("en"));  // a missing key is its default
    EXPECT_EQ(reply["integrations"]["pollIntervalSec"], json::Value(5));
    // The raw string passes \t on as a JSON escape, which the parser turns into a tab. The tab is
    // dropped without leaving a space, and the outer spaces are trimmed.
    EXPECT_EQ(reply["studio"]["creator"], json::Value("AnnaLumen"));
    EXPECT_TRUE(reply["updatedAtIso"].as_str().value_or("").ends_with("+00:00")) << stored.out;
    const auto on_disk = json::parse(read(file()));
    ASSERT_TRUE(on_disk);
    // The reply is the document as stored, time stamp included, so a caller need not read it back.
    EXPECT_EQ(*on_disk, reply);
    // The exact bytes, kept so that the loop below can show that a refused call did not even renew
    // the time stamp.
    const std::string file_text = read(file());

    // The reply is compared as a prefix, so a row may leave the end of a message open.
    struct Refused {
        std::string args;
        std::string reply;
    };
    // The first row has sound types and fails the value check, so its message names no argument.
    // The other three fail while the arguments are being read.
    const Refused refused[] = {
        {R"({"preferences":{"general":{"exportDpi":500}}})",
         "invalid preferences value: exportDpi 500 is not one of [150, 240, 300, 400, 600]"},
        {R"({"preferences":{"general":{"gridSizePx":"96"}}})",
         "invalid args `preferences` for command `set_preferences`: invalid type: string \"96\", expected u32"},
        {R"({"preferences":{"integrations":{"externalEditor":"auto"}}})",
         "invalid args `preferences` for command `set_preferences`: "},
        {R"({})",
         "invalid args `preferences` for command `set_preferences`: command set_preferences missing "
         "required key preferences"},
    };
    for (const auto& c : refused) {
        const InvokeReply got = invoke("set_preferences", c.args);
        ASSERT_FALSE(got.ok) << got.out;
        EXPECT_EQ(got.exit_status, 1);
        // A failed command answers with a bare string. The check must stop the test here, because
        // the next line dereferences the optional text.
        ASSERT_TRUE(got.value.is_string());
        EXPECT_TRUE(got.value.as_str()->starts_with(c.reply)) << *got.value.as_str();
        EXPECT_EQ(read(file()), file_text) << c.args;
    }
    // The refused calls met a sound file, so nothing was set aside.
    EXPECT_FALSE(fs::exists(damaged_copy()));
}

// A sound file is returned without a warning. A reset then puts back the defaults but carries over
// gettingStarted, including its hidden flag.
TEST_F(PreferencesCommands, ValidFileRoundTripsAndResetKeepsTheChecklist) {
    // galleryDone and printDone are left out on purpose for the reset check below, which expects
    // them as false.
    write_file(R"({"schemaVersion":1,"general":{"theme":"light","language":"fr","lowDpiWarning":300},
                  "gettingStarted":{"hidden":true,"cullDone":true,"albumDone":true},
                  "onboarding":{"completed":true,"completedAtIso":"2026-01-01T00:00:00+00:00"},
                  "studio":{"creator":"Anna"}})");
    const InvokeReply got = invoke("get_preferences");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.value["created"], json::Value(false));
    EXPECT_EQ(got.value.find("warning"), nullptr);
    EXPECT_EQ(got.value["preferences"]["general"]["theme"], json::Value("light"));
    // The stored language wins over the German LANG.
    EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("fr"));

    const InvokeReply state = invoke("get_onboarding_state");
    EXPECT_EQ(state.value["firstLaunch"], json::Value(false));
    EXPECT_EQ(state.value["state"]["completedAtIso"], json::Value("2026-01-01T00:00:00+00:00"));

    // Turkish differs from the stored fr, the fixture's de and the fixed en, so tr in the reply
    // can only come from this call's LANG.
    const InvokeReply reset = invoke("reset_preferences", "{}", "tr_TR.UTF-8");
    ASSERT_TRUE(reset.ok) << reset.out;
    EXPECT_EQ(reset.value["general"]["language"], json::Value("tr"));
    EXPECT_EQ(reset.value["general"]["theme"], json::Value("dark"));
    EXPECT_EQ(reset.value["studio"]["creator"], json::Value(""));
    // Onboarding is not carried over: a completed state with its time goes back to false and null.
    EXPECT_EQ(reset.value["onboarding"], json::Value(json::Object{{"completed", false}, {"completedAtIso", nullptr}}));
    EXPECT_EQ(
        reset.value["gettingStarted"],
        json::Value(json::Object{
            {"hidden", true}, {"cullDone", true}, {"galleryDone", false}, {"albumDone", true}, {"printDone", false}}));
    EXPECT_FALSE(fs::exists(damaged_copy()));  // the file was sound
}

// A file that cannot be used as a whole gives the defaults and a warning, stays untouched while it
// is only read, and is copied to .bad when a store replaces it.
TEST_F(PreferencesCommands, DamagedAndNewerFilesWarnAndAreKeptBeforeTheyAreReplaced) {
    struct Case {
        std::string content;
        std::string warning_start;
    };
    // Cut-off JSON, sound JSON with the wrong root, and a sound document of a later version. In
    // the last one theme is system, yet the reply below must say dark: nothing is picked out of a
    // newer file.
    const Case cases[] = {
        {"{\"general\": {\"theme\": ", "preferences.corrupt: "},
        {"[1, 2]", "preferences.corrupt: root must be a JSON object"},
        {R"({"schemaVersion":2,"general":{"theme":"system"},"newSection":{"x":1}})",
         "preferences.unsupported_version: unsupported preferences schema version 2 (expected 1)"},
    };
    for (const auto& c : cases) {
        // Clears the .bad copy of the round before as well, which could otherwise satisfy or
        // disturb this round's check.
        fs::remove_all(home_.root() / "config");
        write_file(c.content);
        const InvokeReply got = invoke("get_preferences");
        ASSERT_TRUE(got.ok) << got.out;
        // created tells whether a file was missing, not whether it was usable.
        EXPECT_EQ(got.value["created"], json::Value(false));
        EXPECT_TRUE(got.value["warning"].as_str().value_or("").starts_with(c.warning_start)) << got.out;
        // Unlike a missing file, a damaged one gives the fixed en and not the locale's de.
        EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("en"));
        EXPECT_EQ(got.value["preferences"]["general"]["theme"], json::Value("dark"));
        // The completed flag is lost with the rest of the document, so the user counts as new
        // again.
        EXPECT_EQ(invoke("get_onboarding_state").value["firstLaunch"], json::Value(true));
        EXPECT_EQ(read(file()), c.content);  // reading never repairs

        const InvokeReply saved = invoke("set_preferences", R"({"preferences":{"general":{"theme":"light"}}})");
        ASSERT_TRUE(saved.ok) << saved.out;
        // Byte for byte the old content, so data from a newer version can still be recovered by
        // hand.
        EXPECT_EQ(read(damaged_copy()), c.content);
        const InvokeReply after = invoke("get_preferences");
        EXPECT_EQ(after.value.find("warning"), nullptr) << after.out;
        EXPECT_EQ(after.value["preferences"]["general"]["theme"], json::Value("light"));
    }
}

// Runs the same steps once with each kind of special file. The reads must return at once with a
// warning, and a store must put a regular file in place.
TEST_F(PreferencesCommands, AFifoOrALinkToAnEndlessDeviceReadsAsDamagedAndIsMovedAside) {
    // Either used to hang the settings commands: the read waited on the FIFO for a writer,
    // or grew without end on /dev/zero.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        fs::remove_all(home_.root() / "config");
        // create_symlink does not make missing parent folders, so the folder just removed has to
        // be made again.
        fs::create_directories(file().parent_path());
        // Declared outside the branch so that the FIFO object lives until the end of the round,
        // through all the commands.
        std::optional<folio_harbor::test_support::Fifo> made;
        if (fifo) {
            made.emplace(file());
            ASSERT_TRUE(made->made());
        } else {
            fs::create_symlink("/dev/zero", file());
        }
        const InvokeReply got = invoke("get_preferences");
        ASSERT_TRUE(got.ok) << got.out;
        EXPECT_EQ(got.value["created"], json::Value(false));
        // The whole text is compared: it has no preferences.corrupt prefix, since the content was
        // never looked at.
        EXPECT_EQ(got.value["warning"], json::Value("preferences file could not be read: not a regular file"));
        EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("en"));
        EXPECT_TRUE(invoke("get_onboarding_state").ok);

        const InvokeReply saved = invoke("set_preferences", R"({"preferences":{"general":{"theme":"light"}}})");
        ASSERT_TRUE(saved.ok) << saved.out;
        // What stood in the file's place is kept beside it as it was: the FIFO, or the link
        // itself (never the device it names).
        EXPECT_EQ(fs::symlink_status(damaged_copy()).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
        if (!fifo) {
            EXPECT_EQ(fs::read_symlink(damaged_copy()), "/dev/zero");
        }
        // symlink_status does not follow links, so this shows that the link was replaced and not
        // written through.
        EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::regular);
        const InvokeReply after = invoke("get_preferences");
        EXPECT_EQ(after.value.find("warning"), nullptr) << after.out;
        EXPECT_EQ(after.value["preferences"]["general"]["theme"], json::Value("light"));
    }
}

// One bad value in an otherwise sound document falls back alone, where a broken document loses
// everything.
TEST_F(PreferencesCommands, InvalidResolutionInTheFileCostsOnlyThatField) {
    write_file(R"({"general":{"exportDpi":123,"theme":"light"},"studio":{"creator":"Anna"},
                  "integrations":{"xmpSidecars":false}})");
    const InvokeReply got = invoke("get_preferences");
    ASSERT_TRUE(got.ok);
    // The same wording as the refusal in set_preferences, but here it is a warning on a successful
    // reply.
    EXPECT_EQ(got.value["warning"], json::Value("preferences.invalid: invalid preferences value: exportDpi 123 is "
                                                "not one of [150, 240, 300, 400, 600]"));
    const json::Value& preferences = got.value["preferences"];
    // 123 is not in the list, so the default of 300 takes its place. The fields beside it keep
    // their stored values, even xmpSidecars as false.
    EXPECT_EQ(preferences["general"]["exportDpi"], json::Value(300));
    EXPECT_EQ(preferences["general"]["theme"], json::Value("light"));
    EXPECT_EQ(preferences["studio"]["creator"], json::Value("Anna"));
    EXPECT_EQ(preferences["integrations"]["xmpSidecars"], json::Value(false));
}

}  // namespace
