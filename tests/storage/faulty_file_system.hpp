#pragma once

// A file system over the real one that records every call and can fail one of them,
// shorten writes or interrupt calls, so tests can drive each step of a writer to failure.

#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/fs_seam.hpp"

namespace folio_harbor::storage::test_support {

struct FileSystemCall {
    std::string operation;  // status, open, write, sync, close, unlink, rename
    std::string path;       // the path, or the path the descriptor was opened with
};

class FaultyFileSystem final : public FileSystem {
public:
    // Fail the call with this index (counted from 0 over all calls) with `failure`.
    std::optional<std::size_t> fail_at;
    std::error_code failure{EIO, std::generic_category()};
    // Each write accepts at most this many bytes.
    std::size_t max_write = std::numeric_limits<std::size_t>::max();
    // Every write reports that it accepted nothing.
    bool writes_accept_nothing = false;
    // The first call of each write and sync is interrupted by a signal.
    bool interrupt_first_attempts = false;

    std::vector<FileSystemCall> calls;

    std::expected<FileStatus, std::error_code> status(const std::filesystem::path& path, FollowLinks follow) override {
        if (record("status", path.string())) return std::unexpected(failure);
        return real_.status(path, follow);
    }
    std::expected<int, std::error_code> open(const std::filesystem::path& path, int flags, mode_t mode) override {
        if (record("open", path.string())) return std::unexpected(failure);
        auto fd = real_.open(path, flags, mode);
        if (fd) fd_paths_[*fd] = path.string();
        return fd;
    }
    std::expected<std::size_t, std::error_code> write(int fd, const void* data, std::size_t size) override {
        if (record("write", fd_paths_[fd])) return std::unexpected(failure);
        if (interrupt_first_attempts && !interrupted_write_) {
            interrupted_write_ = true;
            return std::unexpected(std::make_error_code(std::errc::interrupted));
        }
        interrupted_write_ = false;
        if (writes_accept_nothing) return 0;
        return real_.write(fd, data, std::min(size, max_write));
    }
    std::error_code sync(int fd) override {
        if (record("sync", fd_paths_[fd])) return failure;
        if (interrupt_first_attempts && !interrupted_sync_) {
            interrupted_sync_ = true;
            return std::make_error_code(std::errc::interrupted);
        }
        interrupted_sync_ = false;
        return real_.sync(fd);
    }
    std::error_code close(int fd) override {
        const bool fail = record("close", fd_paths_[fd]);
        fd_paths_.erase(fd);
        std::error_code closed = real_.close(fd);  // the descriptor is released either way
        return fail ? failure : closed;
    }
    std::error_code unlink(const std::filesystem::path& path) override {
        if (record("unlink", path.string())) return failure;
        return real_.unlink(path);
    }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (record("rename", from.string() + " -> " + to.string())) return failure;
        return real_.rename(from, to);
    }

    [[nodiscard]] std::size_t open_descriptors() const { return fd_paths_.size(); }

private:
    // Records the call; true when it is the one to fail.
    bool record(const char* operation, std::string path) {
        calls.push_back({operation, std::move(path)});
        return fail_at && *fail_at == calls.size() - 1;
    }

    PosixFileSystem real_;
    std::map<int, std::string> fd_paths_;
    bool interrupted_write_ = false;
    bool interrupted_sync_ = false;
};

}  // namespace folio_harbor::storage::test_support
