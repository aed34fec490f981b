#pragma once

// Unique temporary files beside a target. The name is hidden and unique to the writer,
// ".<name>.tmp-<pid>-<counter>", and the file is created exclusively and never through a
// symbolic link (O_CREAT | O_EXCL | O_NOFOLLOW), so two writers of one target never share
// a temporary file and a link planted under the name is never followed.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/fs/file_system.hpp"
#include "platform/fs/fs_error.hpp"

namespace folio_harbor::platform::fs {

// A fresh hidden name for a temporary file of the target name: ".<name>.tmp-<pid>-<n>",
// the name's bytes that are not UTF-8 written as U+FFFD; for a long name, the name cut and
// marked by its hash so that the whole always fits (name_within_limit).
[[nodiscard]] std::string unique_temporary_name(std::string_view target_name);

struct CreatedTemporary {
    int fd = -1;       // open for writing; the caller closes it (through the same file system)
    std::string name;  // inside the folder
};

// Creates a temporary file for `target_name` inside the held folder, open O_WRONLY, with
// the permission bits `mode` (less the umask). A name taken by a leftover of an earlier
// process is skipped for the next one.
[[nodiscard]] FsResult<CreatedTemporary> create_unique_temporary_at(int dir_fd, std::string_view target_name,
                                                                    mode_t mode,
                                                                    FileSystem& file_system = default_file_system());

// Removes what writers of `target_name` killed before their rename left in the held folder:
// the regular files named as unique_temporary_name names them, of a process id that is not
// this process's and runs no more. A temporary of a running process (another writer of the
// same target) stays. Returns the number removed; what cannot be read or removed is passed
// over.
std::size_t remove_stale_temporaries_at(int dir_fd, std::string_view target_name);

// The process id that a writer's temporary name holds, read from its "<pid>-<counter>" part
// (both decimal, the id above 0); 0 for any other text.
[[nodiscard]] pid_t temporary_owner(std::string_view pid_and_counter);

// The sweep behind remove_stale_temporaries_at for a writer that names its temporaries in a
// form of its own: `owner` gives the process id a name of that form holds, 0 for a name of
// any other form. Regular files of a process that is not this one and runs no more go.
std::size_t remove_stale_files_at(int dir_fd, const std::function<pid_t(std::string_view name)>& owner);

}  // namespace folio_harbor::platform::fs
