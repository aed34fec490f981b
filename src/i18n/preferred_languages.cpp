/*
 * Collects the user's language tags from the environment in order of preference and keeps them in
 * a local static, so changes to the environment after the first call have no effect. Repeated tags
 * are kept.
 */
#include <cstdlib>
#include <string_view>

#include "i18n/i18n.hpp"

namespace folio_harbor::i18n {

const std::vector<std::string>& system_preferred_languages() {
    static const std::vector<std::string> languages = [] {
        std::vector<std::string> out;
        auto add = [&](std::string_view tag) {
            // The prefix test also drops forms such as "C.UTF-8"; the empty test covers gaps in a
            // list such as "de::fr".
            if (tag.empty() || tag == "C" || tag == "POSIX" || tag.starts_with("C.")) return;
            out.emplace_back(tag);
        };
        if (const char* list = std::getenv("LANGUAGE")) {
            std::string_view rest(list);
            while (!rest.empty()) {
                const std::size_t colon = rest.find(':');
                add(rest.substr(0, colon));
                if (colon == std::string_view::npos) break;
                rest.remove_prefix(colon + 1);
            }
        }
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(name)) add(value);
        }
        return out;
    }();
    return languages;
}

}  // namespace folio_harbor::i18n
