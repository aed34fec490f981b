#include "diagnostics/panic.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/log.hpp"
#include "observability/scrub_pii.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/write.hpp"
#include "platform/rfc3339.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::diagnostics::panic {
namespace {

struct FatalSignal {
    int number;
    const char* name;
};

constexpr std::array<FatalSignal, 5> kFatalSignals = {{
    {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
}};

// A note read back is never larger than this; anything past it is not read.
constexpr std::size_t kMaxNoteBytes = 1 << 20;

// State of the installed hook. Written by `install` (at start, before other threads run)
// and only read by the crash paths.
struct HookState {
    char data_dir[PATH_MAX] = {};
    bool has_folder = false;
    std::terminate_handler previous_terminate = nullptr;
    std::array<struct sigaction, kFatalSignals.size()> previous_actions{};
    bool signals_installed = false;
};

HookState g_hook;
std::atomic<bool> g_installed{false};
// Set by the first crash path that writes the note, so that the SIGABRT which follows a
// terminate or a fatal error does not replace the note it already left.
std::atomic<bool> g_note_taken{false};

// Static scratch space for the signal path: only the one path that took the note uses it.
char g_signal_scratch[PATH_MAX + 64];
char g_signal_note[512];

// Appends `text` to a fixed buffer; never writes past its end.
class FixedText {
public:
    FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void add(const char* text, std::size_t length) noexcept {
        for (std::size_t i = 0; i < length && length_ + 1 < capacity_; ++i) buffer_[length_++] = text[i];
        buffer_[length_] = '\0';
    }
    void add(const char* text) noexcept { add(text, std::strlen(text)); }
    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] const char* data() const noexcept { return buffer_; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// mkdir -p for `path`, using `scratch` (at least strlen(path) + 1 bytes). Async-signal-safe.
bool make_folders(const char* path, char* scratch) noexcept {
    const std::size_t length = std::strlen(path);
    std::memcpy(scratch, path, length + 1);
    for (std::size_t i = 1; i <= length; ++i) {
        if (scratch[i] != '/' && scratch[i] != '\0') continue;
        const char saved = scratch[i];
        scratch[i] = '\0';
        if (::mkdir(scratch, 0700) != 0 && errno != EEXIST) return false;
        scratch[i] = saved;
    }
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void sync_retrying(int fd) noexcept {
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
}

// Leaves `note` (the whole file text) in `data_dir`/last-panic.txt. `scratch` holds at least
// strlen(data_dir) + sizeof "/last-panic.txt" bytes. Async-signal-safe.
bool write_note_raw(const char* data_dir, const char* note, std::size_t note_length, char* scratch) noexcept {
    const int saved_errno = errno;
    bool ok = false;
    if (make_folders(data_dir, scratch)) {
        FixedText path(scratch, PATH_MAX + 64);
        path.add(data_dir);
        if (path.size() > 0 && path.data()[path.size() - 1] != '/') path.add("/");
        path.add(kNoteFileName.data(), kNoteFileName.size());
        const int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);  // an older note may have been made with other bits
            ok = platform::fs::write_all_signal_safe(fd, std::string_view(note, note_length));
            if (ok) sync_retrying(fd);
            ::close(fd);
            const int folder = ::open(data_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                sync_retrying(folder);
                ::close(folder);
            }
        }
    }
    errno = saved_errno;
    return ok;
}

std::string note_text(std::string_view line) {
    return fmt::format("{} {}\n", platform::format_rfc3339_utc(platform::unix_now_ns()), line);
}

// The non-signal crash paths: log entry (never waiting for the log's lock) and note.
void note_crash(const std::string& line) {
    log::session_log().try_record(log::LogLevel::Error, kLogSource, line);
    if (!g_installed.load() || !g_hook.has_folder) return;
    if (g_note_taken.exchange(true)) return;
    const std::string text = note_text(line);
    std::vector<char> scratch(PATH_MAX + 64);
    write_note_raw(g_hook.data_dir, text.data(), text.size(), scratch.data());
}

void on_terminate() {
    std::string message = "(no message)";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (const std::string& text) {
            message = text;
        } catch (const char* text) {
            if (text != nullptr) message = text;
        } catch (...) {
        }
    }
    try {
        note_crash(panic_line(message, std::nullopt));
    } catch (...) {
        // Out of memory while noting the crash: the previous handler still runs.
    }
    if (g_hook.previous_terminate != nullptr) g_hook.previous_terminate();
    std::abort();
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
    std::size_t index = 0;
    while (index < kFatalSignals.size() && kFatalSignals[index].number != number) ++index;
    if (index == kFatalSignals.size()) return;

    if (g_hook.has_folder && !g_note_taken.exchange(true)) {
        char time[platform::kRfc3339BufferSize];
        const std::size_t time_length = platform::format_rfc3339_utc(platform::unix_now_ns(), time);
        FixedText note(g_signal_note, sizeof g_signal_note);
        note.add(time, time_length);
        note.add(" panic at unknown: fatal signal ");
        note.add(kFatalSignals[index].name);
        note.add("\n");
        write_note_raw(g_hook.data_dir, note.data(), note.size(), g_signal_scratch);
    }

    // Hand the crash on: restore what was there before and deliver the signal to it. A fault
    // raised by the hardware repeats when this handler returns; a sent signal is raised again.
    struct sigaction previous = g_hook.previous_actions[index];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
        previous.sa_handler = SIG_DFL;
        previous.sa_flags = 0;
    }
    ::sigaction(number, &previous, nullptr);
    if (info == nullptr || info->si_code <= 0 || number == SIGABRT) ::raise(number);
}

