#pragma once

// Our own PDF object writer. The print PDF fixes its object numbers, their order and their
// keys, so the writer only serialises: numbered objects, dictionaries, names, numbers, text
// strings and streams, then the cross-reference table and the trailer. It streams into an
// output (the atomic writer's temporary file for exports, memory for tests) and keeps only
// the byte offset of each object.
//
// Reals are written in plain decimal (PDF has no exponent form), the shortest text that
// reads back as the same 32-bit float. A number that is not finite cannot be written: the
// first one makes the writer fail with "pdf_error" and everything after it is dropped.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export_engine/export_error.hpp"
#include "export_engine/output_target.hpp"
#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::export_engine::pdf {

// Where the bytes go. write() fails with the "io_error" of the layer below.
class PdfOutput {
public:
    virtual ~PdfOutput() = default;
    [[nodiscard]] virtual std::expected<void, ExportError> write(std::span<const std::uint8_t> bytes) = 0;
};

// Collects the bytes (tests, small documents).
class MemoryOutput final : public PdfOutput {
public:
    [[nodiscard]] std::expected<void, ExportError> write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Streams into a hidden temporary file beside the target (mode 0666 less the umask), and
// replaces the target in one rename on commit. Destroyed uncommitted, it removes the
// temporary file and the target stays as it was.
// The file to write (see OutputTarget).
using PdfTarget = OutputTarget;

class AtomicFileOutput final : public PdfOutput {
public:
    // "io_error" "output directory does not exist: <folder>" when the target's folder is
    // missing or not a folder.
    [[nodiscard]] static std::expected<AtomicFileOutput, ExportError> create(
        const PdfTarget& target, platform::fs::FileSystem* file_system = nullptr);
    [[nodiscard]] std::expected<void, ExportError> write(std::span<const std::uint8_t> bytes) override;
    // Flushes, renames over the target and flushes the folder.
    [[nodiscard]] std::expected<void, ExportError> commit();
    [[nodiscard]] const std::filesystem::path& temp_path() const { return writer_.temp_path(); }

private:
    explicit AtomicFileOutput(platform::fs::AtomicFileWriter writer) : writer_(std::move(writer)) {}
    [[nodiscard]] std::expected<void, ExportError> flush_buffer();

    platform::fs::AtomicFileWriter writer_;
    std::vector<std::uint8_t> buffer_;
};

// The text forms of values, appended to `out`. Each real helper returns false (and writes
// nothing) for a number that is not finite.
[[nodiscard]] bool append_real(std::string& out, float value);
void append_integer(std::string& out, std::int64_t value);
// "/Name", with the bytes outside the regular characters written as #xx.
void append_name(std::string& out, std::string_view name);
// A text string: a literal string of printable ASCII when the text is such, else UTF-16BE
// with a byte order mark, in hexadecimal. Invalid UTF-8 becomes U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);
// The text as UTF-16BE in upper-case hexadecimal (surrogate pairs above U+FFFF), no marks.
void append_utf16be_hex(std::string& out, std::string_view utf8);

// A dictionary or array body built key by key, in order. Reals that are not finite mark
// it failed.
class PdfDict {
public:
    PdfDict& name(std::string_view key, std::string_view value);
    PdfDict& integer(std::string_view key, std::int64_t value);
    PdfDict& real(std::string_view key, float value);
    PdfDict& reference(std::string_view key, std::uint32_t object);
    PdfDict& text(std::string_view key, std::string_view utf8);
    PdfDict& reals(std::string_view key, std::span<const float> values);
    // A value already in PDF syntax (an array of references, a nested dictionary).
    PdfDict& raw(std::string_view key, std::string_view value);

    [[nodiscard]] bool ok() const { return ok_; }
    // "<< ... >>"
    [[nodiscard]] std::string str() const { return "<<" + body_ + " >>"; }

private:
    void key(std::string_view key);
    std::string body_;
    bool ok_ = true;
};

// "[a b c]" of reals; nullopt when one is not finite.
[[nodiscard]] std::optional<std::string> real_array(std::span<const float> values);
// "n 0 R"
[[nodiscard]] std::string reference(std::uint32_t object);

class PdfWriter {
public:
    explicit PdfWriter(PdfOutput& output) : output_(output) {}

    // "%PDF-1.7" and the binary marker comment.
    [[nodiscard]] std::expected<void, ExportError> header();
    // "n 0 obj <dict> endobj"
    [[nodiscard]] std::expected<void, ExportError> object(std::uint32_t number, const PdfDict& dict);
    [[nodiscard]] std::expected<void, ExportError> object_text(std::uint32_t number, std::string_view body);
    // A stream object: the dictionary gains /Length of the data.
    [[nodiscard]] std::expected<void, ExportError> stream(std::uint32_t number, PdfDict dict,
                                                          std::span<const std::uint8_t> data);
    // The same, its data the pieces one after another.
    [[nodiscard]] std::expected<void, ExportError> stream(std::uint32_t number, PdfDict dict,
                                                          std::span<const std::vector<std::uint8_t>> pieces);
    // The cross-reference table of objects 0..highest and the trailer.
    [[nodiscard]] std::expected<void, ExportError> finish(std::uint32_t root, std::uint32_t info);

    [[nodiscard]] std::uint64_t offset() const { return offset_; }

private:
    // A stream whose data is `head`, then the pieces.
    [[nodiscard]] std::expected<void, ExportError> stream_parts(std::uint32_t number, PdfDict dict,
                                                                std::span<const std::uint8_t> head,
                                                                std::span<const std::vector<std::uint8_t>> pieces);
    [[nodiscard]] std::expected<void, ExportError> put(std::string_view text);
    [[nodiscard]] std::expected<void, ExportError> put(std::span<const std::uint8_t> bytes);
    void begin(std::uint32_t number);

    PdfOutput& output_;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> offsets_;  // by object number; 0 = not written
};

}  // namespace folio_harbor::export_engine::pdf
