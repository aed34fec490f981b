/*
 * Keeps log entries in a mutex-guarded ring and converts levels to and from text. Both recording
 * methods build the entry before touching the lock and differ in whether they wait for it;
 * append_locked then stores it. The free functions work on the single ring that session_log
 * creates.
 */
#include "diagnostics/log.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/rfc3339.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::diagnostics::log {
namespace {

// Cutting by code points keeps a multi-byte UTF-8 character from being split.
LogEntry make_entry(LogLevel level, std::string_view source, std::string_view message) {
    return LogEntry{
        .time = platform::format_rfc3339_utc(platform::unix_now_ns()),
        .source = std::string(text::truncate_code_points(source, kSourceLimit)),
        .message = std::string(text::truncate_code_points(message, kMessageLimit)),
        .level = level,
    };
}

}  // namespace

std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the enumerators, which is reported as an error.
    return "error";
}

std::string_view level_title(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "Info";
        case LogLevel::Warn: return "Warn";
        case LogLevel::Error: return "Error";
    }
    return "Error";
}

// Compares against level_name, so the two directions cannot drift apart.
std::optional<LogLevel> level_from_name(std::string_view name) {
    for (const LogLevel level : {LogLevel::Info, LogLevel::Warn, LogLevel::Error}) {
        if (name == level_name(level)) return level;
    }
    return std::nullopt;
}

// The caller must hold mutex_.
void LogRing::append_locked(LogEntry entry) {
    // Without this return, a zero capacity would make the loop below pop from an empty deque.
    if (capacity_ == 0) return;
    while (entries_.size() >= capacity_) entries_.pop_front();
    entries_.push_back(std::move(entry));
}

void LogRing::record(LogLevel level, std::string_view source, std::string_view message) {
    LogEntry entry = make_entry(level, source, message);  // formatted before locking
    std::lock_guard lock(mutex_);
    append_locked(std::move(entry));
}

bool LogRing::try_record(LogLevel level, std::string_view source, std::string_view message) {
    LogEntry entry = make_entry(level, source, message);
    std::unique_lock lock(mutex_, std::try_to_lock);
    // The entry is dropped here, not queued for later.
    if (!lock.owns_lock()) return false;
    append_locked(std::move(entry));
    return true;
}

std::vector<LogEntry> LogRing::recent(std::size_t limit) const {
    std::lock_guard lock(mutex_);
    const std::size_t count = std::min(limit, entries_.size());
    // With 120 entries and a limit of 50, this copies indices 70 to 119.
    return std::vector<LogEntry>(entries_.end() - static_cast<std::ptrdiff_t>(count), entries_.end());
}

LogRing& session_log() {
    static LogRing* ring = new LogRing();  // never destroyed: threads may log during exit
    return *ring;
}

void record(LogLevel level, std::string_view source, std::string_view message) {
    session_log().record(level, source, message);
}

std::vector<LogEntry> recent(std::size_t limit) { return session_log().recent(limit); }

void error(std::string_view source, std::string_view message) {
    const std::string line = fmt::format("[{}] {}\n", source, message);
    // Printed before recording, so the output does not wait for the ring's lock.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    record(LogLevel::Error, source, message);
}

}  // namespace folio_harbor::diagnostics::log
