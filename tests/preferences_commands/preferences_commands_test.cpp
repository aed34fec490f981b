// The five settings commands through corvane-invoke (the real dispatcher and folders), on a
// missing, a valid, a damaged and a newer-version settings file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "json/parse.hpp"
#include "json/value.hpp"
#include "support/fifo.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;

// Settings commands run here as child processes, and the tests check the JSON reply, the exit
// status and what is left on disk. The fixture gives each test its own home folder and points the
// child's HOME and XDG folders into it, so successive calls in a test share state only through the
// files there. That makes the order of calls matter: a read after a save sees the saved file.
// invoke() collects the child's output and turns its last line into an Outcome.
struct Outcome {
    // Stays -1 when the program could not be started or did not exit normally, for example when a
    // signal ended it.
    int exit_status = -1;
    // The reply's key ("ok" or "err") and value.
    std::string kind;
    // Filled together with kind, and only if the last output line is an object with exactly one
    // key.
    json::Value value;
    // Everything the child wrote to standard output, kept whole for failure messages.
    std::string out;
};

class PreferencesCommands : public ::testing::Test {
protected:
    PreferencesCommands() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string of
        // our own and not a temporary path.
        std::string pattern = (fs::temp_directory_path() / "corvane-prefs-cmd-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
    }
    ~PreferencesCommands() override {
        std::error_code ignored;
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor. remove_all deletes a symbolic link itself, so the link to /dev/zero is
        // removed without touching the device.
        fs::remove_all(home_, ignored);
    }

    fs::path file() const { return home_ / "config" / "com.corvane.mac" / "preferences.json"; }
    // The commands move a file they cannot use to this name before they write a new one.
    fs::path damaged_copy() const { return home_ / "config" / "com.corvane.mac" / "preferences.json.bad"; }

