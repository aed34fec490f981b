#pragma once

// The check of a project file's schema before the program uses it: every entry of
// sqlite_master must be a table or an index this program creates (in any of the versions
// it reads and migrates), defined as this program defines it. Tables may lack columns and
// constraints (older files, before the migration adds them) and list their columns in
// another order (columns added later sit at the end); nothing else may differ. A trigger,
// a view, an unknown table or index, a virtual table, or a definition that differs (an
// extra constraint, a foreign key with other actions, a generated column, another
// collation) is refused with InvalidDatabase, so no statement of the program runs against
// a schema it did not write.
//
// Text is compared after the SQL is split into tokens: white space, comments and the case
// of keywords and unquoted names do not matter.

#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage {

[[nodiscard]] StorageResult check_schema(Connection& connection);

}  // namespace folio_harbor::storage
