/*
 * Fills eight bytes from the kernel's random source and returns them as one integer, or an error
 * text when the read fails.
 */
#include "app_config/nonce_source.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace folio_harbor::config {

std::expected<std::uint64_t, std::string> SystemNonceSource::next_nonce() {
    unsigned char bytes[sizeof(std::uint64_t)];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it gave any bytes; those already filled are
            // kept.
            if (errno == EINTR) continue;
            return std::unexpected(fmt::format("entropy source unavailable: {}", std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace folio_harbor::config
