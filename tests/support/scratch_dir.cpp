/*
 * Makes a uniquely named folder in the constructor, fills it on request and deletes it in the
 * destructor. The helpers work on paths below `path_`, and file, link and fifo create the parent
 * folders first. An empty `path_` means that the folder could not be made, and then the destructor
 * touches nothing.
 */
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace folio_harbor::test_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
        return;
    }
    path_ = fs::canonical(pattern);
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    // A test may take the rights off a folder it made; give them back so everything goes.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Each folder gets its rights back while the iterator stands on it, before the increment tries
    // to open it. Links are left out, because changing their permissions would reach a target that
    // may lie outside.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::string ScratchDir::file(std::string_view relative, std::string_view content) const {
    const fs::path full = path_ / relative;
    fs::create_directories(full.parent_path());
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << full;
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size())) << full;
        ::close(fd);
    }
    return full.string();
}

std::string ScratchDir::folder(std::string_view relative) const {
    fs::create_directories(path_ / relative);
    return path(relative);
}

std::string ScratchDir::link(std::string_view relative, const std::string& target) const {
    const fs::path full = path_ / relative;
    fs::create_directories(full.parent_path());
    // The target is stored as given and need not exist, so dangling links can be made too.
    fs::create_symlink(target, full);
    return full.string();
}

std::string ScratchDir::fifo(std::string_view relative) const {
    const fs::path full = path_ / relative;
    fs::create_directories(full.parent_path());
    EXPECT_EQ(::mkfifo(full.c_str(), 0644), 0) << full;
    return full.string();
}

}  // namespace folio_harbor::test_support
