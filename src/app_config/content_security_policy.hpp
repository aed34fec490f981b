#pragma once

// The content security policy of the interface's pages and the per-load rewrite that admits
// the page's inline elements: fresh nonces for the placeholders in the page text, and the
// build-time digests of its scripts.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/nonce_source.hpp"

namespace folio_harbor::config {

// The policy every page is served with before the rewrite. `album-asset` is the application's
// picture scheme; the `asset` pair names a file-serving scheme this program does not register,
// so it admits nothing, and the `http://*.localhost` forms never match on this platform. The
// text is kept as it is so every page gets exactly this policy plus what the rewrite adds.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' album-asset: http://album-asset.localhost asset: "
    "http://asset.localhost data: blob:; style-src 'self' 'unsafe-inline'";

// Placeholders a page's text carries where the shell puts a fresh nonce on every load
// (as the value of a `nonce` attribute). The build step adds the style placeholder to every
// inline <style> element that has no nonce of its own.
inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVANE_STYLE_NONCE__";

struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};

// A policy as an ordered list of directives (name to list of sources).
class Policy {
public:
    static Policy parse(std::string_view text);

    PolicyDirective* find(std::string_view name);
    const PolicyDirective* find(std::string_view name) const;
    // The directive of that name, appended empty when the policy lacks it.
    PolicyDirective& ensure(std::string_view name);

    std::string to_string() const;
    const std::vector<PolicyDirective>& directives() const { return directives_; }

private:
    std::vector<PolicyDirective> directives_;
};

struct SecuredPage {
    std::string policy;  // the value of the "Content-Security-Policy" header
    std::string text;    // the page with every placeholder replaced by its nonce
};

// Replaces each occurrence of the script and style placeholders in `page` with a nonce of its
// own and builds the policy that admits them: in the script and style directives, "'self'"
// first, then one "'nonce-N'" per nonce, then the digests (scripts only). A directive is
// touched only when it gains a nonce or a digest. Fails only when no nonce could be made.
std::expected<SecuredPage, std::string> secure_page(std::string_view page,
                                                    std::span<const std::string_view> script_digests,
                                                    NonceSource& nonces,
                                                    std::string_view base_policy = kContentSecurityPolicy);

}  // namespace folio_harbor::config
