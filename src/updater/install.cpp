/*
 * Updates a running copy by filling a new version folder and then swapping a symlink.
 * install_root_for walks up from the program to find the root. install_package takes that root,
 * has unpack fill a staging folder, renames the folder to its version name and last of all
 * replaces the "current" link. After that, current_program maps the old program's path to the same
 * place under the link. The link comes last so that a failure in any earlier step leaves it
 * pointing where it did.
 */
#include "updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "platform/fs/read.hpp"

namespace folio_harbor::updater {
namespace {

namespace fs = std::filesystem;

UpdateError failed(std::string_view detail) { return UpdateError::install_failed(std::string(detail)); }

// A relative name that stays inside its root: no empty, "." or ".." parts once a leading
// "./" is dropped. The cleaned name, or nothing.
std::optional<std::string> clean_entry_name(std::string_view name) {
    while (name.starts_with("./")) name.remove_prefix(2);
    while (name.ends_with('/')) name.remove_suffix(1);
    // ".//etc/x" still starts with a slash once "./" is dropped, so this test must follow the
    // trimming. "/" alone has become empty by now.
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::size_t start = 0;
    // "a/../b" gives "a" and then "..", and is refused at the second part; "a//b" fails on its
    // empty middle part. For "a/b" the start moves 0, 2, 4 and passes the size of 3, which ends
    // the loop.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    return std::string(name);
}

// Whether the name is the folder itself ("./", as `tar -C dir -cf pkg.tar .` writes first, or ".").
bool names_the_folder_itself(std::string_view name) {
    // "/" would be trimmed to nothing below and pass for the folder itself; here it is left to
    // clean_entry_name, which refuses it.
    if (name.starts_with('/')) return false;
    while (name.starts_with("./")) name.remove_prefix(2);
    while (name.ends_with('/')) name.remove_suffix(1);
    return name.empty() || name == ".";
}

// Whether a link at `name` with `target` resolves, lexically, inside the root.
bool link_stays_inside(std::string_view name, std::string_view target) {
    // An absolute target ignores where the link sits, so the depth count below could not judge it.
    if (target.empty() || target.front() == '/') return false;
    // Depth is the number of folders between the root and the link. "lib/x/a" starts at 2, so
    // target "../../b" goes 1, 0, 1 and is accepted, while "../../../b" reaches -1 and is refused.
    int depth = 0;
    for (char c : name)
        if (c == '/') ++depth;
    std::size_t start = 0;
    while (start <= target.size()) {
        auto end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        const auto part = target.substr(start, end - start);
        if (part == "..") {
            // Tested at each step, not at the end: from depth 1, "../../a/b" would finish at 1
            // again after having left the root.
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// Looks for the program's path as a whole line in the ".list" files. An info folder that cannot be
// opened counts as "not listed", so a system without dpkg goes on to the folder search.
bool listed_by_dpkg(const fs::path& program, const fs::path& info) {
    std::error_code ec;
    fs::directory_iterator it(info, ec);
    if (ec) return false;
    const std::string wanted = program.string();
    for (const auto& entry : it) {
        if (entry.path().extension() != ".list") continue;
        auto text = platform::fs::read_file(entry.path(), {.cap = 64 * 1024 * 1024});
        if (!text) continue;
        std::string_view rest(*text);
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            // Comparing the full line keeps "/opt/app/bin" from matching "/opt/app/bin/tool". On a
            // last line without a newline, end is npos and substr takes the rest.
            if (rest.substr(0, end) == wanted) return true;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return false;
}

// Frees the handle on every early return in unpack.
struct ArchiveReader {
    archive* a = archive_read_new();
    ~ArchiveReader() { archive_read_free(a); }
};
struct ArchiveWriter {
    archive* a = archive_write_disk_new();
    ~ArchiveWriter() { archive_write_free(a); }
};

// Checks and writes one entry at a time, so a refusal midway leaves the earlier entries on disk;
// install_package removes the staging folder then.
std::expected<void, UpdateError> unpack(const fs::path& package, const fs::path& into) {
    ArchiveReader in;
    archive_read_support_format_tar(in.a);
    archive_read_support_format_gnutar(in.a);
    archive_read_support_filter_gzip(in.a);
    archive_read_support_filter_xz(in.a);
    archive_read_support_filter_zstd(in.a);
    // The descriptor stays owned by `opened`, which must live until the last read: libarchive
    // reads from it as it goes and does not close it.
    auto opened = platform::fs::open_regular_file(package, platform::fs::FollowLinks::No);
    if (!opened) return std::unexpected(failed(opened.error().message()));
    if (archive_read_open_fd(in.a, opened->fd.get(), 1 << 16) != ARCHIVE_OK)
        return std::unexpected(failed(fmt::format("the package is not a tar archive: {}", archive_error_string(in.a))));
    ArchiveWriter out;
    // Names are checked above and joined onto the staging folder, so they are absolute here;
    // the library still refuses ".." and writing through a link.
    archive_write_disk_set_options(out.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                              ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                              ARCHIVE_EXTRACT_NO_OVERWRITE);
    // Counts only entries written, so a package with nothing but "./" is reported as empty.
    std::size_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.a, &entry);
        if (r == ARCHIVE_EOF) break;
        // Stricter than libarchive requires: ARCHIVE_WARN, after which reading could go on, also
        // ends the installation.
        if (r != ARCHIVE_OK)
            return std::unexpected(failed(fmt::format("the package is damaged: {}", archive_error_string(in.a))));
        const char* raw = archive_entry_pathname(entry);
        // The folder itself already exists as the staging folder; its entry brings nothing.
        if (raw != nullptr && *raw != '\0' && names_the_folder_itself(raw) &&
            archive_entry_filetype(entry) == AE_IFDIR && archive_entry_hardlink(entry) == nullptr &&
            archive_entry_symlink(entry) == nullptr)
            continue;
        const auto name = clean_entry_name(raw != nullptr ? raw : "");
        if (!name) return std::unexpected(failed("the package holds a name outside its folder"));
        const auto type = archive_entry_filetype(entry);
        // Tested apart from the type, since libarchive gives a hard link's target in a field of
        // its own, and clean_entry_name has looked only at the entry's name.
        if (archive_entry_hardlink(entry) != nullptr) return std::unexpected(failed("the package holds a hard link"));
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !link_stays_inside(*name, target))
                return std::unexpected(failed("the package holds a link leading outside its folder"));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return std::unexpected(failed("the package holds a special file"));
        }
        archive_entry_set_pathname(entry, (into / *name).c_str());
        // Drops setuid, setgid and sticky bits and write access for group and others: 04777
        // becomes 0755, 0666 becomes 0644.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        if (archive_write_header(out.a, entry) != ARCHIVE_OK)
            return std::unexpected(failed(archive_error_string(out.a)));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rb = archive_read_data_block(in.a, &block, &size, &offset);
                if (rb == ARCHIVE_EOF) break;
                if (rb != ARCHIVE_OK)
                    return std::unexpected(
                        failed(fmt::format("the package is damaged: {}", archive_error_string(in.a))));
                // The offset is passed along because blocks of a sparse file need not be adjacent.
                if (archive_write_data_block(out.a, block, size, offset) != ARCHIVE_OK)
                    return std::unexpected(failed(archive_error_string(out.a)));
            }
        }
        if (archive_write_finish_entry(out.a) != ARCHIVE_OK)
            return std::unexpected(failed(archive_error_string(out.a)));
        ++entries;
    }
    // libarchive puts off some folder modes and times until closing, so the result is checked
    // here; the destructor would drop it.
    if (archive_write_close(out.a) != ARCHIVE_OK) return std::unexpected(failed(archive_error_string(out.a)));
    if (entries == 0) return std::unexpected(failed("the package is empty"));
    return {};
}

}  // namespace

