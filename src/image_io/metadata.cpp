/*
 * Forwards metadata calls to a table of function pointers, either linked into the process or found
 * through the module loader on the first call. The readers get the table from a helper that turns
 * a load failure into an empty result, while the writers return the failure's text to their
 * caller. The path overloads open the file and go on to the descriptor overloads. Only the reading
 * of a bare XMP packet bypasses the table and parses right here.
 */
#include "image_io/metadata.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "image_io/metadata_module.hpp"
#include "image_io/module_loader.hpp"
#include "image_io/xmp_packet.hpp"

namespace folio_harbor::image_io {

#if CORVANE_METADATA_IN_PROCESS
extern "C" const MetadataTable* corvane_metadata_table();

std::expected<const MetadataTable*, std::string> metadata_table() { return corvane_metadata_table(); }
#else
// The outcome of the first call is kept for the life of the process, a failure included: a module
// that did not load is not tried again, and later callers get the same error text. Threads
// arriving together wait for the one that runs the initialiser.
std::expected<const MetadataTable*, std::string> metadata_table() {
    // Never destroyed: a worker still reading tags while the process exits may ask for it.
    static const auto& table =
        *new std::expected<const MetadataTable*, std::string>([]() -> std::expected<const MetadataTable*, std::string> {
            const auto& entry = module_entry(kMetadataModuleFile, kMetadataModuleEntry);
            if (!entry) return std::unexpected(entry.error());
            // The cast must match the signature of the module's entry point, since nothing checks
            // it across the library boundary.
            const auto* found = reinterpret_cast<const MetadataTable* (*)()>(*entry)();
            // Checked before any pointer in the table is used. A module built with another member
            // list has another size, and calling through it would land in the wrong function.
            if (found == nullptr || found->version != kMetadataTableVersion || found->size != sizeof(MetadataTable))
                return std::unexpected(fmt::format("the module {} is of another version", kMetadataModuleFile));
            return found;
        }());
    return table;
}
#endif

namespace metadata {
namespace {

// For the readers, whose callers treat a photo without readable metadata as one without
// tags: the module's error is written once to stderr and the photo reads as having none.
const MetadataTable* reader_table() {
    static const MetadataTable* const table = [] {
        const auto found = metadata_table();
        if (!found) fmt::print(stderr, "corvane: {}\n", found.error());
        return found ? *found : nullptr;
    }();
    return table;
}

}  // namespace

std::optional<Facts> read_facts(std::span<const std::uint8_t> file) {
    const auto* table = reader_table();
    return table != nullptr ? table->read_facts(file) : std::nullopt;
}

std::optional<Facts> read_facts(const platform::fs::OpenedFile& file, const std::filesystem::path& path) {
    const auto* table = reader_table();
    // The descriptor is only lent for the call and stays owned by `file`.
    return table != nullptr ? table->read_facts_of_file(file.fd.get(), file.status.size, path.string()) : std::nullopt;
}

std::optional<Facts> read_facts(const std::filesystem::path& path) {
    // `file` lives until the return, which keeps the descriptor open while the other overload
    // reads through it.
    auto file = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!file) return std::nullopt;
    return read_facts(*file, path);
}

// The result always holds a value; a missing rating or label shows only in its members. Without
// the table, sidecars are read even when the module cannot load.
std::optional<XmpValues> xmp_values_of_packet(std::string_view packet) {
    xmp::RatingLabel read = xmp::rating_label(packet);
    return XmpValues{std::move(read.rating), std::move(read.label)};
}

std::optional<XmpValues> embedded_xmp_values(std::span<const std::uint8_t> file) {
    const auto* table = reader_table();
    return table != nullptr ? table->embedded_xmp_values(file) : std::nullopt;
}

std::optional<XmpValues> embedded_xmp_values(const platform::fs::OpenedFile& file, const std::filesystem::path& path) {
    const auto* table = reader_table();
    return table != nullptr ? table->embedded_xmp_values_of_file(file.fd.get(), file.status.size, path.string())
                            : std::nullopt;
}

std::optional<XmpValues> embedded_xmp_values(const std::filesystem::path& path) {
    auto file = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!file) return std::nullopt;
    return embedded_xmp_values(*file, path);
}

// The writers fail with the module's error, which names it.
std::expected<std::vector<std::uint8_t>, std::string> copy_metadata_into_jpeg(std::span<const std::uint8_t> jpeg,
                                                                              std::span<const std::uint8_t> source,
                                                                              const CopyOptions& options) {
    const auto table = metadata_table();
    if (!table) return std::unexpected(table.error());
    return (*table)->copy_metadata_into_jpeg(jpeg, source, options);
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_without_gps(std::span<const std::uint8_t> jpeg) {
    const auto table = metadata_table();
    if (!table) return std::unexpected(table.error());
    return (*table)->jpeg_without_gps(jpeg);
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_with_orientation(std::span<const std::uint8_t> jpeg,
                                                                            std::uint16_t orientation) {
    const auto table = metadata_table();
    if (!table) return std::unexpected(table.error());
    return (*table)->jpeg_with_orientation(jpeg, orientation);
}

}  // namespace metadata
}  // namespace folio_harbor::image_io
