/*
 * Crashes child processes on purpose and reads the note that the crash hook leaves in
 * last-panic.txt. The parent waits for the child, checks how it ended, then checks the note's
 * mode, form and text. Further tests call panic_line and write_note directly, without a crash. The
 * recovery tests play the next start: recover_last_run takes the note, deletes it and puts its
 * text into the session log.
 */
#include "diagnostics/panic.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "diagnostics/log.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::diagnostics::panic {
namespace {

namespace fs = std::filesystem;

using test_support::read_text;
using test_support::write_text;

// Runs `crash` in a child process with the crash hook installed on `data_dir`, and returns
// the child's wait status. The child never returns into the test.
int run_crashing_child(const fs::path& data_dir, const std::function<void()>& crash) {
    // The hook is installed after the fork, in the child only, so the test process keeps its own
    // signal handling.
    const pid_t pid = fork();
    if (pid == 0) {
        // A core size limit of zero keeps these deliberate crashes from leaving core files behind.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        install(data_dir);
        try {
            crash();
        } catch (...) {
            _exit(3);  // never let the child run on inside the test framework
        }
        // Reached only when the crash did not happen. Like the exit above, _exit skips exit
        // handlers and stdio flushing, which belong to the parent's copy of the test program. A
        // normal exit, 0 or 3, then fails the check for a signal in expect_killed_by.
        _exit(0);
    }
    int status = 0;
    // Waiting here means the child has finished with the note before the test reads it.
    waitpid(pid, &status, 0);
    return status;
}

// g++ names AddressSanitizer with a macro; clang 16 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHandlesFaults = true;  // its own handler reports, then exits or aborts
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHandlesFaults = true;
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif

// The crash was handed on to the default action, which ends the process by the signal.
void expect_killed_by(int status, int signal_number) {
    // The sanitizer may turn the signal into an exit code of its own, so the exact signal can't be
    // asked for; all that is checked is that the child did not end with exit code 0.
    if (kSanitizerHandlesFaults) {
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crash did not end the process";
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
}

// The dot doesn't match a line break, so a note must be exactly one line with one newline at its
// end. The fraction has 0, 3, 6 or 9 digits.
const std::regex kNoteForm(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00 panic at .*\n)");

// A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
// checks still run.
void expect_private_note(const fs::path& note) {
    struct stat info {};
    ASSERT_EQ(stat(note.c_str(), &info), 0) << "no note at " << note;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::regex_match(read_text(note), kNoteForm)) << read_text(note);
}

TEST(PanicLine, FormsLocationAndMessage) {
    struct Case {
        std::string message;
        std::optional<SourceLocation> location;
        std::string expected;
    };
    // Relative paths such as src/a.rs stay as they are, and an empty path stays empty. Absolute,
    // drive and ~ paths get an ellipsis and at most their last three names, joined by forward
    // slashes; empty names, as in /a//b, drop out. Each line break character becomes one blank, so
    // \r\n gives two.
    const Case cases[] = {
        {"x", SourceLocation{"src/a.rs", 3, 7}, "panic at src/a.rs:3:7: x"},
        {"x", SourceLocation{"/a/b/c/d/e/f.cpp", 1, 2}, "panic at \xE2\x80\xA6/d/e/f.cpp:1:2: x"},
        {"x", SourceLocation{"C:\\b\\c\\d\\e.rs", 9, 1}, "panic at \xE2\x80\xA6/c/d/e.rs:9:1: x"},
        {"x", SourceLocation{"~/x.cpp", 1, 1}, "panic at \xE2\x80\xA6/~/x.cpp:1:1: x"},
        {"x", SourceLocation{"/a//b", 1, 1}, "panic at \xE2\x80\xA6/a/b:1:1: x"},
        {"x", SourceLocation{"", 3, 7}, "panic at :3:7: x"},
        {"x", std::nullopt, "panic at unknown: x"},
        {"a\r\nb", std::nullopt, "panic at unknown: a  b"},
        {"cannot open /home/jane/Wedding/a.jpg", std::nullopt, "panic at unknown: cannot open <REDACTED_PATH>"},
    };
    for (const Case& c : cases) EXPECT_EQ(panic_line(c.message, c.location), c.expected);
}

TEST(PanicLine, IsCutTo300Characters) {
    // The prefix "panic at unknown: " takes 18 of the 300 characters, which leaves 282 for the
    // message. With the two-byte letters below, a limit counted in bytes would give a smaller
    // count.
    const std::string line = panic_line(std::string(1000, 'm'), std::nullopt);
    EXPECT_EQ(text::count_code_points(line), 300u);
    std::string letters;
    for (int i = 0; i < 400; ++i) letters += "ß";
    EXPECT_EQ(text::count_code_points(panic_line(letters, std::nullopt)), 300u);
}

TEST(CrashNote, FatalSignalLeavesAPrivateNoteAndStillEndsTheProcess) {
    test_support::ScratchDir data;
    const fs::path folder = data.path() / "nested" / "data";  // created by the hook
    // A raised signal doesn't come again by itself once a handler returns, unlike a faulting
    // instruction that is run again. The hook therefore has to bring about the process's end for
    // this case too.
    const int status = run_crashing_child(folder, [] { raise(SIGSEGV); });
    expect_killed_by(status, SIGSEGV);
    expect_private_note(folder / "last-panic.txt");
    EXPECT_NE(read_text(folder / "last-panic.txt").find("panic at unknown: fatal signal SIGSEGV"), std::string::npos);
}

TEST(CrashNote, RealFaultsAndStackOverflowReachTheHook) {
    const std::function<void()> faults[] = {
        [] {
            // A write to a page without access: a hardware fault, repeated after the handler.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        },
        [] {
            // Unbounded recursion: the handler can only run on the alternate stack.
            std::function<int(int)> deeper = [&](int depth) {
                // Each call holds at least 4 KiB, so an 8 MiB stack is full in fewer than 2048
                // calls. The volatile array, read again after the inner call, keeps the frame in
                // use and the recursion from becoming a loop.
                volatile char pad[4096];
                pad[0] = static_cast<char>(depth);
                return deeper(depth + 1) + pad[0];
            };
            (void)deeper(0);
        },
    };
    for (const auto& fault : faults) {
        test_support::ScratchDir data;
        const int status = run_crashing_child(data.path(), fault);
        expect_killed_by(status, SIGSEGV);
        expect_private_note(data.path() / "last-panic.txt");
    }
}

TEST(CrashNote, UncaughtExceptionNotesItsScrubbedMessageNotTheAbortThatFollows) {
    test_support::ScratchDir data;
    // Thrown straight from this lambda, the exception would be caught in run_crashing_child and
    // end as exit code 3. Inside a thread no handler can catch it, so terminate runs and then
    // aborts; the note must hold the exception's text, not the name of SIGABRT.
    const int status = run_crashing_child(data.path(), [] {
        // An exception that leaves a thread's function ends the process through terminate.
        std::thread([] { throw std::runtime_error("cannot read /home/jane/Clients/Smith/a.jpg\nbadly"); }).join();
    });
    expect_killed_by(status, SIGABRT);
    const fs::path note = data.path() / "last-panic.txt";
    expect_private_note(note);
    const std::string text = read_text(note);
    EXPECT_NE(text.find(" panic at unknown: cannot read <REDACTED_PATH> badly\n"), std::string::npos) << text;
}

TEST(CrashNote, FatalErrorNotesTheCallersShortenedLocation) {
    test_support::ScratchDir data;
    const int status = run_crashing_child(data.path(), [] { fatal("unable to create thread"); });
    expect_killed_by(status, SIGABRT);
    const std::string text = read_text(data.path() / "last-panic.txt");
    // A build that compiles with relative source names (a compiler cache rewriting them)
    // has nothing to shorten; an absolute one keeps only the last three names.
    const std::string_view file = __FILE__;
    const std::string expected =
        file.starts_with('/') ? std::string("\xE2\x80\xA6/tests/diagnostics/panic_test.cpp:") : std::string(file) + ":";
    // The search stops at the colon after the file name, so the line and column may change when
    // this file is edited.
    EXPECT_NE(text.find("panic at " + expected), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(": unable to create thread\n")) << text;
}

TEST(CrashNote, ReplacesAnOlderNoteAndTightensItsMode) {
    test_support::ScratchDir data;
    const fs::path note = data.path() / "last-panic.txt";
    write_text(note, "old note that is much longer than the new one will be, to test truncation\n");
    // The mode is set explicitly because the one a new file gets depends on the umask. The hook
    // has to narrow 0644 to 0600 on a file that already exists.
    chmod(note.c_str(), 0644);
    expect_killed_by(run_crashing_child(data.path(), [] { raise(SIGBUS); }), SIGBUS);
    expect_private_note(note);
    EXPECT_EQ(read_text(note).find("old note"), std::string::npos);
}

TEST(CrashNote, UnwritableFolderLeavesNoNoteButTheCrashStillEnds) {
    test_support::ScratchDir data;
    // A plain file in the middle of the path makes creating the folder fail for root as well,
    // which permission bits alone would not.
    write_text(data.path() / "blocker", "a file where the folder should be");
    const fs::path folder = data.path() / "blocker" / "data";
    expect_killed_by(run_crashing_child(folder, [] { raise(SIGFPE); }), SIGFPE);
    EXPECT_FALSE(recover_last_run(folder).has_value());
}

TEST(RecoverLastRun, MovesTheNoteIntoTheSessionLogOnce) {
    test_support::ScratchDir data;
    expect_killed_by(run_crashing_child(data.path(), [] { raise(SIGILL); }), SIGILL);
    const fs::path note = data.path() / "last-panic.txt";
    const std::string written = read_text(note);

    const auto recovered = recover_last_run(data.path());
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(*recovered + "\n", written);  // trimmed
    EXPECT_FALSE(fs::exists(note));
    // Recovery writes to the shared session log of this process, so its entry is the last one
    // there. The message is short enough to escape the log's own cut at 500 characters.
    const auto last = log::recent(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].source, "panic (last run)");
    EXPECT_EQ(last[0].level, log::LogLevel::Error);
    EXPECT_EQ(last[0].message, *recovered);

    EXPECT_FALSE(recover_last_run(data.path()).has_value());  // reported in one session only
}

TEST(RecoverLastRun, TrimsScrubsCutsAndDropsUnreadableNotes) {
    struct Case {
        std::string note;
        std::optional<std::string> recovered;
    };
    // Blank notes and notes that are not UTF-8 give nothing, and line breaks inside a note are
    // kept. The cut is at 340 characters: a time of at most 35, a blank and a panic line of at
    // most 300 make 336, so a note in the hook's own form fits whole.
    const Case cases[] = {
        {" \n\t \n", std::nullopt},
        {"\xFF\xFE not text", std::nullopt},
        {"  2024-01-01T00:00:00+00:00 panic at unknown: /Users/ann/x.jpg  \n",
         "2024-01-01T00:00:00+00:00 panic at unknown: <REDACTED_PATH>"},
        {std::string(500, 'n'), std::string(340, 'n')},
        {"older form\nsecond line", "older form\nsecond line"},
    };
    for (const Case& c : cases) {
        test_support::ScratchDir data;
        const fs::path note = data.path() / "last-panic.txt";
        write_text(note, c.note);
        EXPECT_EQ(recover_last_run(data.path()), c.recovered);
        EXPECT_FALSE(fs::exists(note));  // deleted in every case
    }
    test_support::ScratchDir empty;
    EXPECT_FALSE(recover_last_run(empty.path()).has_value());
}

TEST(CrashNote, WriteNoteCreatesTheFolderPrivately) {
    test_support::ScratchDir data;
    const fs::path folder = data.path() / "a" / "b";
    // The caller passes only the panic line; the form check below shows that write_note adds the
    // time in front and the newline at the end.
    ASSERT_TRUE(write_note(folder, "panic at unknown: x"));
    expect_private_note(folder / "last-panic.txt");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // No permission bit may be set for group or others on the new folder; the owner's bits are
    // left open.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

}  // namespace
}  // namespace folio_harbor::diagnostics::panic
