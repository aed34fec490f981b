#include "image_io/codec_module.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "image_io/module_loader.hpp"

namespace folio_harbor::image_io {
namespace {

// Opened once per process, on the first call that needs it, and never destroyed: a worker
// still decoding while the process exits may ask for it.
const std::expected<const CodecTable*, std::string>& loaded() {
    static const auto& table =
        *new std::expected<const CodecTable*, std::string>([]() -> std::expected<const CodecTable*, std::string> {
            const auto& entry = module_entry(kCodecModuleFile, kCodecModuleEntry);
            if (!entry) return std::unexpected(entry.error());
            const auto* found = reinterpret_cast<const CodecTable* (*)()>(*entry)();
            if (found == nullptr || found->version != kCodecTableVersion || found->size != sizeof(CodecTable))
                return std::unexpected(fmt::format("the module {} is of another version", kCodecModuleFile));
            return found;
        }());
    return table;
}

}  // namespace

std::expected<const CodecTable*, std::string> codec_table() { return loaded(); }

const CodecTable* codec_table_or_null() {
    static const CodecTable* const table = [] {
        const auto& found = loaded();
        if (!found) fmt::print(stderr, "corvane: {}\n", found.error());
        return found ? *found : nullptr;
    }();
    return table;
}

namespace resample_detail {

// The Highway kernels are the module's; without it the scalar reference computes the same
// sums.
void vertical_simd(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                   float* out) {
    static const CodecTable* const codecs = codec_table_or_null();
    if (codecs != nullptr) {
        codecs->vertical_row(rows, weights, taps, count, out);
    } else {
        vertical_scalar(rows, weights, taps, count, out);
    }
}

void horizontal_simd(const float* in, const Span* spans, const float* weights, std::size_t out_width,
                     std::uint8_t* out) {
    static const CodecTable* const codecs = codec_table_or_null();
    if (codecs != nullptr) {
        codecs->horizontal_row(in, spans, weights, out_width, out);
    } else {
        horizontal_scalar(in, spans, weights, out_width, out);
    }
}

}  // namespace resample_detail

}  // namespace folio_harbor::image_io
