#pragma once

// A file system over the real one that records every call and can fail one of them,
// shorten reads and writes or interrupt calls, so tests can drive each step of a reader
// or a writer to failure.

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file_system.hpp"

namespace folio_harbor::platform::fs::test_support {

struct FileSystemCall {
    std::string operation;  // status, fstat, open, read, pread, write, sync, close, unlink, rename
    std::string path;       // the path (a name joined to its held folder), or the path the descriptor was opened with
};

class FaultyFileSystem final : public FileSystem {
public:
    // Fail the call with this index (counted from 0 over all calls) with `failure`.
    std::optional<std::size_t> fail_at;
    std::error_code failure{EIO, std::generic_category()};
    // Each read gives and each write accepts at most this many bytes.
    std::size_t max_read = std::numeric_limits<std::size_t>::max();
    std::size_t max_write = std::numeric_limits<std::size_t>::max();
    // Every write reports that it accepted nothing.
    bool writes_accept_nothing = false;
    // The first call of each read, write and sync is interrupted by a signal.
    bool interrupt_first_attempts = false;

    std::vector<FileSystemCall> calls;

    SystemResult<FileStatus> status_at(int dir_fd, const std::filesystem::path& name, FollowLinks follow) override {
        if (record("status", joined(dir_fd, name))) return std::unexpected(failure);
        return real_.status_at(dir_fd, name, follow);
    }
    SystemResult<FileStatus> status_of(int fd) override {
        if (record("fstat", fd_paths_[fd])) return std::unexpected(failure);
        return real_.status_of(fd);
    }
    SystemResult<int> open_at(int dir_fd, const std::filesystem::path& name, int flags, mode_t mode) override {
        const std::string path = joined(dir_fd, name);
        if (record("open", path)) return std::unexpected(failure);
        auto fd = real_.open_at(dir_fd, name, flags, mode);
        if (fd) fd_paths_[*fd] = path;
        return fd;
    }
    SystemResult<std::size_t> read(int fd, void* data, std::size_t size) override {
        if (record("read", fd_paths_[fd])) return std::unexpected(failure);
        if (interrupted(interrupted_read_)) return std::unexpected(std::make_error_code(std::errc::interrupted));
        return real_.read(fd, data, std::min(size, max_read));
    }
    SystemResult<std::size_t> read_at(int fd, void* data, std::size_t size, std::uint64_t offset) override {
        if (record("pread", fd_paths_[fd])) return std::unexpected(failure);
        if (interrupted(interrupted_read_)) return std::unexpected(std::make_error_code(std::errc::interrupted));
        return real_.read_at(fd, data, std::min(size, max_read), offset);
    }
    SystemResult<std::size_t> write(int fd, const void* data, std::size_t size) override {
        if (record("write", fd_paths_[fd])) return std::unexpected(failure);
        if (interrupted(interrupted_write_)) return std::unexpected(std::make_error_code(std::errc::interrupted));
        if (writes_accept_nothing) return 0;
        return real_.write(fd, data, std::min(size, max_write));
    }
    std::error_code sync(int fd) override {
        if (record("sync", fd_paths_[fd])) return failure;
        if (interrupted(interrupted_sync_)) return std::make_error_code(std::errc::interrupted);
        return real_.sync(fd);
    }
    std::error_code close(int fd) override {
        const bool fail = record("close", fd_paths_[fd]);
        fd_paths_.erase(fd);
        std::error_code closed = real_.close(fd);  // the descriptor is released either way
        return fail ? failure : closed;
    }
    std::error_code unlink_at(int dir_fd, const std::filesystem::path& name) override {
        if (record("unlink", joined(dir_fd, name))) return failure;
        return real_.unlink_at(dir_fd, name);
    }
    std::error_code rename_at(int from_dir_fd, const std::filesystem::path& from, int to_dir_fd,
                              const std::filesystem::path& to, RenameMode mode) override {
        if (record("rename", joined(from_dir_fd, from) + " -> " + joined(to_dir_fd, to))) return failure;
        return real_.rename_at(from_dir_fd, from, to_dir_fd, to, mode);
    }

    [[nodiscard]] std::size_t open_descriptors() const { return fd_paths_.size(); }

    [[nodiscard]] std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.operation);
        return names;
    }

private:
    // Records the call; true when it is the one to fail.
    bool record(const char* operation, std::string path) {
        calls.push_back({operation, std::move(path)});
        return fail_at && *fail_at == calls.size() - 1;
    }

    // The first attempt of a call is interrupted, the next one goes through.
    bool interrupted(bool& flag) const {
        if (!interrupt_first_attempts) return false;
        flag = !flag;
        return flag;
    }

    std::string joined(int dir_fd, const std::filesystem::path& name) {
        if (dir_fd == AT_FDCWD || name.is_absolute()) return name.string();
        auto known = fd_paths_.find(dir_fd);
        if (known == fd_paths_.end()) return name.string();
        return (std::filesystem::path(known->second) / name).string();
    }

    PosixFileSystem real_;
    std::map<int, std::string> fd_paths_;
    bool interrupted_read_ = false;
    bool interrupted_write_ = false;
    bool interrupted_sync_ = false;
};

}  // namespace folio_harbor::platform::fs::test_support
