#include "text/unicode_normalize.hpp"

#include <cstdint>

#include <unicode/unorm2.h>

#include "text/icu_strings.hpp"

namespace folio_harbor::text {

std::string normalized(std::string_view text, NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = nullptr;
    switch (form) {
        case NormalizationForm::D: normalizer = unorm2_getNFDInstance(&status); break;
        case NormalizationForm::KD: normalizer = unorm2_getNFKDInstance(&status); break;
        case NormalizationForm::C: normalizer = unorm2_getNFCInstance(&status); break;
        case NormalizationForm::KC: normalizer = unorm2_getNFKCInstance(&status); break;
    }
    const std::u16string source = icu_strings::from_utf8(text);
    // ICU's data is built into the library: a failure here means a broken installation, and
    // the text is then given back as it was read.
    if (U_FAILURE(status) || normalizer == nullptr) return icu_strings::to_utf8(source);
    const auto result = icu_strings::fill(source.size(), [&](UChar* out, std::int32_t capacity, UErrorCode* error) {
        return unorm2_normalize(normalizer, source.data(), static_cast<std::int32_t>(source.size()), out, capacity,
                                error);
    });
    return icu_strings::to_utf8(result ? *result : source);
}

}  // namespace folio_harbor::text
