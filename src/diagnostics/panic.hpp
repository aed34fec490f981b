#pragma once

// The crash note: one line about a crash, carried across the end of the process in the file
// "last-panic.txt" of the data folder and moved into the session log at the next start.
//
// `install` sets up the crash hook: a terminate handler (an exception that nothing caught,
// or an explicit std::terminate) and handlers for the fatal signals SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE and SIGILL, run on an alternate stack. The signal path uses only async-signal-safe
// calls: its note is assembled in static buffers prepared by `install`, with no lock and no
// allocation. After writing the note each path hands the crash on to what was installed
// before (the previous terminate handler; the previous signal action, else the default one).
//
// The note file is created with mode 0600: its text may name files of the photographer's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace folio_harbor::diagnostics::panic {

inline constexpr std::string_view kNoteFileName = "last-panic.txt";
inline constexpr std::size_t kLineLimit = 300;       // characters of the crash line
inline constexpr std::size_t kRecoveredLimit = 340;  // characters of a note read back
inline constexpr std::string_view kLogSource = "panic";
inline constexpr std::string_view kLastRunLogSource = "panic (last run)";

struct SourceLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// A location's file as the crash line writes it: an absolute-looking file (beginning with
// "~" or "/", or holding ":\") becomes "…/" and its last three pieces; others stay as they are.
[[nodiscard]] std::string shorten_location_file(std::string_view file);

// "panic at " + location + ": " + message, cut to kLineLimit characters. The location is
// "file:line:column" or "unknown"; the message has CR and LF turned into blanks and personal
// paths scrubbed.
[[nodiscard]] std::string panic_line(std::string_view message, const std::optional<SourceLocation>& location);

// Installs the crash hook for the process, noting crashes in `data_dir`. Also gives the
// calling thread an alternate signal stack. A second call only changes the folder.
void install(const std::filesystem::path& data_dir);

// Gives the calling thread an alternate signal stack (freed when the thread ends), so that
// a stack overflow on it still reaches the crash hook. Threads that run long work call it.
void prepare_thread();

// Writes the note for `line` into `data_dir` now (folder created 0700 when missing, file
// 0600). Returns false when no note could be left. Used by the hook's non-signal paths.
bool write_note(const std::filesystem::path& data_dir, std::string_view line);

// Moves a note left by the previous run into the session log (level error, source
// "panic (last run)") and deletes the file. Returns the recorded text, or none when there
// was no readable, non-empty note. The file is deleted in every case.
std::optional<std::string> recover_last_run(const std::filesystem::path& data_dir);

// An explicit fatal error: records the crash line (with the caller's location) in the
// session log, leaves the note in the installed folder, prints the message to standard
// error and aborts. Without `install` only the log entry and the message are made.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace folio_harbor::diagnostics::panic
