#pragma once

// The fuzz input as an anonymous file, for the readers that take a descriptor.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace folio_harbor::fuzz {

// A descriptor of an anonymous file `name` holding the bytes, or -1 when it could not be
// made or written.
inline int memfd_with(const std::uint8_t* data, std::size_t size, const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace folio_harbor::fuzz
