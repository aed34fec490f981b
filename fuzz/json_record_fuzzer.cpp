// Reads representative records (nested records, enumerations, arrays, optional keys, a
// kind-tagged union, maps) from text; what reads must write and read back equal, through
// text and through the value form.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/test_records.hpp"

using namespace folio_harbor::json;
using namespace folio_harbor::json::testing;

namespace {

template <class T>
void round_trip(std::string_view text) {
    auto first = read_from_text<T>(text);
    if (!first) {
        if (first.error().description().empty()) __builtin_trap();
        return;
    }
    if constexpr (std::is_same_v<T, Sample>) {
        if (!std::isfinite(first->ratio32)) return;  // f32 overflow reads as infinity
    }
    const std::string compact = write_compact(*first);
    auto again = read_from_text<T>(compact);
    if (!again || !(*again == *first)) __builtin_trap();
    auto from_value = read_from_value<T>(to_value(*first));
    if (!from_value || !(*from_value == *first)) __builtin_trap();
    auto from_pretty = read_from_text<T>(write_pretty(*first));
    if (!from_pretty || !(*from_pretty == *first)) __builtin_trap();
    // Reading a parsed value never fails where the text read succeeded.
    auto parsed = parse(text);
    if (!parsed) __builtin_trap();
    if (!read_from_value<T>(*parsed)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the record type.
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: round_trip<Page>(text); break;
        case 1: round_trip<Sample>(text); break;
        case 2: round_trip<Item>(text); break;
        default: round_trip<Swatch>(text); break;
    }
    return 0;
}
