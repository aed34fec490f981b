#include "app_config/interface_server.hpp"

#include <algorithm>
#include <optional>

#include "app_config/content_security_policy.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::config {

namespace {

constexpr std::string_view kIndexKey = "/index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with_html(std::string_view key) {
    if (key.size() < 5) return false;
    std::string_view tail = key.substr(key.size() - 5);
    return tail[0] == '.' && (tail[1] | 0x20) == 'h' && (tail[2] | 0x20) == 't' && (tail[3] | 0x20) == 'm' &&
           (tail[4] | 0x20) == 'l';
}

bool same_header_name(std::string_view a, std::string_view b) { return text::equals_ignoring_ascii_case(a, b); }

struct Found {
    std::string key;
    const InterfaceFile* file;
    std::string body;
};

std::optional<Found> load(const InterfaceTable& table, const std::string& key,
                          const PreparedBodies* prepared = nullptr) {
    const InterfaceFile* file = table.find(key);
    if (file == nullptr) return std::nullopt;
    std::optional<std::string> body;
    if (prepared != nullptr) body = prepared->body(key);
    if (!body) body = decompress_brotli(file->stored, file->served_size);
    if (!body) return std::nullopt;
    return Found{key, file, std::move(*body)};
}

// The key itself, then the names a route of the interface may have been built under.
std::optional<Found> load_with_derived_names(const InterfaceTable& table, const std::string& key,
                                             const PreparedBodies* prepared) {
    if (auto found = load(table, key, prepared)) return found;
    std::string base = key;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.size() > 1) {
        if (base.back() != '/' && !ends_with_html(base)) {
            if (auto found = load(table, base + ".html")) return found;
        }
        if (auto found = load(table, base + "/index.html")) return found;
    }
    return std::nullopt;
}

}  // namespace

const std::string* Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_header_name(key, name)) return &value;
    }
    return nullptr;
}

std::string request_key(std::string_view request_path) {
    const std::size_t cut = request_path.find_first_of("?#");
    if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);

    std::string key;
    key.reserve(request_path.size() + 1);
    for (std::size_t i = 0; i < request_path.size(); ++i) {
        const char c = request_path[i];
        if (c == '%' && i + 2 < request_path.size()) {
            const int high = hex_value(request_path[i + 1]);
            const int low = hex_value(request_path[i + 2]);
            if (high >= 0 && low >= 0) {
                key += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        key += c;
    }
    if (key.empty() || key == "/") return std::string(kIndexKey);
    if (key.front() != '/') key.insert(key.begin(), '/');
    return key;
}

namespace {

// The "/"-rooted addresses a page's `src="…"` and `href="…"` attributes name.
std::vector<std::string> named_files(std::string_view page) {
    std::vector<std::string> names;
    for (std::string_view attribute : {std::string_view("src=\""), std::string_view("href=\"")}) {
        for (std::size_t at = page.find(attribute); at != std::string_view::npos; at = page.find(attribute, at + 1)) {
            const std::size_t start = at + attribute.size();
            const std::size_t end = page.find('"', start);
            if (end == std::string_view::npos) break;
            const std::string_view value = page.substr(start, end - start);
            if (value.starts_with('/') && !value.starts_with("//")) names.push_back(request_key(value));
        }
    }
    return names;
}

}  // namespace

PreparedBodies::PreparedBodies(const InterfaceTable& table, std::vector<std::string> first_pages)
    : table_(table), pending_(first_pages) {
    worker_ = std::thread([this, pages = std::move(first_pages)]() mutable { prepare(std::move(pages)); });
}

PreparedBodies::~PreparedBodies() {
    if (worker_.joinable()) worker_.join();
}

void PreparedBodies::prepare(std::vector<std::string> pages) {
    auto make = [this](const std::string& key) -> const std::optional<std::string>& {
        {
            const std::lock_guard lock(mutex_);
            if (const auto made = ready_.find(key); made != ready_.end()) return made->second;
        }
        std::optional<std::string> body;
        if (const InterfaceFile* file = table_.find(key)) body = decompress_brotli(file->stored, file->served_size);
        const std::lock_guard lock(mutex_);
        std::erase(pending_, key);
        auto& slot = ready_[key];
        slot = std::move(body);
        changed_.notify_all();
        return slot;
    };
    std::vector<std::string> named;
    for (const std::string& page : pages) {
        const std::optional<std::string>& body = make(page);
        // The map's nodes stay where they are, so the body can be read after the lock is gone;
        // nothing writes to a slot twice.
        if (body) {
            for (std::string& name : named_files(*body)) named.push_back(std::move(name));
        }
    }
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(named,
                      [this](const std::string& key) { return ready_.contains(key) || table_.find(key) == nullptr; });
        for (const std::string& key : named) {
            if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) pending_.push_back(key);
        }
        named = pending_;
        listing_ = false;
        changed_.notify_all();
    }
    for (const std::string& key : named) make(key);
    const std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

std::optional<std::string> PreparedBodies::body(const std::string& key) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return done_ || ready_.contains(key) ||
               (!listing_ && std::find(pending_.begin(), pending_.end(), key) == pending_.end());
    });
    const auto found = ready_.find(key);
    if (found == ready_.end()) return std::nullopt;
    return found->second;
}

Response serve(const InterfaceTable& table, std::string_view request_path, NonceSource& nonces,
               const PreparedBodies* prepared) {
    Response response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));

    std::optional<Found> found = load_with_derived_names(table, request_key(request_path), prepared);
    if (!found) found = load(table, std::string(kIndexKey), prepared);
    if (!found) {
        response.status = 404;
        response.mime = "text/plain";
        response.body = "The interface is missing from this build.";
        return response;
    }

    response.mime = std::string(found->file->mime);
    if (!ends_with_html(found->key)) {
        response.body = std::move(found->body);
        return response;
    }

    const std::vector<std::string_view> digests = table.digests_for(found->key);
    auto secured = secure_page(found->body, digests, nonces);
    if (!secured) {
        response.status = 500;
        response.mime = "text/plain";
        response.body = secured.error();
        return response;
    }
    response.headers.emplace_back("Content-Security-Policy", std::move(secured->policy));
    response.body = std::move(secured->text);
    return response;
}

}  // namespace folio_harbor::config
