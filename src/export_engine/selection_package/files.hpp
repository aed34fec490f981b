#pragma once

// The files of a selection package: the encoded frames cut into sections near a byte budget,
// one self-contained page per section with its own code, data block and no-script view (the
// only place a picture is stored), and the names of the section files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export_engine/export_error.hpp"
#include "export_engine/proof_package/manifest.hpp"
#include "export_engine/selection_package/encode.hpp"
#include "export_engine/selection_package/options.hpp"
#include "json/value.hpp"

namespace folio_harbor::export_engine::selection_package {

// Bytes of every file set aside for the page around the pictures, and per frame beside its
// picture.
inline constexpr std::uint64_t kPageBytes = 160'000;
inline constexpr std::uint64_t kFrameBytes = 400;

struct SectionInfo {
    std::uint32_t index = 0;  // 1-based
    std::uint32_t count = 0;
    std::uint32_t first = 0;  // photo numbers
    std::uint32_t last = 0;
    friend bool operator==(const SectionInfo&, const SectionInfo&) = default;
};

struct SelectionManifest {
    std::string package_id;  // base, "-", section index
    std::string title;
    std::string reply_title;
    std::optional<std::string> studio;
    std::optional<std::string> studio_logo;
    preferences::LanguagePreference locale = preferences::LanguagePreference::En;
    std::string generated_at_iso;
    std::optional<proof_package::PinLock> pin;
    proof_package::ProofReply reply;
    proof_package::ProofContact contact;
    std::optional<std::string> note;
    std::optional<std::uint32_t> limit;
    SectionInfo section;
    std::vector<SelectionFrame> frames;
};

// The page's data block: compact JSON, keys in their fixed order, pictures left out.
[[nodiscard]] json::Value manifest_to_value(const SelectionManifest& manifest);

struct SelectionFile {
    // Empty for a file built to be streamed (see build_files).
    std::string html;
    SelectionManifest manifest;

    [[nodiscard]] const std::string& code() const { return manifest.reply.code; }
    // The code of `attempt` for this file's package id, its page assembled again (when it
    // keeps one). The PIN lock stays: its salt comes from the package id.
    [[nodiscard]] std::expected<void, ExportError> recode(std::uint32_t attempt);
};

// The selection reply identity of a package id at an attempt of the code.
[[nodiscard]] proof_package::ProofReply selection_reply(std::string_view package_id, std::uint32_t attempt,
                                                        preferences::LanguagePreference language);

// First 16 lower-case hexadecimal characters of SHA-256 of "<seed>|<generated_at>".
[[nodiscard]] std::string base_id(std::string_view seed, std::string_view generated_at);

// Consecutive non-empty [start, end) ranges over the sizes, each section of two or more
// frames within the budget less the page's share (a larger single frame stands alone).
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> split_sections(std::span<const std::uint64_t> sizes,
                                                                              std::uint64_t budget);

// The files in section order. With keep_html false the pages are not assembled here: the
// caller streams each with assemble_html_into.
[[nodiscard]] std::expected<std::vector<SelectionFile>, ExportError> build_files(
    std::vector<SelectionFrame> frames, const SelectionFileOptions& options, std::string_view fallback_title,
    std::string_view base, std::string_view generated_at, bool keep_html = true);

// The chosen path for a single file; "<stem>-<k>-of-<n>.html" beside it for several.
[[nodiscard]] std::filesystem::path section_path(const std::filesystem::path& chosen, std::uint32_t index,
                                                 std::uint32_t count);

// The no-script view: title, section line, note, the manual reply lines (or the lock line)
// and every picture with its number underneath.
[[nodiscard]] std::string no_script_selection(const SelectionManifest& manifest);
// The same, written piece by piece (the pictures are large).
void no_script_selection_into(const SelectionManifest& manifest, const std::function<void(std::string_view)>& sink);

[[nodiscard]] std::expected<void, ExportError> assemble_html_into(const SelectionManifest& manifest,
                                                                  const std::function<void(std::string_view)>& sink);
[[nodiscard]] std::expected<std::string, ExportError> assemble_html(const SelectionManifest& manifest);

// The page template the files fill in.
[[nodiscard]] std::string_view selection_page_template();

}  // namespace folio_harbor::export_engine::selection_package
