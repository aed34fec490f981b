#pragma once

// A FIFO for tests of code that must never wait on one. While the FIFO lives, a watcher
// opens its writing end once a reader has waited on it for a while and closes it again,
// so code that does wait sees an empty file and the test fails instead of hanging.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folio_harbor::test_support {

class Fifo {
public:
    explicit Fifo(std::filesystem::path path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!done_) {
                if (std::chrono::steady_clock::now() > patience) {
                    // Succeeds only while a reader holds the FIFO open (or waits in open).
                    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Fifo() {
        done_ = true;
        watcher_.join();
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    [[nodiscard]] bool made() const { return made_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace folio_harbor::test_support
