#pragma once

// The session log: an in-memory ring of the newest 200 entries of this run. Any thread may
// append at any time; appending never fails, never reports an error and holds the ring's
// lock only for the drop and the append. Over-long texts are cut, never refused.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::diagnostics::log {

enum class LogLevel { Info, Warn, Error };

inline constexpr std::size_t kCapacity = 200;
inline constexpr std::size_t kSourceLimit = 40;    // characters (Unicode scalar values)
inline constexpr std::size_t kMessageLimit = 500;  // characters (Unicode scalar values)

struct LogEntry {
    std::string time;  // RFC 3339, UTC, "+00:00"
    std::string source;
    std::string message;
    LogLevel level = LogLevel::Info;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// "info", "warn", "error": the form of the interface's arguments.
[[nodiscard]] std::string_view level_name(LogLevel level);
// "Info", "Warn", "Error": the form of the bundle's log file.
[[nodiscard]] std::string_view level_title(LogLevel level);
// The level of an exact lower-case name; none for any other text.
[[nodiscard]] std::optional<LogLevel> level_from_name(std::string_view name);

// A bounded ring of entries, oldest at the front.
class LogRing {
public:
    explicit LogRing(std::size_t capacity = kCapacity) : capacity_(capacity) {}

    // Appends an entry with the current time and the texts cut to their limits.
    void record(LogLevel level, std::string_view source, std::string_view message);
    // The same, but gives up (returns false) rather than wait for the lock: for the crash
    // path, which may run while another thread holds it.
    bool try_record(LogLevel level, std::string_view source, std::string_view message);
    // Copies of the newest `limit` entries (all when fewer are held), oldest first.
    [[nodiscard]] std::vector<LogEntry> recent(std::size_t limit) const;

private:
    void append_locked(LogEntry entry);

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<LogEntry> entries_;
};

// The process's ring, created empty on first use and never cleared.
LogRing& session_log();

// record / recent on the process's ring.
void record(LogLevel level, std::string_view source, std::string_view message);
[[nodiscard]] std::vector<LogEntry> recent(std::size_t limit);

// Writes "[" + source + "] " + message + "\n" uncut to standard error, then records the
// texts with level error.
void error(std::string_view source, std::string_view message);

}  // namespace folio_harbor::diagnostics::log
