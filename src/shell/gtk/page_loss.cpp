/*
 * Judges whether a window's lost page is loaded again or replaced by a notice, and writes that
 * notice. The judgement needs only the time of the last loss for each label; the markup is a fixed
 * document with escaped texts put in.
 */
#include "shell/gtk/page_loss.hpp"

namespace folio_harbor::shell::gtk {

LossVerdict PageLossWatch::lost(std::string_view label, std::chrono::steady_clock::time_point now) {
    auto found = last_.find(label);
    // Losses at 0 s, 50 s and 115 s give Restart, ShowStopped and Restart, the gaps being 50 and
    // 65 seconds. A gap of exactly 60 restarts.
    const bool again = found != last_.end() && now - found->second < kAgainWithin;
    if (found == last_.end()) {
        last_.emplace(std::string(label), now);
    } else {
        // The time moves on after a quick loss as well, so the minute counts from the latest loss,
        // not the first.
        found->second = now;
    }
    return again ? LossVerdict::ShowStopped : LossVerdict::Restart;
}

namespace {

// Works in one pass, so the "&" of an inserted entity is not escaped again. Single quotes stay as
// they are: attributes filled from here must use double quotes.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string stopped_page(const StoppedTexts& texts, std::string_view page_address) {
    return "<!doctype html><html lang=\"" + escape(texts.language) + "\"><head><meta charset=\"utf-8\"><title>" +
           escape(texts.title) +
           "</title><style>"
           "html,body{margin:0;height:100%;background:#1c1b1a;color:#e8e4de;font:15px/1.5 system-ui,sans-serif}"
           "main{max-width:34em;margin:0 auto;padding:18vh 24px 0}h1{font-size:20px;font-weight:600;margin:0 0 8px}"
           "p{margin:0 0 24px;color:#b9b3aa}a{display:inline-block;padding:8px 18px;border-radius:6px;"
           "background:#d9a45b;color:#1c1b1a;text-decoration:none;font-weight:600}a:focus{outline:2px solid #fff}"
           "</style></head><body><main data-testid=\"view-stopped\"><h1>" +
           escape(texts.title) + "</h1><p>" + escape(texts.body) +
           "</p><a data-testid=\"view-stopped-reload\" href=\"" + escape(page_address) + "\">" + escape(texts.reload) +
           "</a></main></body></html>";
}

}  // namespace folio_harbor::shell::gtk
