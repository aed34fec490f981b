#include "json/write.hpp"

#include <charconv>
#include <cmath>

namespace folio_harbor::json {

namespace {

// Lays out shortest digits the way the JSON writers of this system do: plain decimal while
// the decimal point falls within (low, high] digits of the first digit, else an exponent.
void layout_float(std::string& out, const char* sci, std::size_t sci_len, int high, int low) {
  // `sci` is std::to_chars scientific output: [-]d[.ddd]e(+|-)XX
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  char digits[32];
  int n = 0;
  for (; i < sci_len && sci[i] != 'e'; ++i)
    if (sci[i] != '.') digits[n++] = sci[i];
  // value = d.ddd x 10^exp10
  int exp10 = 0;
  const char* e = sci + i + 1;
  if (*e == '+') ++e;
  std::from_chars(e, sci + sci_len, exp10);
  // Trailing zeros of the digits carry no information.
  while (n > 1 && digits[n - 1] == '0') --n;
  const int kk = exp10 + 1;  // position of the decimal point after the first digit
  const int k = kk - n;      // value = digits x 10^k
  if (k >= 0 && kk <= high) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= high) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, n - kk);
  } else if (kk > low && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, n);
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, n - 1);
    }
    out += 'e';
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, kk - 1);
    out.append(buf, r.ptr);
  }
}

}  // namespace

void append_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  layout_float(out, buf, static_cast<std::size_t>(r.ptr - buf), 16, -5);
}

std::string format_f64(double v) {
  std::string out;
  append_f64(out, v);
  return out;
}

void append_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  layout_float(out, buf, static_cast<std::size_t>(r.ptr - buf), 13, -6);
}

std::string format_f32(float v) {
  std::string out;
  append_f32(out, v);
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text.data() + start, text.size() - start);
  out += '"';
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

// ---- Writer ----

void Writer::write_number(const Number& n) {
  switch (n.kind()) {
    case Number::Kind::unsigned_integer: write_u64(*n.as_u64()); break;
    case Number::Kind::signed_integer: write_i64(*n.as_i64()); break;
    case Number::Kind::floating: write_f64(n.as_f64()); break;
  }
}

void Writer::write_value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::null: write_null(); break;
    case ValueKind::boolean: write_bool(*v.as_bool()); break;
    case ValueKind::number: write_number(*v.as_number()); break;
    case ValueKind::string: write_string(*v.as_string()); break;
    case ValueKind::array:
      begin_array();
      for (const auto& item : *v.as_array()) write_value(item);
      end_array();
      break;
    case ValueKind::object:
      begin_object();
      for (const auto& m : *v.as_object()) {
        write_key(m.key);
        write_value(m.value);
      }
      end_object();
      break;
  }
}

// ---- TextWriter ----

void TextWriter::newline_indent() {
  out_ += '\n';
  out_.append(stack_.size() * 2, ' ');
}

void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  if (stack_.back() == '1') out_ += ',';
  stack_.back() = '1';
  if (pretty_) newline_indent();
}

void TextWriter::write_null() {
  before_value();
  out_ += "null";
}

void TextWriter::write_bool(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void TextWriter::write_u64(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void TextWriter::write_i64(std::int64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void TextWriter::write_f64(double v) {
  before_value();
  append_f64(out_, v);
}

void TextWriter::write_f32(float v) {
  before_value();
  append_f32(out_, v);
}

void TextWriter::write_string(std::string_view v) {
  before_value();
  append_quoted(out_, v);
}

void TextWriter::begin_object() {
  before_value();
  out_ += '{';
  stack_ += '0';
}

void TextWriter::write_key(std::string_view key) {
  if (stack_.back() == '1') out_ += ',';
  stack_.back() = '1';
  if (pretty_) newline_indent();
  append_quoted(out_, key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void TextWriter::end_object() {
  const bool had_items = stack_.back() == '1';
  stack_.pop_back();
  if (pretty_ && had_items) newline_indent();
  out_ += '}';
}

void TextWriter::begin_array() {
  before_value();
  out_ += '[';
  stack_ += '0';
}

void TextWriter::end_array() {
  const bool had_items = stack_.back() == '1';
  stack_.pop_back();
  if (pretty_ && had_items) newline_indent();
  out_ += ']';
}

// ---- ValueWriter ----

void ValueWriter::put(Value v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return;
  }
  Frame& top = stack_.back();
  if (Array* a = top.container.as_array()) {
    a->push_back(std::move(v));
  } else {
    Object* o = top.container.as_object();
    // Records and maps never repeat a key; only small objects are checked for one.
    if (o->size() <= 64)
      o->insert_or_assign(std::move(top.key), std::move(v));
    else
      o->append_unchecked(std::move(top.key), std::move(v));
    top.key.clear();
  }
}

void ValueWriter::write_null() { put(Value()); }
void ValueWriter::write_bool(bool v) { put(Value(v)); }
void ValueWriter::write_u64(std::uint64_t v) { put(Value(Number::from_u64(v))); }
void ValueWriter::write_i64(std::int64_t v) { put(Value(Number::from_i64(v))); }
void ValueWriter::write_f64(double v) { put(Value(v)); }
void ValueWriter::write_f32(float v) { put(Value(static_cast<double>(v))); }
void ValueWriter::write_string(std::string_view v) { put(Value(std::string(v))); }
void ValueWriter::begin_object() { stack_.push_back(Frame{Value(Object()), {}}); }
void ValueWriter::write_key(std::string_view key) { stack_.back().key.assign(key); }
void ValueWriter::end_object() {
  Value done = std::move(stack_.back().container);
  stack_.pop_back();
  put(std::move(done));
}
void ValueWriter::begin_array() { stack_.push_back(Frame{Value(Array()), {}}); }
void ValueWriter::end_array() { end_object(); }
void ValueWriter::write_value(const Value& v) { put(v); }

Value ValueWriter::take() {
  Value out = std::move(root_);
  root_ = Value();
  return out;
}

// ---- Value to text ----

namespace {

void write_sorted_into(Writer& w, const Value& v) {
  if (const Object* o = v.as_object()) {
    w.begin_object();
    for (const Member* m : o->sorted_members()) {
      w.write_key(m->key);
      write_sorted_into(w, m->value);
    }
    w.end_object();
  } else if (const Array* a = v.as_array()) {
    w.begin_array();
    for (const auto& item : *a) write_sorted_into(w, item);
    w.end_array();
  } else {
    w.write_value(v);
  }
}

}  // namespace

std::string write_compact(const Value& value) {
  std::string out;
  TextWriter w(out, TextLayout::compact);
  w.write_value(value);
  return out;
}

std::string write_sorted(const Value& value) {
  std::string out;
  TextWriter w(out, TextLayout::compact);
  write_sorted_into(w, value);
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  TextWriter w(out, TextLayout::pretty);
  w.write_value(value);
  return out;
}

}  // namespace folio_harbor::json
