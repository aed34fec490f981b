/*
 * Finds the tag by plain text search, without parsing HTML, so only this exact lower-case,
 * double-quoted spelling matches.
 */
#include "shell/gtk/document_language.hpp"

namespace folio_harbor::shell::gtk {

std::string in_document_language(std::string page, std::string_view code) {
    constexpr std::string_view kTag = "<html lang=\"";
    const std::size_t tag = page.find(kTag);
    if (tag == std::string::npos) return page;
    const std::size_t value = tag + kTag.size();
    const std::size_t end = page.find('"', value);
    if (end == std::string::npos) return page;
    // The new code may differ in length; both quotes stay.
    page.replace(value, end - value, code);
    return page;
}

}  // namespace folio_harbor::shell::gtk
