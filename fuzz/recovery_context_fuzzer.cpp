// Reads a recovery slot's context record from text; what reads writes and reads back equal,
// through text and through the value form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "project_engine/recovery_snapshot.hpp"

namespace json = folio_harbor::json;
using folio_harbor::project_engine::recovery_snapshot::RecoveryContext;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = json::read_from_text<RecoveryContext>(text);
    if (!first) {
        if (first.error().description().empty()) __builtin_trap();
        return 0;
    }
    auto again = json::read_from_text<RecoveryContext>(json::write_compact(*first));
    if (!again || !(*again == *first)) __builtin_trap();
    auto from_value = json::read_from_value<RecoveryContext>(json::to_value(*first));
    if (!from_value || !(*from_value == *first)) __builtin_trap();
    auto parsed = json::parse(text);
    if (!parsed || !json::read_from_value<RecoveryContext>(*parsed)) __builtin_trap();
    return 0;
}
