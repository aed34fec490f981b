// The diagnostics bundle's commands through corvane-invoke (the real dispatcher and folders):
// the preview, the zip that a standard reader opens, refusals, and no personal path inside.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/value.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace ts = folio_harbor::test_support;

// A space follows each name, the last one too, so the expected strings end with a space. The order
// of the files is compared as well.
std::string names_of(const json::Value& files) {
    std::string out;
    for (const auto& f : *files.as_array()) out += std::string(*f["name"].as_string()) + " ";
    return out;
}

// Each test gets its own home, so settings, logs and written files do not carry over from one test
// to the next.
class DiagnosticsCommands : public ::testing::Test {
protected:
    ts::InvokeHome home_;
};

TEST_F(DiagnosticsCommands, PreviewListsTheFilesAndWritesNothing) {
    const auto bare = home_.invoke("preview_diagnostics", "{}");
    ASSERT_TRUE(bare.ok) << bare.out;
    EXPECT_EQ(names_of(bare.value["files"]), "README.txt system.json preferences.json lab_catalog.json logs.txt ");
    EXPECT_EQ(bare.value["system"]["arch"], json::Value("x86_64"));
    EXPECT_EQ(bare.value["logEntries"], json::Value(std::uint64_t{0}));

    // The runtime argument is optional. When given, it adds runtime.json after the five files that
    // are always listed here.
    const auto with = home_.invoke("preview_diagnostics", R"({"runtime":{"lastScanMs":40}})");
    ASSERT_TRUE(with.ok) << with.out;
    EXPECT_EQ(names_of(with.value["files"]),
              "README.txt system.json preferences.json lab_catalog.json logs.txt runtime.json ");
    EXPECT_FALSE(fs::exists(home_.config_dir()));  // the settings were read, never made

    // A negative count, a fraction, a null and an array in place of the object. The error names
    // the argument `runtime`, not the field inside it, and only that start of the text is fixed.
    for (const char* bad : {R"({"runtime":{"cachedThumbnails":-3}})", R"({"runtime":{"lastScanMs":0.5}})",
                            R"({"runtime":{"rssMemoryMb":null}})", R"({"runtime":[1,2,3,4,5,6,7]})"}) {
        const auto refused = home_.invoke("preview_diagnostics", bad);
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_TRUE(refused.error_text().starts_with("invalid args `runtime` for command `preview_diagnostics`: "))
            << refused.error_text();
    }
}

TEST_F(DiagnosticsCommands, ExportWritesAZipWithoutPersonalPaths) {
    // The language is nested under "general" here, but the bundle's preferences.json is read below
    // with "language" at its top level.
    ts::write_text(home_.config_dir() / "preferences.json", R"({"general":{"language":"fr","theme":"light"}})");
    const fs::path target = home_.root() / "out" / "corvane-diagnostics.zip";
    fs::create_directories(target.parent_path());
    // A file already at the target does not stop the export; the bundle takes its place.
    ts::write_text(target, "an older bundle");
    // The path holds the home folder and, below it, a folder named after people. Both must be
    // missing from the bundle, so shortening the home part alone would not be enough.
    const std::string photo = (home_.root() / "Pictures" / "Anna & Ben" / "IMG_0001.CR3").string();
    const fs::path script = home_.root() / "script.txt";
    // Both commands run in one process, so the entry logged by the first is there for the second.
    // The doubled backslash leaves an escaped newline in the JSON: the message has two lines,
    // while the script keeps one command per line.
    ts::write_text(script, "log_diagnostic {\"level\":\"error\",\"source\":\"scan\",\"message\":\"cannot read " +
                               photo +
                               "\\nsecond line\"}\n"
                               "export_diagnostics_bundle {\"path\":\"" +
                               target.string() + "\",\"runtime\":{\"cachedThumbnails\":12}}\n");
    const auto run = home_.run({"--script", script.string()});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    // The log command answers with "ok" too, so the search runs from the end to find the export's
    // reply.
    const auto last = run.out.substr(run.out.rfind("{\"ok\""));
    EXPECT_NE(last.find("\"logEntries\":1"), std::string::npos) << last;

    const auto bytes = ts::read_text(target);
    EXPECT_EQ(bytes.find(home_.root().string()), std::string::npos);  // no home path anywhere
    EXPECT_EQ(bytes.find("Anna & Ben"), std::string::npos);
    // Python's zipfile reads the bundle independently of the code that wrote it; testzip gives
    // None when every entry's checksum fits.
    const auto check = ts::run_process("/usr/bin/python3",
                                       {"-c",
                                        "import sys, zipfile, json\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "assert z.testzip() is None\n"
                                        "print(' '.join(i.filename for i in z.infolist()))\n"
                                        "print(json.loads(z.read('preferences.json'))['language'])\n"
                                        "print(json.loads(z.read('runtime.json'))['cachedThumbnails'])\n"
                                        "print(z.read('logs.txt').decode().count('\\n'))\n",
                                        target.string()},
                                       {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
    ASSERT_EQ(check.exit_status, 0) << check.err;
    // After the names come the language, the thumbnail count passed as runtime, and the newlines
    // in logs.txt. That last 1 shows that a two-line message still takes one line of the log.
    EXPECT_EQ(check.out, "README.txt system.json preferences.json lab_catalog.json logs.txt runtime.json\nfr\n12\n1\n");
}

TEST_F(DiagnosticsCommands, RefusedTargetsWriteNothing) {
    // The folder exists and the path is absolute, so the ending .txt is what gets this target
    // refused.
    const fs::path text_target = home_.root() / "bundle.txt";
    const auto wrong = home_.invoke("export_diagnostics_bundle", "{\"path\":\"" + text_target.string() + "\"}");
    ASSERT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.error_text().starts_with("path_not_allowed: ")) << wrong.error_text();
    EXPECT_FALSE(fs::exists(text_target));

    // The ending is right this time, but the parent folder is missing. The export fails and does
    // not create it; the error's text is left open.
    const fs::path missing = home_.root() / "no-such-folder" / "bundle.zip";
    const auto failed = home_.invoke("export_diagnostics_bundle", "{\"path\":\"" + missing.string() + "\"}");
    ASSERT_FALSE(failed.ok);
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
