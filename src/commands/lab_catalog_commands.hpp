#pragma once

// The lab catalog commands: list, fetch, remove and import catalogs, resolve an album's lab
// selection and compute a spine width. Failures reply "<code>: <message>" of the catalog
// error ("lab_catalog.not_found: not found: catalog x").

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> lab_catalog_command_rows();

}  // namespace folio_harbor::commands