    void write_file(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Gives an empty string when the file cannot be opened. Call it only on regular files: opening
    // a FIFO would wait for a writer.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs corvane-invoke with the folders under this test's home and the given LANG.
    Outcome invoke(const std::string& command, const std::string& args = "{}",
                   const std::string& lang = "de_DE.UTF-8") const {
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke";
        std::vector<std::string> arg_texts{program, command, args};
        // posix_spawn wants arrays of char pointers ending in a null pointer. The pointers lead
        // into arg_texts, so that vector must be complete before they are taken and must outlive
        // the spawn.
        std::vector<char*> argv;
        for (auto& text : arg_texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        // This is the child's entire environment. Nothing is inherited from the test runner, so
        // its own locale or folders cannot change the results.
        std::vector<std::string> env_texts = {
            "HOME=" + home_.string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_CACHE_HOME=" + (home_ / "cache").string(),
            "LANG=" + lang,
            "PATH=/usr/bin:/bin",
        };
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);

        int out_pipe[2];
        // With O_CLOEXEC the child loses both original pipe ends when the program starts. The copy
        // that adddup2 puts on standard output does not carry the flag and stays open.
        EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        // The parent's write end is closed right after this. The read loop sees end of file only
        // when no write end is left, so keeping ours open would make it wait forever.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out_pipe[1]);
        Outcome outcome;
        EXPECT_EQ(spawned, 0) << "cannot start " << program;
        if (spawned == 0) {
            char buffer[8192];
            // The pipe is drained before the child is waited for. The other way round, a child
            // with more output than the pipe holds would block on writing while we block on its
            // exit.
            for (;;) {
                const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
                if (n <= 0) break;
                outcome.out.append(buffer, static_cast<std::size_t>(n));
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::close(out_pipe[0]);

        std::string last = outcome.out;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        // Only the last line is the reply; anything printed before it is skipped. For "a\n{}\n"
        // the trailing break is dropped first, rfind then gives 1, and the text from index 2 on is
        // "{}". Without a line break the text is used from 0.
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        const auto parsed = json::parse(last);
        // A fatal ASSERT cannot be used in a function that returns a value, so the same condition
        // is tested again before the reply is taken apart.
        EXPECT_TRUE(parsed && parsed->is_object() && parsed->as_object()->size() == 1) << outcome.out;
        if (parsed && parsed->is_object() && parsed->as_object()->size() == 1) {
            outcome.kind = (*parsed->as_object())[0].key;
            outcome.value = (*parsed->as_object())[0].value;
        }
        return outcome;
    }

    fs::path home_;
};

TEST_F(PreferencesCommands, MissingFile) {
    const Outcome got = invoke("get_preferences");
    ASSERT_EQ(got.kind, "ok") << got.out;
    EXPECT_EQ(got.exit_status, 0);
    // "created" tells the caller that no file was there and that the preferences are defaults.
    EXPECT_EQ(got.value["created"], json::Value(true));
    EXPECT_EQ(got.value.find("warning"), nullptr);
    EXPECT_EQ(got.value["path"], json::Value(file().string()));
    EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("de"));  // from LANG
    EXPECT_EQ(got.value["preferences"]["updatedAtIso"], json::Value());
    EXPECT_FALSE(fs::exists(file().parent_path()));  // get never writes

    const Outcome state = invoke("get_onboarding_state");
    ASSERT_EQ(state.kind, "ok");
    EXPECT_EQ(state.value["firstLaunch"], json::Value(true));
    // The comparison is exact, so an unset completion time must be absent from this reply;
    // reset_preferences below reports it as null instead.
    EXPECT_EQ(state.value["state"], json::Value(json::Object{{"completed", false}}));
    EXPECT_FALSE(fs::exists(file()));

    // This is the first call of the test that writes, so it must come after the checks that
    // reading leaves the disk alone.
    const Outcome marked = invoke("mark_onboarding_completed");
    ASSERT_EQ(marked.kind, "ok") << marked.out;
    EXPECT_EQ(marked.value["firstLaunch"], json::Value(false));
    EXPECT_EQ(marked.value["state"]["completed"], json::Value(true));
    EXPECT_TRUE(marked.value["state"]["completedAtIso"].is_string());
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(PreferencesCommands, SetStoresTheNormalisedDocumentAndRefusesBadArguments) {
    // The version 7 in the argument is not refused, unlike a version 2 in a file: the stored
    // document simply gets 1.
    const Outcome stored = invoke(
        "set_preferences",
        R"({"preferences":{"schemaVersion":7,"general":{"exportDpi":600,"gridSizePx":500},)"
        R"("integrations":{"pollIntervalSec":1},"studio":{"creator":"  Anna\tLumen "}}})");
    ASSERT_EQ(stored.kind, "ok") << stored.out;
    const json::Value& reply = stored.value;
    EXPECT_EQ(reply["schemaVersion"], json::Value(1));
    EXPECT_EQ(reply["general"]["exportDpi"], json::Value(600));
    EXPECT_EQ(reply["general"]["gridSizePx"], json::Value(200));
    // LANG is German for this call too, but it does not fill gaps in a document that was passed
    // in.
    EXPECT_EQ(reply["general"]["language"], json::Value("en"));  // a missing key is its default
    // 1 is raised to the lower bound, as 500 above is lowered to the upper one.
    EXPECT_EQ(reply["integrations"]["pollIntervalSec"], json::Value(5));
    // The \t reaches the program as a JSON escape and becomes a real tab. Control characters are
    // removed without leaving a blank and the outer spaces are trimmed, which joins the two words.
    EXPECT_EQ(reply["studio"]["creator"], json::Value("AnnaLumen"));
    // The time is stamped by the command, since the argument had none. value_or turns a reply that
    // is not a string into a failed check rather than a bad dereference.
    EXPECT_TRUE(reply["updatedAtIso"].as_str().value_or("").ends_with("+00:00")) << stored.out;
    const auto on_disk = json::parse(read(file()));
    ASSERT_TRUE(on_disk);
    // The reply must be the document as stored, after adjustment, so that the caller can use it
    // without reading the file again.
    EXPECT_EQ(*on_disk, reply);
    // The exact bytes are kept, so that the loop below can show that a refused call does not even
    // rewrite the file.
    const std::string file_text = read(file());

    struct Refused {
        std::string args;
        // Only the start of the expected error, because one case leaves the end of the message
        // open.
        std::string reply;
    };
    // Arguments are read strictly. An exportDpi outside the list or a quoted number, which in a
    // file would cost one field, here refuses the whole call. Type errors name the argument and
    // the command, while the exportDpi error has only its own message.
    const Refused refused[] = {
        {R"({"preferences":{"general":{"exportDpi":500}}})",
         "invalid preferences value: exportDpi 500 is not one of [150, 240, 300, 400, 600]"},
        {R"({"preferences":{"general":{"gridSizePx":"96"}}})",
         "invalid args `preferences` for command `set_preferences`: invalid type: string \"96\", expected u32"},
        {R"({"preferences":{"integrations":{"externalEditor":"auto"}}})",
         "invalid args `preferences` for command `set_preferences`: "},
        {R"({})", "invalid args `preferences` for command `set_preferences`: command set_preferences missing "
                  "required key preferences"},
    };
    for (const auto& c : refused) {
        const Outcome got = invoke("set_preferences", c.args);
        ASSERT_EQ(got.kind, "err") << got.out;
        EXPECT_EQ(got.exit_status, 1);
        ASSERT_TRUE(got.value.is_string());
        EXPECT_TRUE(got.value.as_str()->starts_with(c.reply)) << *got.value.as_str();
        EXPECT_EQ(read(file()), file_text) << c.args;
    }
    EXPECT_FALSE(fs::exists(damaged_copy()));
}

TEST_F(PreferencesCommands, ValidFileRoundTripsAndResetKeepsTheChecklist) {
    write_file(R"({"schemaVersion":1,"general":{"theme":"light","language":"fr","lowDpiWarning":300},
                  "gettingStarted":{"hidden":true,"cullDone":true,"albumDone":true},
                  "onboarding":{"completed":true,"completedAtIso":"2026-01-01T00:00:00+00:00"},
                  "studio":{"creator":"Anna"}})");
    const Outcome got = invoke("get_preferences");
    ASSERT_EQ(got.kind, "ok");
    EXPECT_EQ(got.value["created"], json::Value(false));
    EXPECT_EQ(got.value.find("warning"), nullptr);
    EXPECT_EQ(got.value["preferences"]["general"]["theme"], json::Value("light"));
    EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("fr"));

    const Outcome state = invoke("get_onboarding_state");
    EXPECT_EQ(state.value["firstLaunch"], json::Value(false));
    EXPECT_EQ(state.value["state"]["completedAtIso"], json::Value("2026-01-01T00:00:00+00:00"));

    const Outcome reset = invoke("reset_preferences", "{}", "tr_TR.UTF-8");
    ASSERT_EQ(reset.kind, "ok") << reset.out;
    // The language comes from the LANG of this call, not from the "fr" in the file that is
    // replaced.
    EXPECT_EQ(reset.value["general"]["language"], json::Value("tr"));
    EXPECT_EQ(reset.value["general"]["theme"], json::Value("dark"));
    EXPECT_EQ(reset.value["studio"]["creator"], json::Value(""));
    EXPECT_EQ(reset.value["onboarding"], json::Value(json::Object{{"completed", false}, {"completedAtIso", nullptr}}));
    // Only the checklist survives a reset. The two flags the file did not mention are written out
    // as false.
    EXPECT_EQ(reset.value["gettingStarted"],
              json::Value(json::Object{{"hidden", true}, {"cullDone", true}, {"galleryDone", false},
                                       {"albumDone", true}, {"printDone", false}}));
    EXPECT_FALSE(fs::exists(damaged_copy()));  // the file was sound
}

TEST_F(PreferencesCommands, DamagedAndNewerFilesWarnAndAreKeptBeforeTheyAreReplaced) {
    struct Case {
        std::string content;
        std::string warning_start;
    };
    // The last text is sound JSON, but its version is newer. It is handled like the damaged ones:
    // none of its values are used, so its theme "system" does not show up below.
    const Case cases[] = {
        {"{\"general\": {\"theme\": ", "preferences.corrupt: "},
        {"[1, 2]", "preferences.corrupt: root must be a JSON object"},
        {R"({"schemaVersion":2,"general":{"theme":"system"},"newSection":{"x":1}})",
         "preferences.unsupported_version: unsupported preferences schema version 2 (expected 1)"},
    };
    for (const auto& c : cases) {
        // Each case starts without the .bad copy of the one before, which could otherwise be
        // mistaken for its own.
        fs::remove_all(home_ / "config");
        write_file(c.content);
        const Outcome got = invoke("get_preferences");
        ASSERT_EQ(got.kind, "ok") << got.out;
        EXPECT_EQ(got.value["created"], json::Value(false));
        EXPECT_TRUE(got.value["warning"].as_str().value_or("").starts_with(c.warning_start)) << got.out;
        // LANG is German, yet the answer is "en": the locale is consulted when there is no file,
        // not when there is one that cannot be used.
        EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("en"));
        EXPECT_EQ(got.value["preferences"]["general"]["theme"], json::Value("dark"));
        EXPECT_EQ(invoke("get_onboarding_state").value["firstLaunch"], json::Value(true));
        EXPECT_EQ(read(file()), c.content);  // reading never repairs

        const Outcome saved = invoke("set_preferences", R"({"preferences":{"general":{"theme":"light"}}})");
        ASSERT_EQ(saved.kind, "ok") << saved.out;
        // The copy must match byte for byte, so a newer document with its unknown section can
        // still be recovered.
        EXPECT_EQ(read(damaged_copy()), c.content);
        const Outcome after = invoke("get_preferences");
        EXPECT_EQ(after.value.find("warning"), nullptr) << after.out;
        EXPECT_EQ(after.value["preferences"]["general"]["theme"], json::Value("light"));
    }
}

