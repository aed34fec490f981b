#pragma once

// The lab catalog commands: list, fetch, remove and import catalogs, resolve an album's lab
// selection and compute a spine width. Failures reply "<code>: <message>" of the catalog
// error ("lab_catalog.not_found: not found: catalog x").

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// list_lab_catalogs: no arguments; [CatalogSummary], the carried catalog first.
void wrap_list_lab_catalogs(Invoke& invoke);
// get_lab_catalog: `catalogId`; the catalog document with every key.
void wrap_get_lab_catalog(Invoke& invoke);
// remove_lab_catalog: `catalogId`; null.
void wrap_remove_lab_catalog(Invoke& invoke);
// resolve_lab_selection: `selection` (LabSelection); the resolved lab spec.
void wrap_resolve_lab_selection(Invoke& invoke);
// compute_spine: `rule` (SpineRule, validated first), `sheetCaliperMm`, `pageCount`;
// {"spineMm": width}.
void wrap_compute_spine(Invoke& invoke);
// import_lab_catalog: `path` (.albumlab or .json); the CatalogSummary of what was installed.
void wrap_import_lab_catalog(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> lab_catalog_command_rows();

}  // namespace folio_harbor::commands
