#pragma once

// Who the application is: the facts it reports about itself.

#include <cstdint>
#include <string_view>

#include "app_config/build_values.hpp"

namespace folio_harbor::config {

struct AppIdentity {
    std::string_view product_name;
    std::string_view main_binary_name;
    std::string_view version;     // semantic version text
    std::string_view identifier;  // also the name of the data folders and the keychain service
    std::string_view package_name;
    std::string_view package_description;
    std::string_view package_short_name;
};

inline constexpr AppIdentity kAppIdentity{
    .product_name = "Corvane",
    .main_binary_name = "Corvane",
    .version = CORVANE_VERSION,
    .identifier = "com.corvane.mac",
    .package_name = "Corvane",
    .package_description = "Professional macOS Photo Album Design Software",
    .package_short_name = "folio-harbor",
};

// Where a development build loads the interface from (carried only; the program itself always
// serves the embedded table), and the folder the build embeds the interface from.
struct DevAddress {
    std::string_view scheme;
    std::string_view host;
    std::uint16_t port;
    std::string_view path;
};
inline constexpr DevAddress kDevAddress{"http", "localhost", 1420, "/"};
inline constexpr std::string_view kDevAddressText = "http://localhost:1420/";
inline constexpr std::string_view kFrontendDist = "../dist";

}  // namespace folio_harbor::config