TEST_F(PreferencesCommands, AFifoOrALinkToAnEndlessDeviceReadsAsDamagedAndIsMovedAside) {
    // Either used to hang the settings commands: the read waited on the FIFO for a writer,
    // or grew without end on /dev/zero.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        fs::remove_all(home_ / "config");
        fs::create_directories(file().parent_path());
        // Filled only in the FIFO round. It is declared outside the if so that it lives to the end
        // of the round.
        std::optional<folio_harbor::test_support::Fifo> made;
        if (fifo) {
            made.emplace(file());
            ASSERT_TRUE(made->made());
        } else {
            fs::create_symlink("/dev/zero", file());
        }
        const Outcome got = invoke("get_preferences");
        ASSERT_EQ(got.kind, "ok") << got.out;
        EXPECT_EQ(got.value["created"], json::Value(false));
        // A failure to read the file gives a warning without the code that the content errors
        // above start with.
        EXPECT_EQ(got.value["warning"], json::Value("preferences file could not be read: not a regular file"));
        EXPECT_EQ(got.value["preferences"]["general"]["language"], json::Value("en"));
        EXPECT_EQ(invoke("get_onboarding_state").kind, "ok");

        const Outcome saved = invoke("set_preferences", R"({"preferences":{"general":{"theme":"light"}}})");
        ASSERT_EQ(saved.kind, "ok") << saved.out;
        // What stood in the file's place is kept beside it as it was: the FIFO, or the link
        // itself (never the device it names).
        EXPECT_EQ(fs::symlink_status(damaged_copy()).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
        if (!fifo) EXPECT_EQ(fs::read_symlink(damaged_copy()), "/dev/zero");
        // symlink_status does not follow links, so this also shows that the save put a new file in
        // place instead of writing through the link to the device.
        EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::regular);
        const Outcome after = invoke("get_preferences");
        EXPECT_EQ(after.value.find("warning"), nullptr) << after.out;
        EXPECT_EQ(after.value["preferences"]["general"]["theme"], json::Value("light"));
    }
}

TEST_F(PreferencesCommands, InvalidResolutionInTheFileCostsOnlyThatField) {
    // There is no schemaVersion here, and its absence adds nothing to the warning checked below.
    write_file(R"({"general":{"exportDpi":123,"theme":"light"},"studio":{"creator":"Anna"},
                  "integrations":{"xmpSidecars":false}})");
    const Outcome got = invoke("get_preferences");
    ASSERT_EQ(got.kind, "ok");
    EXPECT_EQ(got.value["warning"], json::Value("preferences.invalid: invalid preferences value: exportDpi 123 is "
                                                "not one of [150, 240, 300, 400, 600]"));
    const json::Value& preferences = got.value["preferences"];
    // The default is used, not the nearest allowed value, and the neighbouring fields and sections
    // keep what the file says.
    EXPECT_EQ(preferences["general"]["exportDpi"], json::Value(300));
    EXPECT_EQ(preferences["general"]["theme"], json::Value("light"));
    EXPECT_EQ(preferences["studio"]["creator"], json::Value("Anna"));
    EXPECT_EQ(preferences["integrations"]["xmpSidecars"], json::Value(false));
}

}  // namespace
