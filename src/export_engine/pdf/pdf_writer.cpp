/*
 * Turns values into PDF syntax and sends numbered objects to an output, noting the byte offset at
 * which each begins. The text helpers append to a string, PdfDict gathers their results into a
 * dictionary body, and PdfWriter wraps that body in an object, passing its bytes through put so
 * that offset_ stays equal to the bytes accepted. Call header first, then write the objects, then
 * finish, which builds the cross-reference table from the noted offsets. For a file,
 * AtomicFileOutput gathers small writes in a buffer, and its commit comes last.
 */
#include "export_engine/pdf/pdf_writer.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <sys/stat.h>

#include "text/utf8.hpp"

namespace folio_harbor::export_engine::pdf {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::unexpected<ExportError> not_finite() {
    return std::unexpected(ExportError::pdf("a number in the document is not finite"));
}

// '#' is refused along with PDF's delimiters because it starts an escape itself.
bool is_regular_name_byte(unsigned char c) {
    if (c < 0x21 || c > 0x7E) return false;
    switch (c) {
        case '#':
        case '/':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '%': return false;
        default: return true;
    }
}

}  // namespace

std::expected<AtomicFileOutput, ExportError> AtomicFileOutput::create(const PdfTarget& target,
                                                                      platform::fs::FileSystem* file_system) {
    const platform::fs::AtomicWriteOptions options{.mode = 0666, .file_system = file_system};
    auto writer = create_output_file(target, options);
    if (!writer) return std::unexpected(std::move(writer.error()));
    AtomicFileOutput output(std::move(*writer));
    output.buffer_.reserve(kBufferBytes);
    return output;
}

std::expected<void, ExportError> AtomicFileOutput::flush_buffer() {
    if (buffer_.empty()) return {};
    auto written = writer_.write(std::as_bytes(std::span(buffer_)));
    // Cleared even when the write failed, so a later flush does not send the same bytes twice.
    buffer_.clear();
    if (!written) return std::unexpected(ExportError::io(written.error()));
    return {};
}

std::expected<void, ExportError> AtomicFileOutput::write(std::span<const std::uint8_t> bytes) {
    // Gathered bytes go out first, which keeps the order. With 600000 gathered and 500000
    // arriving, the sum passes 1048576, so the buffer is flushed and the new bytes start it
    // afresh. A chunk of 1048576 bytes or more is written directly, without a copy.
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        if (auto flushed = flush_buffer(); !flushed) return flushed;
        if (bytes.size() >= kBufferBytes) {
            auto written = writer_.write(std::as_bytes(bytes));
            if (!written) return std::unexpected(ExportError::io(written.error()));
            return {};
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, ExportError> AtomicFileOutput::commit() {
    // The tail still in the buffer must reach the temporary file before the rename; if that fails,
    // the target is not replaced.
    if (auto flushed = flush_buffer(); !flushed) {
        writer_.abandon();
        return flushed;
    }
    auto committed = writer_.commit();
    if (!committed) return std::unexpected(ExportError::io(committed.error()));
    return {};
}

bool append_real(std::string& out, float value) {
    if (!std::isfinite(value)) return false;
    // Also catches negative zero, which would otherwise come out as -0.
    if (value == 0.0F) {
        out += '0';
        return true;
    }
    // Room for every finite float in fixed form: the largest has 39 digits, and tiny ones need
    // fewer than 50 decimals.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return false;
    out.append(buffer, result.ptr);
    return true;
}

void append_integer(std::string& out, std::int64_t value) { out += fmt::format("{}", value); }

void append_name(std::string& out, std::string_view name) {
    out += '/';
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_regular_name_byte(c)) {
            out += ch;
        } else {
            out += fmt::format("#{:02X}", c);
        }
    }
}

// One byte outside 0x20..0x7E switches the whole string to hexadecimal: a(b gives (a\(b), while é
// gives <FEFF00E9>. An empty text gives ().
void append_text_string(std::string& out, std::string_view utf8) {
    bool plain = true;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) plain = false;
    }
    if (plain) {
        out += '(';
        for (const char ch : utf8) {
            if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
            out += ch;
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    append_utf16be_hex(out, utf8);
    out += '>';
}

void append_utf16be_hex(std::string& out, std::string_view utf8) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(utf8.substr(at), c, len)) c = 0xFFFD;
        at += len;
        if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            const char32_t v = c - 0x10000;
            out += fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            out += fmt::format("{:04X}", static_cast<unsigned>(c));
        }
    }
}

std::optional<std::string> real_array(std::span<const float> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        if (!append_real(out, values[i])) return std::nullopt;
    }
    out += ']';
    return out;
}

std::string reference(std::uint32_t object) { return fmt::format("{} 0 R", object); }

