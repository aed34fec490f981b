#pragma once

// Answers the requests the web views make under the application's own scheme from the
// embedded interface table: the single-page fallback, the content security policy of every
// page with fresh nonces, and the response headers.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app_config/interface_table.hpp"
#include "app_config/nonce_source.hpp"

namespace folio_harbor::config {

// The scheme and origin the interface is served from.
inline constexpr std::string_view kAppScheme = "corvane";
inline constexpr std::string_view kAppOrigin = "corvane://localhost";

struct Response {
    int status = 200;
    std::string mime;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they are to be sent
    std::string body;

    // The value of the first header of that name (ASCII case-insensitive), or nullptr.
    const std::string* header(std::string_view name) const;
};

// The key a request path is looked up under: the path percent-decoded, without query or
// fragment, "/"-rooted; "" and "/" mean "/index.html". A malformed escape is kept as it stands.
std::string request_key(std::string_view request_path);

// The bodies a start-up asks for first, decompressed ahead on a thread of its own so that the
// first requests are answered without decompressing on the thread that serves them: the pages
// `first_pages` (keys as "/index.html") and the files their `src` and `href` attributes name.
class PreparedBodies {
public:
    PreparedBodies(const InterfaceTable& table, std::vector<std::string> first_pages);
    ~PreparedBodies();
    PreparedBodies(const PreparedBodies&) = delete;
    PreparedBodies& operator=(const PreparedBodies&) = delete;

    // A copy of the body stored under exactly `key`, waiting while it is still being made;
    // nothing when the key is not one of those prepared (or did not decompress).
    std::optional<std::string> body(const std::string& key) const;

private:
    void prepare(std::vector<std::string> pages);

    const InterfaceTable& table_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::optional<std::string>, std::less<>> ready_;
    std::vector<std::string> pending_;  // keys still to be made, in order
    bool listing_ = true;               // the pages' named files are not yet among them
    bool done_ = false;
    std::thread worker_;
};

// Serves one request path. A path without a file in the table (after trying `<path>.html` and
// `<path>/index.html`) and a body that fails to decompress are answered with "/index.html".
// Every response carries "Access-Control-Allow-Origin"; pages (".html") also carry
// "Content-Security-Policy". Status 404 only when "/index.html" itself cannot be served, 500
// when no nonce could be made for a page.
// Bodies found in `prepared` are taken from there.
Response serve(const InterfaceTable& table, std::string_view request_path, NonceSource& nonces,
               const PreparedBodies* prepared = nullptr);

}  // namespace folio_harbor::config
