/*
 * Turns nanosecond counts into RFC 3339 text and reads such text back, using fixed buffers and
 * hand-written digit loops. Formatting splits the count into whole seconds and a non-negative
 * remainder, takes the calendar fields from civil_time_of and appends them through a bounded
 * Writer. Parsing moves a Cursor strictly from left to right, reports the first syntax error as
 * one of four fixed messages, and checks the date and clock ranges once the text has been read to
 * its end. parse_rfc3339 builds on parse_rfc3339_unix and adds the check that the result fits the
 * clock's count.
 */
#include "platform/rfc3339.hpp"

#include <ctime>
#include <type_traits>

#include "platform/civil_time.hpp"

namespace folio_harbor::platform {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Appends to a caller's buffer whose size is part of the reference type, so an array of another
// size does not compile. Invariant: length_ stays below kRfc3339BufferSize, which leaves finish()
// a place for the terminating zero.
class Writer {
public:
    explicit Writer(char (&buffer)[kRfc3339BufferSize]) : buffer_(buffer) {}

    void put(char c) noexcept {
        // One byte is held back for the zero; a character that would take it is dropped, so text
        // that is too long ends up cut, not written past the end.
        if (length_ + 1 < kRfc3339BufferSize) buffer_[length_++] = c;
    }
    void put_text(const char* text) noexcept {
        while (*text != '\0') put(*text++);
    }
    // `value` with at least `width` digits, zero-padded.
    void put_number(std::uint64_t value, unsigned width) noexcept {
        // 20 digits hold the largest 64-bit value, 18,446,744,073,709,551,615. They are collected
        // from the last to the first and written out in reverse: 7 with width 2 is stored as '7',
        // '0' and comes out as "07".
        char digits[20];
        unsigned count = 0;
        do {
            // The do loop runs at least once, so that 0 still gives one digit.
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < sizeof digits);
        while (count < width && count < sizeof digits) digits[count++] = '0';
        while (count > 0) put(digits[--count]);
    }
    std::size_t finish() noexcept {
        buffer_[length_] = '\0';
        return length_;
    }

private:
    char (&buffer_)[kRfc3339BufferSize];
    std::size_t length_ = 0;
};

constexpr const char* kPremature = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kRange = "input is out of range";
constexpr const char* kTrailing = "trailing input";

// A reading position in the text. peek() does not check the end, so at_end() must have been false
// before it. digits() and expect() return null on success and otherwise one of the messages above.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool at_end() const { return i_ >= text_.size(); }
    char peek() const { return text_[i_]; }
    void next() { ++i_; }

    // Exactly n digits.
    const char* digits(int n, int& out) {
        out = 0;
        for (int k = 0; k < n; ++k) {
            // Running out of text and meeting a wrong character are told apart: with n = 4, "20"
            // is premature and "20x6" is invalid.
            if (at_end()) return kPremature;
            const char c = peek();
            if (c < '0' || c > '9') return kInvalid;
            out = out * 10 + (c - '0');
            next();
        }
        return nullptr;
    }
    const char* expect(char c) {
        if (at_end()) return kPremature;
        if (peek() != c) return kInvalid;
        next();
        return nullptr;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
};

}  // namespace

std::size_t format_rfc3339_utc(std::int64_t unix_ns, char (&buffer)[kRfc3339BufferSize]) noexcept {
    std::int64_t seconds = unix_ns / kNsPerSecond;
    std::int64_t nanos = unix_ns % kNsPerSecond;
    // Division truncates towards zero, so a time before the epoch leaves a negative remainder. For
    // -1 the pair 0 and -1 becomes second -1 and 999,999,999 ns, which is 23:59:59.999999999 on
    // the last day of 1969.
    if (nanos < 0) {
        nanos += kNsPerSecond;
        seconds -= 1;
    }
    const CivilTime time = civil_time_of(seconds);

    Writer out(buffer);
    if (time.date.year < 0) out.put('-');
    // put_number takes an unsigned value, hence the sign written beforehand and the negation here:
    // year -5 becomes "-0005".
    const std::uint64_t year =
        time.date.year < 0 ? static_cast<std::uint64_t>(-time.date.year) : static_cast<std::uint64_t>(time.date.year);
    out.put_number(year, 4);
    out.put('-');
    out.put_number(time.date.month, 2);
    out.put('-');
    out.put_number(time.date.day, 2);
    out.put('T');
    out.put_number(time.hour, 2);
    out.put(':');
    out.put_number(time.minute, 2);
    out.put(':');
    out.put_number(time.second, 2);
    if (nanos != 0) {
        out.put('.');
        const auto fraction = static_cast<std::uint64_t>(nanos);
        // The coarsest unit that divides the fraction exactly sets the digits: 500,000,000 ns
        // gives ".500", 20,000 ns gives ".000020" and 1,500 ns gives ".000001500".
        if (fraction % 1'000'000 == 0) {
            out.put_number(fraction / 1'000'000, 3);
        } else if (fraction % 1'000 == 0) {
            out.put_number(fraction / 1'000, 6);
        } else {
            out.put_number(fraction, 9);
        }
    }
    out.put_text("+00:00");
    return out.finish();
}

std::string format_rfc3339_utc(std::int64_t unix_ns) {
    char buffer[kRfc3339BufferSize];
    const std::size_t length = format_rfc3339_utc(unix_ns, buffer);
    return std::string(buffer, length);
}

std::string format_rfc3339_utc(SystemTime time) {
    return format_rfc3339_utc(static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()));
}

