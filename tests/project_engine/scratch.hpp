/*
 * Creates a uniquely named folder in the system's temporary directory and deletes it with its
 * contents when the object is destroyed. The layout helpers take paths relative to that folder and
 * return full paths as text. file() creates missing parent folders itself, whereas link() and
 * fifo() need the parent to exist already.
 */
#pragma once

// A temporary folder for one test, removed afterwards, with helpers to lay out files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace folio_harbor::testing {

class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-pe-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so afterwards `pattern` holds the real
        // folder name.
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        // Canonical, so that expected texts compare with resolved ones.
        root_ = std::filesystem::canonical(pattern);
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the folder while the first object still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::string path(std::string_view relative) const { return (root_ / relative).string(); }

    std::string file(std::string_view relative, std::string_view content = "x") const {
        const auto full = root_ / relative;
        std::filesystem::create_directories(full.parent_path());
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << full;
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        return full.string();
    }
    std::string folder(std::string_view relative) const {
        std::filesystem::create_directories(root_ / relative);
        return path(relative);
    }
    std::string link(std::string_view relative, const std::string& target) const {
        // The target is stored as given and need not exist, so dangling links can be made too.
        std::filesystem::create_symlink(target, root_ / relative);
        return path(relative);
    }
    std::string fifo(std::string_view relative) const {
        EXPECT_EQ(::mkfifo((root_ / relative).c_str(), 0644), 0);
        return path(relative);
    }

private:
    std::filesystem::path root_;
};

}  // namespace folio_harbor::testing