void install_signal_handlers() {
    if (g_hook.signals_installed) return;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i].number, &action, &g_hook.previous_actions[i]);
    }
    g_hook.signals_installed = true;
}

// The calling thread's alternate signal stack, made by `prepare_thread`.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
        const std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
        memory_ = std::malloc(size);
        if (memory_ == nullptr) return;
        stack_t stack{};
        stack.ss_sp = memory_;
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) {
            std::free(memory_);
            memory_ = nullptr;
        }
    }
    ~AlternateStack() {
        if (memory_ == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory_);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    void* memory_ = nullptr;
};

bool looks_absolute(std::string_view file) {
    return file.starts_with('~') || file.starts_with('/') || file.find(":\\") != std::string_view::npos;
}

}  // namespace

std::string shorten_location_file(std::string_view file) {
    if (!looks_absolute(file)) return std::string(file);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= file.size(); ++i) {
        if (i == file.size() || file[i] == '/' || file[i] == '\\') {
            if (i > start) pieces.push_back(file.substr(start, i - start));
            start = i + 1;
        }
    }
    const std::size_t first = pieces.size() > 3 ? pieces.size() - 3 : 0;
    std::string out = "\xE2\x80\xA6/";  // "…/"
    for (std::size_t i = first; i < pieces.size(); ++i) {
        if (i > first) out.push_back('/');
        out.append(pieces[i]);
    }
    return out;
}

std::string panic_line(std::string_view message, const std::optional<SourceLocation>& location) {
    std::string flat(message);
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    const std::string where =
        location ? fmt::format("{}:{}:{}", shorten_location_file(location->file), location->line, location->column)
                 : std::string("unknown");
    const std::string line = fmt::format("panic at {}: {}", where, observability::scrub_pii(flat));
    return std::string(text::truncate_code_points(line, kLineLimit));
}

void install(const std::filesystem::path& data_dir) {
    const std::string folder = data_dir.string();
    if (!folder.empty() && folder.size() < PATH_MAX - 64) {
        std::memcpy(g_hook.data_dir, folder.c_str(), folder.size() + 1);
        g_hook.has_folder = true;
    } else {
        g_hook.has_folder = false;  // no room for the path: crashes leave no note
    }
    if (!g_installed.exchange(true)) {
        g_hook.previous_terminate = std::set_terminate(on_terminate);
        install_signal_handlers();
    }
    prepare_thread();
}

void prepare_thread() { thread_local AlternateStack stack; }

bool write_note(const std::filesystem::path& data_dir, std::string_view line) {
    const std::string folder = data_dir.string();
    if (folder.empty() || folder.size() >= PATH_MAX - 64) return false;
    const std::string text = note_text(line);
    std::vector<char> scratch(PATH_MAX + 64);
    return write_note_raw(folder.c_str(), text.data(), text.size(), scratch.data());
}

std::optional<std::string> recover_last_run(const std::filesystem::path& data_dir) {
    const std::filesystem::path note = data_dir / kNoteFileName;
    // The note's first bytes, and only from a regular file.
    auto read = platform::fs::read_file(note, {.cap = kMaxNoteBytes, .past_cap = platform::fs::PastCap::Stop});
    std::error_code ignored;
    std::filesystem::remove(note, ignored);
    if (!read || !text::is_valid_utf8(*read)) return std::nullopt;
    const std::string& text = *read;

    const std::string scrubbed = observability::scrub_pii(text::trim_white_space(text));
    std::string recovered(text::truncate_code_points(scrubbed, kRecoveredLimit));
    if (recovered.empty()) return std::nullopt;
    log::record(log::LogLevel::Error, kLastRunLogSource, recovered);
    return recovered;
}

void fatal(std::string_view message, std::source_location where) {
    std::string line;
    try {
        line = panic_line(message, SourceLocation{where.file_name(), where.line(), where.column()});
        note_crash(line);
    } catch (...) {
    }
    std::fprintf(stderr, "fatal error at %s:%u: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace folio_harbor::diagnostics::panic
