#pragma once

// The one scratch folder of the tests: a fresh folder under the system's temporary folder,
// removed with everything in it (even parts a test made unreadable), with helpers that lay out
// files, folders, links and FIFOs inside it.

#include <filesystem>
#include <string>
#include <string_view>

namespace folio_harbor::test_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder itself, canonical, so that expected texts compare with resolved paths.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // A path inside the folder (nothing is made).
    [[nodiscard]] std::string path(std::string_view relative) const { return (path_ / relative).string(); }
    [[nodiscard]] std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Each makes the missing folders above it and returns the full path.
    std::string file(std::string_view relative, std::string_view content = "x") const;
    std::string folder(std::string_view relative) const;
    std::string link(std::string_view relative, const std::string& target) const;
    std::string fifo(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

}  // namespace folio_harbor::test_support
