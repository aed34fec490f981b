#pragma once

// The database scripts carried in the program (resources/sql/, embedded at build time).

#include <string_view>

namespace folio_harbor::storage::sql_scripts {

// The schema of a new project file: application id, user_version 2 and the base tables.
[[nodiscard]] std::string_view base_schema();
// The tables added since the base schema; idempotent, run on every open.
[[nodiscard]] std::string_view additive_tables();
// The register of client packages; idempotent, also run on the culling delivery store.
[[nodiscard]] std::string_view delivery_packages();
// The table naming the project of a recovery slot; idempotent.
[[nodiscard]] std::string_view recovery_context();
// The section and reply tables of the culling delivery store; idempotent.
[[nodiscard]] std::string_view selection_replies();

}  // namespace folio_harbor::storage::sql_scripts