std::expected<fs::path, UpdateError> install_root_for(const fs::path& program, const fs::path& dpkg_info) {
    const std::string text = program.string();
    // The slash after "usr" matters: "/usr/bin/x" is refused here, "/usrdata/x" is not.
    if (text.starts_with("/usr/") || listed_by_dpkg(program, dpkg_info))
        return std::unexpected(failed("this copy is installed by the system's package manager; update it there"));
    // <root>/versions/<version>/…/program
    for (fs::path at = program.parent_path(); at.has_relative_path(); at = at.parent_path()) {
        // For /home/u/app/versions/1.2.0/bin/tool the walk starts at bin, whose parent is 1.2.0;
        // one step up the parent is "versions", and the root is /home/u/app.
        const auto parent = at.parent_path();
        if (parent.filename() != "versions") continue;
        const auto root = parent.parent_path();
        std::error_code ec;
        // A "versions" folder with no "current" link beside it is passed over and the walk
        // continues upwards. A failed lookup reads as no link.
        if (fs::is_symlink(root / "current", ec)) return root;
    }
    return std::unexpected(failed("this copy does not run from an updatable folder"));
}

std::optional<fs::path> current_program(const fs::path& program, const fs::path& root) {
    const auto inside = program.lexically_relative(root / "versions");
    // A path outside "versions" comes out empty or starting with "..", and the folder itself comes
    // out as ".".
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return std::nullopt;
    fs::path rest;
    // Drops the version part: "1.2.0/bin/tool" leaves "bin/tool", which is then looked up under
    // "current".
    for (auto part = std::next(inside.begin()); part != inside.end(); ++part) rest /= *part;
    if (rest.empty()) return std::nullopt;
    const auto next = root / "current" / rest;
    std::error_code ec;
    if (!fs::is_regular_file(next, ec) || ::access(next.c_str(), X_OK) != 0) return std::nullopt;
    return next;
}

