// Reads arbitrary bytes as a lab-profile text: reading and validating never crash, a text
// over the limit is never parsed, and a profile that validates writes back to a text that
// reads and validates to the same profile.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/record.hpp"
#include "preflight/lab_profile.hpp"

namespace lp = folio_harbor::preflight::lab_profile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > lp::kMaxProfileBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = lp::read_lab_profile_text(text);
    if (!read) return 0;
    auto valid = lp::LabProfile::validated(std::move(*read));
    if (!valid) return 0;
    const auto again = lp::read_lab_profile_text(folio_harbor::json::write_pretty(*valid));
    if (!again) __builtin_trap();
    const auto revalidated = lp::LabProfile::validated(*again);
    if (!revalidated || !(*revalidated == *valid)) __builtin_trap();
    return 0;
}
