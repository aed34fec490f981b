/*
 * Parses version text into numbers, pre-release and build parts, prints it back, and orders two
 * versions by precedence. Parsing cuts the text from the right, build first, then pre-release, and
 * checks the dotted parts with the helpers below. The ordering relies on those checks: it compares
 * numeric identifiers by length, which holds only without leading zeros, so a pre-release set by
 * hand must follow the same rules.
 */
#include "app_config/semantic_version.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace folio_harbor::config {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool valid_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Keeps empty pieces, so `1..2` gives three and an empty text gives one empty piece; parse then
// refuses them. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Refuses a leading zero except in `0` itself, and a value past 64 bits, which from_chars reports
// as an error.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// With `9` against `10` the shorter length makes 9 the smaller, where plain text order would put
// `10` first. Nothing is converted, so numbers too long for 64 bits can be compared too.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so length orders
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
    auto invalid = [&](std::string_view why) {
        return std::unexpected(fmt::format("invalid version `{}`: {}", text, why));
    };
    SemanticVersion version;
    std::string_view rest = text;
    // The build part is cut off first because it may itself hold a dash: `1.2.3+a-b` has no
    // pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        for (std::string_view id : split_dots(version.build)) {
            if (!valid_identifier(id)) return invalid("bad build metadata");
        }
        rest = rest.substr(0, plus);
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        for (std::string_view id : split_dots(version.pre_release)) {
            if (!valid_identifier(id)) return invalid("bad pre-release");
            if (all_digits(id) && id.size() > 1 && id.front() == '0') return invalid("leading zero in pre-release");
        }
        rest = rest.substr(0, dash);
    }
    const std::vector<std::string_view> core = split_dots(rest);
    if (core.size() != 3) return invalid("expected major.minor.patch");
    if (!parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
        !parse_number(core[2], version.patch)) {
        return invalid("bad number");
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre_release.empty()) out += "-" + pre_release;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // Reached with equal numbers. Two releases tie here even if their build parts differ, so ==
    // ignores the build as well.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        if (a.pre_release.empty() == b.pre_release.empty()) return std::strong_ordering::equal;
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::vector<std::string_view> x = split_dots(a.pre_release);
    const std::vector<std::string_view> y = split_dots(b.pre_release);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (auto c = compare_identifier(x[i], y[i]); c != 0) return c;
    }
    // The identifiers both sides have are equal here, so the longer list is greater: `alpha.1`
    // comes after `alpha`.
    return x.size() <=> y.size();
}

}  // namespace folio_harbor::config