// The version becomes a folder name without a check here, so it has to be one that is_version
// accepts.
std::expected<fs::path, UpdateError> install_package(const fs::path& package, std::string_view version,
                                                     const fs::path& root) {
    std::error_code ec;
    const auto versions = root / "versions";
    fs::create_directories(versions, ec);
    if (ec) return std::unexpected(failed(ec.message()));
    const auto target = versions / std::string(version);
    // Staging lies beside the target, so the later rename stays within one folder. The process id
    // keeps two running updaters apart.
    const auto staging = versions / fmt::format(".{}.unpacking-{}", version, ::getpid());
    fs::remove_all(staging, ec);
    // mkdir fails on an existing path, so unpacking starts in an empty folder even if the removal
    // above did not succeed.
    if (::mkdir(staging.c_str(), 0755) != 0) return std::unexpected(failed(std::strerror(errno)));
    if (auto unpacked = unpack(package, staging); !unpacked) {
        fs::remove_all(staging, ec);
        return std::unexpected(unpacked.error());
    }
    // A folder of this version left by an earlier install that never became current.
    std::error_code cec;
    const auto current = fs::canonical(root / "current", cec);
    if (fs::exists(target, ec)) {
        // Refusing the version in use keeps its files from being deleted below. When "current"
        // cannot be resolved, no folder counts as in use.
        if (!cec && current == fs::canonical(target, ec)) {
            fs::remove_all(staging, ec);
            return std::unexpected(failed("this version is already installed"));
        }
        // rename cannot replace a folder that has content, so the leftover goes first.
        fs::remove_all(target, ec);
    }
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        // Read before the clean-up, which may change errno.
        const std::string why = std::strerror(errno);
        fs::remove_all(staging, ec);
        return std::unexpected(failed(why));
    }
    // symlink cannot replace an existing name, so the link is made under a temporary one and
    // renamed over "current"; a reader finds the old link or the new one.
    const auto link_tmp = root / fmt::format(".current.new-{}", ::getpid());
    (void)::unlink(link_tmp.c_str());
    // A relative target such as "versions/1.2.0" still holds after the root folder is moved.
    const auto relative = fs::path("versions") / std::string(version);
    if (::symlink(relative.c_str(), link_tmp.c_str()) != 0 ||
        std::rename(link_tmp.c_str(), (root / "current").c_str()) != 0) {
        const std::string why = std::strerror(errno);
        (void)::unlink(link_tmp.c_str());
        // The new version folder stays in place here; a later install of the same version finds it
        // and replaces it.
        return std::unexpected(failed(why));
    }
    return target;
}

}  // namespace folio_harbor::updater
