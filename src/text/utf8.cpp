#include "text/utf8.hpp"

namespace folio_harbor::text {

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        }
        if (length == 0) {
            text.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t good = 1;
        while (good < length && i + good < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[i + good]);
            unsigned char lo = good == 1 ? low : 0x80;
            unsigned char hi = good == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            ++good;
        }
        if (good == length) {
            text.append(bytes.substr(i, length));
        } else {
            text.append(kReplacement);
        }
        i += good;
    }
    return text;
}

}  // namespace folio_harbor::text
