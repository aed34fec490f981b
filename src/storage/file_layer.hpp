#pragma once

// The SQLite file layer (VFS) of every connection this program opens: SQLite's default
// one as the process found it (its "unix" layer) with two changes.
//
// A name of the form "/proc/self/fd/<descriptor>/<name>" is kept as given. SQLite's own
// layer resolves every symbolic link in a name, which would turn the held folder back into
// the text of its path and follow a link put in place of the final name; kept as given,
// the database and its "-journal", "-wal" and "-shm" files are all reached through the
// folder the descriptor holds, and the final name is opened without following a link
// (SQLite opens database files O_NOFOLLOW), whatever was renamed or replaced since the
// descriptor was taken.
//
// The read-only variant reads the main database as immutable: no lock, no log and no
// shared-memory file is made beside it. It serves read-only connections of a database that
// has none of its sidecar files, whose content is then the file alone.

namespace folio_harbor::storage::file_layer {

// The name to open read-write connections with. Registered with SQLite on first use.
[[nodiscard]] const char* name();

// The name to open read-only connections of a database without sidecars with.
[[nodiscard]] const char* immutable_name();

}  // namespace folio_harbor::storage::file_layer