std::expected<UnixTime, std::string> parse_rfc3339_unix(std::string_view text) {
    Cursor c(text);
    int y, mo, d, h, mi, s;
    const char* err = nullptr;
    auto fail = [](const char* e) { return std::unexpected(std::string(e)); };
    // The || chain stops at the first step that returns a message, so the numbers are used only
    // after every step before them has filled them in.
    if ((err = c.digits(4, y)) || (err = c.expect('-')) || (err = c.digits(2, mo)) || (err = c.expect('-')) ||
        (err = c.digits(2, d))) {
        return fail(err);
    }
    if (c.at_end()) return fail(kPremature);
    if (c.peek() != 'T' && c.peek() != 't' && c.peek() != ' ') return fail(kInvalid);
    c.next();
    if ((err = c.digits(2, h)) || (err = c.expect(':')) || (err = c.digits(2, mi)) || (err = c.expect(':')) ||
        (err = c.digits(2, s))) {
        return fail(err);
    }
    long long nanos = 0;
    if (!c.at_end() && c.peek() == '.') {
        c.next();
        int count = 0;
        while (!c.at_end() && c.peek() >= '0' && c.peek() <= '9') {
            // Digits after the ninth are consumed but not added, which cuts the fraction without
            // rounding and keeps nanos below 1,000,000,000.
            if (count < 9) nanos = nanos * 10 + (c.peek() - '0');
            ++count;
            c.next();
        }
        // A point needs at least one digit: text ending in "." is premature, while ".Z" is
        // invalid.
        if (count == 0) return fail(c.at_end() ? kPremature : kInvalid);
        // Scales a short fraction up to nanoseconds: ".5" has count 1, so 5 is multiplied by ten
        // eight times and becomes 500,000,000.
        for (int k = count; k < 9; ++k) nanos *= 10;
    }
    if (c.at_end()) return fail(kPremature);
    int offset_minutes = 0;
    const char z = c.peek();
    if (z == 'Z' || z == 'z') {
        c.next();
    } else if (z == '+' || z == '-') {
        c.next();
        int oh, om;
        if ((err = c.digits(2, oh)) || (err = c.expect(':')) || (err = c.digits(2, om))) return fail(err);
        if (oh > 23 || om > 59) return fail(kRange);
        // The sign covers hours and minutes together: "-01:30" is -90. The offset is subtracted
        // further down, so 03:53 at +01:00 becomes 02:53 UTC.
        offset_minutes = (oh * 60 + om) * (z == '-' ? -1 : 1);
    } else {
        return fail(kInvalid);
    }
    if (!c.at_end()) return fail(kTrailing);
    // The date is checked after the syntax, so a month of 13 followed by stray text is reported as
    // trailing input, not as out of range.
    const auto days = days_from_civil({y, static_cast<unsigned>(mo), static_cast<unsigned>(d)});
    // A leap second (60) is accepted and counts as the next second.
    if (!days || h > 23 || mi > 59 || s > 60) return fail(kRange);
    // Whole seconds first: a day count of years 0000..9999 times 86,400 stays far inside 64 bits.
    const std::int64_t seconds =
        *days * 86'400 + std::int64_t{h} * 3'600 + std::int64_t{mi} * 60 + s - std::int64_t{offset_minutes} * 60;
    return UnixTime{seconds, static_cast<std::uint32_t>(nanos)};
}

std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text) {
    const auto parsed = parse_rfc3339_unix(text);
    if (!parsed) return std::unexpected(parsed.error());
    using Duration = std::chrono::system_clock::duration;
    // The count below is built in nanoseconds; with a clock of another tick it would be wrong by a
    // constant factor, so the build stops instead.
    static_assert(std::is_same_v<Duration::period, std::nano>);
    // Before the epoch the nanoseconds are taken from the next whole second, so that the
    // earliest count the clock holds is reached without passing it.
    std::int64_t seconds = parsed->seconds;
    std::int64_t nanos = parsed->nanoseconds;
    // For example, 1.5 s before the epoch arrives as -2 s and 500,000,000 ns; it becomes -1 s and
    // -500,000,000 ns, which add up to -1,500,000,000.
    if (seconds < 0 && nanos > 0) {
        seconds += 1;
        nanos -= kNsPerSecond;
    }
    Duration::rep count = 0;
    if (__builtin_mul_overflow(seconds, kNsPerSecond, &count) || __builtin_add_overflow(count, nanos, &count)) {
        return std::unexpected(std::string(kRange));
    }
    return SystemTime(Duration(count));
}

std::int64_t unix_now_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace folio_harbor::platform
