/*
 * Opens ICC profiles from memory, reads their description, and splits long loops across threads.
 * description goes through open, which installs the silent log handler before it hands bytes to
 * Little CMS; for_each_chunk stands apart from both.
 */
#include "color/lcms_support.hpp"

#include <limits>
#include <mutex>
#include <vector>

#include <tbb/parallel_for.h>

#include "text/utf8.hpp"

namespace folio_harbor::color::lcms {
namespace {

void ignore_error(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

void silence_errors() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(ignore_error); });
}

std::expected<Profile, std::string> open(std::span<const std::uint8_t> bytes) {
    silence_errors();
    if (bytes.empty()) return std::unexpected(std::string(kEmptyText));
    // Little CMS takes a 32-bit length, so without this test the cast below would cut a larger
    // size short.
    if (bytes.size() > std::numeric_limits<cmsUInt32Number>::max())
        return std::unexpected(std::string(kCreationFailedText));
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) return std::unexpected(std::string(kCreationFailedText));
    return Profile(profile);
}

std::optional<std::string> description(std::span<const std::uint8_t> bytes) {
    auto profile = open(bytes);
    if (!profile) return std::nullopt;
    // With no buffer the call only reports the size needed, in bytes rather than characters.
    const cmsUInt32Number size =
        cmsGetProfileInfo(profile->get(), cmsInfoDescription, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    if (size == 0) return std::nullopt;
    // The extra zeroed element guarantees a terminator, and leaves the text empty if the second
    // call writes nothing.
    std::vector<wchar_t> wide(size / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile->get(), cmsInfoDescription, cmsNoLanguage, cmsNoCountry, wide.data(), size);
    std::string text;
    for (wchar_t c : wide) {
        if (c == L'\0') break;
        text::append_utf8(text, static_cast<char32_t>(static_cast<std::uint32_t>(c)));
    }
    return text;
}

// With several chunks, body runs concurrently and in no fixed order, so its calls must not depend
// on each other.
void for_each_chunk(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0 || chunk == 0) return;
    // Rounds up so that a partial last chunk is counted: 150,000 items in chunks of 65,536 give 3,
    // the last covering 131,072 to 150,000.
    const std::size_t chunks = (count + chunk - 1) / chunk;
    if (chunks == 1) {
        body(0, count);
        return;
    }
    // Grain size 1 with simple_partitioner splits down to single chunks, so each can go to a
    // different thread.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                body(i * chunk, std::min(count, (i + 1) * chunk));
        },
        tbb::simple_partitioner());
}

}  // namespace folio_harbor::color::lcms
