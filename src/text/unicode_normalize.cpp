#include "text/unicode_normalize.hpp"

#include <cstdint>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace folio_harbor::text {

std::string normalized(std::string_view text, NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nullptr;
    switch (form) {
        case NormalizationForm::D: normalizer = icu::Normalizer2::getNFDInstance(status); break;
        case NormalizationForm::KD: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
        case NormalizationForm::C: normalizer = icu::Normalizer2::getNFCInstance(status); break;
        case NormalizationForm::KC: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // ICU's data is built into the library: a failure here means a broken installation, and
    // the text is then given back as it was read.
    if (U_FAILURE(status) || normalizer == nullptr) {
        std::string out;
        source.toUTF8String(out);
        return out;
    }
    const icu::UnicodeString result = normalizer->normalize(source, status);
    std::string out;
    (U_FAILURE(status) ? source : result).toUTF8String(out);
    return out;
}

}  // namespace folio_harbor::text
