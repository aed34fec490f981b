#include "app_config/interface_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace folio_harbor::config {

namespace {

bool path_less(const InterfaceFile* a, const InterfaceFile* b) { return a->path < b->path; }

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

InterfaceTable::InterfaceTable(const InterfaceTableData& data) : data_(data) {
    sorted_.reserve(data_.files.size());
    for (const InterfaceFile& file : data_.files) sorted_.push_back(&file);
    std::stable_sort(sorted_.begin(), sorted_.end(), path_less);
}

const InterfaceFile* InterfaceTable::find(std::string_view path) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), path,
                               [](const InterfaceFile* file, std::string_view key) { return file->path < key; });
    if (it == sorted_.end() || (*it)->path != path) return nullptr;
    return *it;
}

std::optional<std::string> InterfaceTable::body(std::string_view path) const {
    const InterfaceFile* file = find(path);
    if (file == nullptr) return std::nullopt;
    return decompress_brotli(file->stored, file->served_size);
}

std::vector<std::string_view> InterfaceTable::digests_for(std::string_view path) const {
    std::vector<std::string_view> digests(data_.script_digests.begin(), data_.script_digests.end());
    if (const InterfaceFile* file = find(path)) {
        digests.insert(digests.end(), file->page_digests.begin(), file->page_digests.end());
    }
    return digests;
}

std::optional<std::string> decompress_brotli(std::string_view stored, std::size_t expected_size) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    // One byte of slack: a body that would grow past its recorded size is damaged.
    std::string out(expected_size + 1, '\0');
    std::size_t available_in = stored.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::size_t available_out = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = out.size() - available_out;
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || produced != expected_size) {
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

}  // namespace folio_harbor::config
