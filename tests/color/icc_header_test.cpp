/*
 * Tests which ICC headers validate_icc_header accepts and the exact text it gives for each
 * refusal, using minimal headers made by a helper.
 */
#include "color/icc_header.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace folio_harbor::color {
namespace {

// Builds a zeroed buffer and sets just the class at byte 12, the colour space at 16 and the magic
// at 36. The accepted cases therefore also show that the validator does not insist on the other
// fields, such as the size in the first four bytes.
std::vector<std::uint8_t> header(const char* device_class, const char* space, const char* magic = "acsp",
                                 std::size_t size = 128) {
    std::vector<std::uint8_t> bytes(size, 0);
    // The magic ends at byte 40, so a shorter buffer has no room for it. At 127 bytes the three
    // fields are still written, which leaves the length as the one thing wrong.
    if (size >= 40) {
        std::memcpy(bytes.data() + 12, device_class, 4);
        std::memcpy(bytes.data() + 16, space, 4);
        std::memcpy(bytes.data() + 36, magic, 4);
    }
    return bytes;
}

TEST(IccHeader, AcceptsRgbPrinterMonitorAndSpaceProfilesAndRefusesTheRestWithItsText) {
    constexpr const char* kHeader = "ICC asset has no valid profile header";
    constexpr const char* kClass = "ICC asset class must be printer, monitor or colour space";
    constexpr const char* kRgb = "only RGB ICC profiles are supported (CMYK arrives in v1.2)";
    // Signatures are compared over all four bytes and by case: "ACSP" is no magic, and "RGB" with
    // a zero instead of the space is not RGB.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;  // null: accepted
    } cases[] = {
        {header("prtr", "RGB "), nullptr},
        {header("mntr", "RGB "), nullptr},
        {header("spac", "RGB "), nullptr},
        {header("prtr", "RGB ", "acsp", 4096), nullptr},
        {header("prtr", "RGB ", "acsp", 127), kHeader},
        {{}, kHeader},
        {header("prtr", "RGB ", "ACSP"), kHeader},
        {header("scnr", "RGB "), kClass},
        {header("link", "RGB "), kClass},
        {header("prtr", "CMYK"), kRgb},
        {header("mntr", "GRAY"), kRgb},
        {header("prtr", "RGB\0"), kRgb},
        // The header is judged first, then the class, then the space.
        {header("scnr", "CMYK", "acsp"), kClass},
        {header("scnr", "CMYK", "none"), kHeader},
    };
    int index = 0;
    for (const auto& c : cases) {
        const auto result = validate_icc_header(c.bytes);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << "case " << index;
        } else {
            // Asserted, not just expected, because error() below may be read only when there is no
            // value.
            ASSERT_FALSE(result.has_value()) << "case " << index;
            EXPECT_EQ(result.error().message, c.error) << "case " << index;
            // display() puts a prefix before the text that message holds bare.
            EXPECT_EQ(result.error().display(), std::string("invalid catalog: ") + c.error);
        }
        ++index;
    }
}

}  // namespace
}  // namespace folio_harbor::color
