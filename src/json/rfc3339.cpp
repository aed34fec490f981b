/*
 * Converts between time points and RFC 3339 text. Formatting splits a time into days, seconds of
 * the day and a fraction, all by flooring, and writes them in UTC. Parsing walks one Cursor from
 * left to right; its steps return null on success or a message, so the first fault ends the parse.
 * Ranges are checked only once the whole text has matched the grammar, so a malformed tail is
 * reported before an impossible date.
 */
#include "json/rfc3339.hpp"

#include <fmt/format.h>

namespace folio_harbor::json {

namespace {

using namespace std::chrono;

constexpr const char* kPremature = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kRange = "input is out of range";
constexpr const char* kTrailing = "trailing input";

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return i_ >= text_.size(); }
  // No bounds check here: test at_end() first.
  char peek() const { return text_[i_]; }
  void next() { ++i_; }
  std::size_t rest() const { return text_.size() - i_; }

  // Exactly n digits.
  const char* digits(int n, int& out) {
    // On failure the cursor stays on the offending character and out holds a partial number.
    out = 0;
    for (int k = 0; k < n; ++k) {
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

std::string format_rfc3339_utc(SystemTime time) {
  const auto ns_total = duration_cast<nanoseconds>(time.time_since_epoch());
  // floor rounds towards the past, so frac is never negative even before 1970: -0.5 s becomes
  // second -1 plus 500000000 ns and prints as 23:59:59.500.
  const auto secs = floor<seconds>(ns_total);
  const auto frac = (ns_total - secs).count();
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{sys_days{days}};
  const hh_mm_ss<seconds> hms{secs - days};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (frac != 0) {
    if (frac % 1000000 == 0)
      out += fmt::format(".{:03}", frac / 1000000);
    else if (frac % 1000 == 0)
      out += fmt::format(".{:06}", frac / 1000);
    else
      out += fmt::format(".{:09}", frac);
  }
  out += "+00:00";
  return out;
}

std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text) {
  Cursor c(text);
  int y, mo, d, h, mi, s;
  const char* err = nullptr;
  auto fail = [](const char* e) { return std::unexpected(std::string(e)); };
  if ((err = c.digits(4, y)) || (err = c.expect('-')) || (err = c.digits(2, mo)) ||
      (err = c.expect('-')) || (err = c.digits(2, d)))
    return fail(err);
  if (c.at_end()) return fail(kPremature);
  if (c.peek() != 'T' && c.peek() != 't' && c.peek() != ' ') return fail(kInvalid);
  c.next();
  if ((err = c.digits(2, h)) || (err = c.expect(':')) || (err = c.digits(2, mi)) ||
      (err = c.expect(':')) || (err = c.digits(2, s)))
    return fail(err);
  long long nanos = 0;
  if (!c.at_end() && c.peek() == '.') {
    c.next();
    int count = 0;
    while (!c.at_end() && c.peek() >= '0' && c.peek() <= '9') {
      // Digits past the ninth are consumed but not stored, so any length of fraction fits in
      // nanos.
      if (count < 9) nanos = nanos * 10 + (c.peek() - '0');
      ++count;
      c.next();
    }
    if (count == 0) return fail(c.at_end() ? kPremature : kInvalid);
    // Scales short fractions up to nanoseconds: ".5" gives 5 with count 1, and eight
    // multiplications make it 500000000.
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
    if ((err = c.digits(2, oh)) || (err = c.expect(':')) || (err = c.digits(2, om)))
      return fail(err);
    if (oh > 23 || om > 59) return fail(kRange);
    // Local time is ahead of UTC for a positive offset, so the sum below subtracts this: 03:53 at
    // +01:00 gives 60 minutes and 02:53 UTC.
    offset_minutes = (oh * 60 + om) * (z == '-' ? -1 : 1);
  } else {
    return fail(kInvalid);
  }
  if (!c.at_end()) return fail(kTrailing);
  // ok() refuses days the month lacks, such as 30 February, which two digits alone let through.
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // A leap second (60) is accepted and counts as the next second.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return fail(kRange);
  const auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} -
                 minutes{offset_minutes} + nanoseconds{nanos};
  return time_point_cast<system_clock::duration>(t);
}

}  // namespace folio_harbor::json
