#pragma once

// The SQLite file layer (VFS) of every connection this program opens: SQLite's default one
// as the process found it (its "unix" layer) with one change.
//
// A name of the form "/proc/self/fd/<descriptor>/<name>" is kept as given. SQLite's own
// layer resolves every symbolic link in a name, which would turn the held folder back into
// the text of its path and follow a link put in place of the final name; kept as given,
// the database and its "-journal", "-wal" and "-shm" files are all reached through the
// folder the descriptor holds, and the final name is opened without following a link
// (SQLite opens database files O_NOFOLLOW), whatever was renamed or replaced since the
// descriptor was taken.

namespace folio_harbor::storage::file_layer {

// The name to open connections with. Registered with SQLite on first use.
[[nodiscard]] const char* name();

}  // namespace folio_harbor::storage::file_layer
