#include "observability/scrub_pii.hpp"

#include "text/utf8.hpp"
#include "text/white_space.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace folio_harbor::observability {
namespace {

constexpr std::array<std::string_view, 12> kPersonalPrefixes = {
    "/Users/",     "/home/",      "/Volumes/", "/private/", "/var/folders/", "C:\\Users\\",
    "c:\\Users\\", "/run/media/", "/media/",   "/mnt/",     "/root/",        "~/",
};

// The program's own document extensions: a name that ends in one of them is a path even
// when a gap comes before it ("Smith & Jones.albumproj"), although they are longer than
// the six letters that are taken for any extension.
constexpr std::array<std::string_view, 4> kOwnExtensions = {"albumproj", "albumproof", "albumtemplate", "albumlab"};

// The home folder registered at start, or null. Written once before other threads run,
// read without a lock (also from the crash hook).
std::atomic<const std::string*> registered_home{nullptr};

// Characters that always end a path.
constexpr std::string_view kHardStops = "\n\r\"'();<>[]`{}|";
// Characters that end a path only before white space or at the end of the text.
constexpr std::string_view kSoftStops = ",:";

bool is_hard_stop(char c) { return kHardStops.find(c) != std::string_view::npos; }
bool is_soft_stop(char c) { return kSoftStops.find(c) != std::string_view::npos; }
bool is_gap(char c) { return c == ' ' || c == '\t'; }

bool white_space_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    char32_t code_point = 0;
    std::size_t length = 0;
    return text::decode_utf8(text.substr(at), code_point, length) && text::is_white_space(code_point);
}

// The end of text[begin, end) with white-space characters removed from its back.
std::size_t trimmed_end(std::string_view text, std::size_t begin, std::size_t end) {
    const std::string_view trimmed = text::trim_white_space(text.substr(begin, end - begin));
    if (trimmed.empty()) return begin;
    return static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Measures the path that starts at `begin` (just after a prefix) and returns where it ends.
class PathMeasure {
public:
    explicit PathMeasure(std::string_view text) : text_(text) {}

    std::size_t end_of_path(std::size_t begin) {
        std::size_t i = begin;
        while (i < text_.size()) {
            const char c = text_[i];
            if (is_hard_stop(c)) break;
            if (is_soft_stop(c)) {
                if (i + 1 == text_.size() || white_space_at(text_, i + 1)) break;
            } else if (is_gap(c)) {
                if (!path_goes_on(i + 1)) break;
            }
            ++i;  // bytes of other characters, including non-ASCII ones, belong to the path
        }
        return i;
    }

private:
    // The look-ahead after a gap: the piece from `from` up to the first hard stop, the first
    // soft stop followed by white space, or the end of the text, trimmed at its end.
    bool path_goes_on(std::size_t from) {
        if (!has_piece_ || from >= piece_.end) compute_piece(from);
        const std::size_t end = piece_.trimmed_end;
        if (from >= end) return false;
        if (piece_.last_separator != kNone && piece_.last_separator >= from) return true;
        if (piece_.last_own_extension != kNone && piece_.last_own_extension > from) return true;
        const std::size_t dot = piece_.last_dot;
        if (dot == kNone || dot <= from) return false;  // no full stop, or only as first character
        const std::size_t ext_length = end - dot - 1;
        if (ext_length < 1 || ext_length > 6) return false;
        for (std::size_t k = dot + 1; k < end; ++k) {
            if (!is_ascii_alnum(text_[k])) return false;
        }
        return true;
    }

    void compute_piece(std::size_t from) {
        std::size_t end = from;
        while (end < text_.size()) {
            const char c = text_[end];
            if (is_hard_stop(c)) break;
            if (is_soft_stop(c) && end + 1 < text_.size() && white_space_at(text_, end + 1)) break;
            ++end;
        }
        piece_ = Piece{.end = end, .trimmed_end = trimmed_end(text_, from, end)};
        for (std::size_t k = from; k < piece_.trimmed_end; ++k) {
            if (text_[k] == '/' || text_[k] == '\\') piece_.last_separator = k;
            if (text_[k] == '.') {
                piece_.last_dot = k;
                if (own_extension_at(k, piece_.trimmed_end)) piece_.last_own_extension = k;
            }
        }
        has_piece_ = true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // One of the program's extensions after the full stop at `dot`, ending the name there
    // (the piece's end or a gap follows).
    bool own_extension_at(std::size_t dot, std::size_t end) const {
        for (const std::string_view own : kOwnExtensions) {
            const std::size_t after = dot + 1 + own.size();
            if (after > end || text_.substr(dot + 1, own.size()) != own) continue;
            if (after == end || is_gap(text_[after])) return true;
        }
        return false;
    }

    // The pieces of gaps that lie before the same stop share one end, so it is measured once.
    struct Piece {
        std::size_t end = 0;
        std::size_t trimmed_end = 0;
        std::size_t last_separator = kNone;
        std::size_t last_dot = kNone;
        std::size_t last_own_extension = kNone;
    };

    std::string_view text_;
    Piece piece_;
    bool has_piece_ = false;
};

std::optional<std::string_view> prefix_at(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    for (const std::string_view prefix : kPersonalPrefixes) {
        if (rest.starts_with(prefix)) return prefix;
    }
    return std::nullopt;
}

// The length of the home folder's text at `at` when it stands there as a whole path or
// as the start of one (not "/srv/anna" for the home "/srv/ann"), else 0.
std::size_t home_at(std::string_view text, std::size_t at, std::string_view home) {
    if (home.size() < 2 || !text.substr(at).starts_with(home)) return 0;
    const std::size_t after = at + home.size();
    if (after == text.size()) return home.size();
    const char next = text[after];
    if (next == '/' || is_hard_stop(next) || is_soft_stop(next) || is_gap(next)) return home.size();
    return 0;
}

}  // namespace

std::span<const std::string_view> personal_prefixes() { return kPersonalPrefixes; }

void set_home_folder(std::string_view home) {
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    // Every registered text lives until the process ends, because a reader (the crash hook
    // among them) may still hold the previous one; the list frees them at exit.
    static std::mutex registering;
    static std::vector<std::unique_ptr<const std::string>> kept;
    const std::lock_guard lock(registering);
    kept.push_back(std::make_unique<const std::string>(home));
    registered_home.store(kept.back().get());
}

std::string scrub_pii(std::string_view text) {
    const std::string* home = registered_home.load();
    return scrub_pii(text, home != nullptr ? std::string_view(*home) : std::string_view());
}

std::string scrub_pii(std::string_view text, std::string_view home) {
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    PathMeasure measure(text);
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t home_length = home_at(text, i, home)) {
            out.append(kRedactedPath);
            i = measure.end_of_path(i + home_length);
            continue;
        }
        if (const auto prefix = prefix_at(text, i)) {
            out.append(kRedactedPath);
            i = measure.end_of_path(i + prefix->size());
            continue;  // the character that ended the path is scanned again
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

}  // namespace folio_harbor::observability
