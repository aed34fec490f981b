#pragma once

// Answers the requests the web views make under the application's own scheme from the
// embedded interface table: the single-page fallback, the content security policy of every
// page with fresh nonces, and the response headers.

#include <string>
#include <string_view>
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

// Serves one request path. A path without a file in the table (after trying `<path>.html` and
// `<path>/index.html`) and a body that fails to decompress are answered with "/index.html".
// Every response carries "Access-Control-Allow-Origin"; pages (".html") also carry
// "Content-Security-Policy". Status 404 only when "/index.html" itself cannot be served, 500
// when no nonce could be made for a page.
Response serve(const InterfaceTable& table, std::string_view request_path, NonceSource& nonces);

}  // namespace folio_harbor::config
