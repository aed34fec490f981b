#pragma once

// The application's flags, a shared state object of each host: whether the setup finished,
// whether the interface reported unsaved changes, and how many exports and collects are
// running. The shell reads them for its close and quit guard. Atomics with sequentially
// consistent loads and stores; no GUI code is needed to use them.

#include <atomic>
#include <cstddef>

namespace folio_harbor::commands {

namespace app_lifecycle {

enum class GuardDecision {
    Proceed,
    RefuseUnsaved,  // tell the interface with "save-guard-close"
    RefuseExport,   // tell the interface with "export-close-requested"
};

// A running export wins over unsaved changes.
inline GuardDecision guard_decision(bool dirty, std::size_t running_exports) {
    if (running_exports > 0) return GuardDecision::RefuseExport;
    return dirty ? GuardDecision::RefuseUnsaved : GuardDecision::Proceed;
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

}  // namespace app_lifecycle

class AppFlags {
public:
    AppFlags() = default;
    AppFlags(const AppFlags&) = delete;
    AppFlags& operator=(const AppFlags&) = delete;

    void mark_setup_complete() { setup_complete_.store(true); }
    [[nodiscard]] bool setup_complete() const { return setup_complete_.load(); }

    void set_dirty(bool dirty) { dirty_.store(dirty); }
    [[nodiscard]] bool dirty() const { return dirty_.load(); }

    [[nodiscard]] std::size_t running_exports() const { return exports_.load(); }

    // One read of the unsaved flag, then one of the export count.
    [[nodiscard]] app_lifecycle::GuardDecision guard_decision() const {
        const bool dirty = dirty_.load();
        return app_lifecycle::guard_decision(dirty, exports_.load());
    }

private:
    friend class ExportActivityGuard;
    std::atomic<bool> setup_complete_{false};
    std::atomic<bool> dirty_{false};
    std::atomic<std::size_t> exports_{0};
};

// Counts one running export or collect for as long as it lives: construct it where the body's
// work starts; whatever way the body ends, the count drops again.
class ExportActivityGuard {
public:
    explicit ExportActivityGuard(AppFlags& flags) : flags_(flags) { flags_.exports_.fetch_add(1); }
    ~ExportActivityGuard() { flags_.exports_.fetch_sub(1); }
    ExportActivityGuard(const ExportActivityGuard&) = delete;
    ExportActivityGuard& operator=(const ExportActivityGuard&) = delete;

private:
    AppFlags& flags_;
};

}  // namespace folio_harbor::commands
