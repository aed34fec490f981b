/*
 * Writes the record by hand in a fixed key order, with every text quoted as JSON on its way in.
 */
#include "shell/gtk/splash_text.hpp"

#include "i18n/i18n.hpp"
#include "json/write.hpp"

namespace folio_harbor::shell::gtk {

std::string splash_text_record(std::string_view language, std::string_view version, bool beta) {
    auto text = [&](std::string_view key) { return json::quoted(i18n::text(language, key)); };
    std::string out = "{\"beta\":";
    // Without the beta the key stays and holds null, so the record has the same keys either way.
    out += beta ? text("beta.badge") : "null";
    out += ",\"lang\":" + json::quoted(language);
    out += ",\"loading\":" + text("splash.loading");
    // A page reading the phases gets them by position: start, fonts, library.
    out += ",\"phases\":[" + text("splash.phase.start") + "," + text("splash.phase.fonts") + "," +
           text("splash.phase.library") + "]";
    out += ",\"starting\":" + text("splash.starting");
    out += ",\"tagline\":" + text("splash.tagline");
    out += ",\"version\":" + json::quoted(version) + "}";
    return out;
}

}  // namespace folio_harbor::shell::gtk
