#pragma once

// The shell's process-wide flags: whether the setup finished, whether the interface reported
// unsaved changes, and how many exports and collects are running. Plain atomics with
// sequentially consistent loads and stores; no GUI code is needed to use them.

#include <atomic>
#include <cstddef>

namespace folio_harbor {

inline std::atomic<bool> APP_SETUP_COMPLETE{false};

namespace commands::app_lifecycle {
inline std::atomic<bool> APP_DIRTY{false};
}  // namespace commands::app_lifecycle

namespace commands::export_activity {

inline std::atomic<std::size_t> EXPORT_ACTIVITY{0};

// Counts one running export or collect for as long as it lives: construct it where the body's
// work starts; whatever way the body ends, the count drops again.
class ExportActivityGuard {
 public:
  ExportActivityGuard() { EXPORT_ACTIVITY.fetch_add(1); }
  ~ExportActivityGuard() { EXPORT_ACTIVITY.fetch_sub(1); }
  ExportActivityGuard(const ExportActivityGuard&) = delete;
  ExportActivityGuard& operator=(const ExportActivityGuard&) = delete;
};

}  // namespace commands::export_activity

namespace commands::app_lifecycle {

enum class GuardDecision {
  Proceed,
  RefuseUnsaved,  // tell the interface with "save-guard-close"
  RefuseExport,   // tell the interface with "export-close-requested"
};

// One read of the unsaved flag, then one of the export count; a running export wins.
inline GuardDecision guard_decision(bool dirty, std::size_t running_exports) {
  if (running_exports > 0) return GuardDecision::RefuseExport;
  return dirty ? GuardDecision::RefuseUnsaved : GuardDecision::Proceed;
}

inline GuardDecision current_guard_decision() {
  const bool dirty = APP_DIRTY.load();
  return guard_decision(dirty, export_activity::EXPORT_ACTIVITY.load());
}

// The event a refusal sends; nullptr for Proceed.
inline const char* guard_event(GuardDecision decision) {
  switch (decision) {
    case GuardDecision::RefuseUnsaved: return "save-guard-close";
    case GuardDecision::RefuseExport: return "export-close-requested";
    case GuardDecision::Proceed: break;
  }
  return nullptr;
}

}  // namespace commands::app_lifecycle
}  // namespace folio_harbor
