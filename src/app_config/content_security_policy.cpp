#include "app_config/content_security_policy.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/ascii_case.hpp"

namespace folio_harbor::config {

namespace {

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_policy_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_policy_space(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

bool same_name(std::string_view a, std::string_view b) { return text::equals_ignoring_ascii_case(a, b); }

// Replaces every occurrence of `placeholder` in `text` with a fresh nonce; returns the nonces.
std::expected<std::vector<std::string>, std::string> fill_placeholders(std::string& text, std::string_view placeholder,
                                                                       NonceSource& nonces) {
    std::vector<std::string> made;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, copied)) {
        auto nonce = nonces.next_nonce();
        if (!nonce) return std::unexpected(nonce.error());
        made.push_back(fmt::format("{}", *nonce));
        out.append(text, copied, at - copied);
        out += made.back();
        copied = at + placeholder.size();
    }
    if (made.empty()) return made;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return made;
}

void admit(Policy& policy, std::string_view directive_name, const std::vector<std::string>& nonces,
           std::span<const std::string_view> digests) {
    if (nonces.empty() && digests.empty()) return;
    PolicyDirective& directive = policy.ensure(directive_name);
    if (std::find(directive.sources.begin(), directive.sources.end(), "'self'") == directive.sources.end()) {
        directive.sources.insert(directive.sources.begin(), "'self'");
    }
    for (const std::string& nonce : nonces) directive.sources.push_back(fmt::format("'nonce-{}'", nonce));
    for (std::string_view digest : digests) directive.sources.emplace_back(digest);
}

}  // namespace

Policy Policy::parse(std::string_view text) {
    Policy policy;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string> words = split_words(text.substr(start, end - start));
        if (!words.empty()) {
            PolicyDirective directive{std::move(words.front()), {}};
            directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
            policy.directives_.push_back(std::move(directive));
        }
        start = end + 1;
    }
    return policy;
}

PolicyDirective* Policy::find(std::string_view name) {
    for (PolicyDirective& directive : directives_) {
        if (same_name(directive.name, name)) return &directive;
    }
    return nullptr;
}

const PolicyDirective* Policy::find(std::string_view name) const { return const_cast<Policy*>(this)->find(name); }

PolicyDirective& Policy::ensure(std::string_view name) {
    if (PolicyDirective* existing = find(name)) return *existing;
    directives_.push_back(PolicyDirective{std::string(name), {}});
    return directives_.back();
}

std::string Policy::to_string() const {
    std::string out;
    for (const PolicyDirective& directive : directives_) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (const std::string& source : directive.sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

std::expected<SecuredPage, std::string> secure_page(std::string_view page,
                                                    std::span<const std::string_view> script_digests,
                                                    NonceSource& nonces, std::string_view base_policy) {
    SecuredPage secured{{}, std::string(page)};
    auto script_nonces = fill_placeholders(secured.text, kScriptNoncePlaceholder, nonces);
    if (!script_nonces) return std::unexpected(script_nonces.error());
    auto style_nonces = fill_placeholders(secured.text, kStyleNoncePlaceholder, nonces);
    if (!style_nonces) return std::unexpected(style_nonces.error());

    Policy policy = Policy::parse(base_policy);
    admit(policy, "script-src", *script_nonces, script_digests);
    admit(policy, "style-src", *style_nonces, {});
    secured.policy = policy.to_string();
    return secured;
}

}  // namespace folio_harbor::config