void PdfDict::key(std::string_view key) {
    body_ += ' ';
    append_name(body_, key);
    body_ += ' ';
}
PdfDict& PdfDict::name(std::string_view k, std::string_view value) {
    key(k);
    append_name(body_, value);
    return *this;
}
PdfDict& PdfDict::integer(std::string_view k, std::int64_t value) {
    key(k);
    append_integer(body_, value);
    return *this;
}
PdfDict& PdfDict::real(std::string_view k, float value) {
    key(k);
    // The key stays in the body without a value, so ok() must be checked before str() is used.
    if (!append_real(body_, value)) ok_ = false;
    return *this;
}
PdfDict& PdfDict::reference(std::string_view k, std::uint32_t object) {
    key(k);
    body_ += pdf::reference(object);
    return *this;
}
PdfDict& PdfDict::text(std::string_view k, std::string_view utf8) {
    key(k);
    append_text_string(body_, utf8);
    return *this;
}
PdfDict& PdfDict::reals(std::string_view k, std::span<const float> values) {
    key(k);
    auto array = real_array(values);
    if (!array) {
        ok_ = false;
        return *this;
    }
    body_ += *array;
    return *this;
}
// The value is added unchecked, and a nested dictionary's failed state does not carry over; test
// its ok() before passing its str().
PdfDict& PdfDict::raw(std::string_view k, std::string_view value) {
    key(k);
    body_ += value;
    return *this;
}

std::expected<void, ExportError> PdfWriter::put(std::string_view text) {
    return put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<void, ExportError> PdfWriter::put(std::span<const std::uint8_t> bytes) {
    if (auto written = output_.write(bytes); !written) return written;
    offset_ += bytes.size();
    return {};
}

// Must run before the object's first byte is put. Numbers may come in any order: gaps hold 0, and
// a number used twice keeps the later offset.
void PdfWriter::begin(std::uint32_t number) {
    if (offsets_.size() <= number) offsets_.resize(std::size_t{number} + 1, 0);
    offsets_[number] = offset_;
}

// Its 15 bytes keep the offsets of later objects above 0, the value that marks a number as not
// written.
std::expected<void, ExportError> PdfWriter::header() { return put("%PDF-1.7\n%\x80\x80\x80\x80\n"); }

std::expected<void, ExportError> PdfWriter::object(std::uint32_t number, const PdfDict& dict) {
    if (!dict.ok()) return not_finite();
    return object_text(number, dict.str());
}

std::expected<void, ExportError> PdfWriter::object_text(std::uint32_t number, std::string_view body) {
    begin(number);
    return put(fmt::format("{} 0 obj\n{}\nendobj\n", number, body));
}

std::expected<void, ExportError> PdfWriter::stream(std::uint32_t number, PdfDict dict,
                                                   std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> none;
    return stream_parts(number, std::move(dict), data, std::span<const std::vector<std::uint8_t>>(&none, 0));
}

std::expected<void, ExportError> PdfWriter::stream(std::uint32_t number, PdfDict dict,
                                                   std::span<const std::vector<std::uint8_t>> pieces) {
    return stream_parts(number, std::move(dict), {}, pieces);
}

std::expected<void, ExportError> PdfWriter::stream_parts(std::uint32_t number, PdfDict dict,
                                                         std::span<const std::uint8_t> head,
                                                         std::span<const std::vector<std::uint8_t>> pieces) {
    // Length covers the data alone, not the line break before endstream. It is summed ahead
    // because the dictionary goes out before the data.
    std::size_t length = head.size();
    for (const auto& piece : pieces) length += piece.size();
    dict.integer("Length", static_cast<std::int64_t>(length));
    // Checked before begin, so a refused stream leaves neither bytes nor an offset.
    if (!dict.ok()) return not_finite();
    begin(number);
    if (auto r = put(fmt::format("{} 0 obj\n{}\nstream\n", number, dict.str())); !r) return r;
    if (auto r = put(head); !r) return r;
    for (const auto& piece : pieces) {
        if (auto r = put(std::span<const std::uint8_t>(piece)); !r) return r;
    }
    return put("\nendstream\nendobj\n");
}

std::expected<void, ExportError> PdfWriter::finish(std::uint32_t root, std::uint32_t info) {
    // Taken before the table is put, since startxref must point at the word xref.
    const std::uint64_t xref = offset_;
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size() == 0 ? 1 : offsets_.size());
    // With objects 1 and 3 written, offsets_ has 4 entries, so Size is 4 and number 2 is listed as
    // free. An object at byte 15 becomes 0000000015 00000 n. Each entry must be exactly 20 bytes,
    // so the space before the line break has to stay.
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
        if (offsets_[n] == 0) {
            table += "0000000000 65535 f \n";
        } else {
            table += fmt::format("{:010} 00000 n \n", offsets_[n]);
        }
    }
    table += fmt::format("trailer\n<< /Size {} /Root {} /Info {} >>\nstartxref\n{}\n%%EOF\n",
                         offsets_.size() == 0 ? 1 : offsets_.size(), reference(root), reference(info), xref);
    return put(table);
}

}  // namespace folio_harbor::export_engine::pdf
