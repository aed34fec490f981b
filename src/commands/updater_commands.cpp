/*
 * Checks the update feed, installs a newer version and, where nothing would be lost, restarts into
 * it. The check and the install each build their configuration anew and ask the feed themselves,
 * so no offer is carried from one command to the other. A running install is entered in the shared
 * JobRegistry, through which the cancel command reaches it from another thread. The time of the
 * last successful check is kept in a file in the configuration folder, and automatic checks
 * consult it before using the network.
 */
#include "commands/updater_commands.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/jobs.hpp"
#include "commands/service_errors.hpp"
#include "diagnostics/log.hpp"
#include "json/record.hpp"
#include "platform/http/client.hpp"
#include "platform/platform_paths.hpp"
#include "updater/install.hpp"
#include "updater/store.hpp"
#include "updater/updater.hpp"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.0.0"
#endif
#ifndef CORVANE_UPDATE_FEED_URL
#define CORVANE_UPDATE_FEED_URL "https://corvane.app/updates/linux.json"
#endif
// The base64 minisign public key the packages are signed with; empty in a build without one.
#ifndef CORVANE_UPDATE_PUBLIC_KEY
#define CORVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace folio_harbor::commands {
namespace {

// Whole seconds since 1970, with the fraction dropped: 1999 ms gives 1.
std::int64_t now_unix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The feed address: the built-in one, or CORVANE_UPDATE_URL when it names this computer.
std::string feed_url() {
    // An empty variable counts as unset and brings no warning.
    if (const char* local = std::getenv("CORVANE_UPDATE_URL"); local != nullptr && *local != '\0') {
        if (platform::http::is_loopback_address(local)) return local;
        // This function runs for every check and install, but the warning is logged once per
        // process; the built-in address is then used.
        static std::once_flag logged;
        std::call_once(logged, [] {
            diagnostics::log::record(diagnostics::log::LogLevel::Warn, "updater",
                                     "CORVANE_UPDATE_URL is not a loopback address and is ignored");
        });
    }
    return CORVANE_UPDATE_FEED_URL;
}

// RFC 3339 in UTC with whole seconds and "Z".
std::string iso_seconds(std::int64_t unix) {
    const std::time_t t = unix;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 86400 gives year 70, month
    // 0, day 2, written as 1970-01-02T00:00:00Z.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

updater::UpdaterConfig config() {
    updater::UpdaterConfig c;
    // Only the address can come from the environment; the version and the key are those of the
    // build, also with a local feed.
    c.manifest_url = feed_url();
    c.current_version = CORVANE_APP_VERSION;
    if (auto key = updater::parse_public_key(CORVANE_UPDATE_PUBLIC_KEY)) c.key = *key;
    return c;
}

// get_updater_settings (at once): {"currentVersion","checkDue","intervalSeconds","lastCheckAtIso"}
// for "updater.json" in the configuration folder; never fails.
void wrap_get_updater_settings(Invoke& invoke) {
    const auto file = platform::PlatformPaths::from_environment().app_config_dir() / updater::kUpdaterFileName;
    invoke.reply.ok(json::to_value(updater::status(file, CORVANE_APP_VERSION, now_unix())));
}

// check_for_update (task), {"automatic"}: {"checked","currentVersion","version","notes"}.
void wrap_check_for_update(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, automatic, args.required<bool>("automatic"));
    const auto file = platform::PlatformPaths::from_environment().app_config_dir() / updater::kUpdaterFileName;
    // Filled in as "not checked", so the early return below can send it unchanged.
    updater::UpdateCheck reply{false, CORVANE_APP_VERSION, std::nullopt, std::nullopt};
    // A check the user asks for skips the due test altogether; an automatic one that is not due
    // answers "checked": false without touching the network.
    if (automatic && !updater::status(file, CORVANE_APP_VERSION, now_unix()).check_due)
        return invoke.reply.ok(json::to_value(reply));
    auto offer = updater::check(config());
    if (!offer) return reply_error(invoke, CommandError(reply_text(offer.error())));
    // Recorded only after the feed has answered, so a failed check does not put off the next
    // automatic one. Failing to write the file is just logged, since the answer itself is still
    // good.
    if (auto recorded = updater::UpdaterStore::record_check(file, iso_seconds(now_unix())); !recorded) {
        diagnostics::log::error("updater", reply_text(recorded.error()));
    }
    reply.checked = true;
    // The offer has two layers: an error was handled above, and an empty value here means there is
    // nothing newer, so the reply says checked with no version or notes.
    if (*offer) {
        reply.version = (*offer)->manifest.version;
        reply.notes = (*offer)->manifest.notes;
    }
    invoke.reply.ok(json::to_value(reply));
}

// install_update (task), {"progress"}: {"downloaded","total"} records, then {"restarting"}.
void wrap_install_update(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    auto c = config();
    // Set for this command only; the same configuration serves both the check and the download
    // below.
    c.time_limit = std::chrono::minutes(5);
    auto offer = updater::check(c);
    if (!offer) return reply_error(invoke, CommandError(reply_text(offer.error())));
    if (!*offer) return reply_error(invoke, CommandError(std::string("updater.no_update: no update is available")));
    std::error_code ec;
    // Resolved before anything is installed: on Linux this link reads with " (deleted)" appended
    // once the running file has been unlinked, and the path is needed again for the restart.
    const auto program = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return reply_error(invoke, CommandError("updater.install_failed: " + ec.message()));
    auto root = updater::install_root_for(program);
    if (!root) return reply_error(invoke, CommandError(reply_text(root.error())));
    // Started only after the checks that can refuse the install, so a cancel sent earlier finds no
    // job of this call. The relay ties the job to the flag the download watches; declared last, it
    // is destroyed before both of them.
    const Job job = jobs.start(JobKind::UpdateDownload);
    std::atomic<bool> cancel{false};
    const JobFlagRelay relay(job, cancel);
    const auto folder = platform::PlatformPaths::from_environment().caches_dir() / "updates";
    // Holds the channel by reference, so the sink must not outlive this call.
    const updater::ProgressSink sink = [&progress](const updater::DownloadProgress& record) {
        progress.send(json::to_value(record));
    };
    // The double dereference goes through the result and then the optional; both were tested
    // above.
    auto installed = updater::download_and_install(c, **offer, folder, *root, sink, cancel);
    if (!installed) return reply_error(invoke, CommandError(reply_text(installed.error())));
    // The new version starts at once unless the photographer has unsaved changes or an export
    // runs; then it starts with the next launch.
    bool restarting = false;
    // Without an application handle or registered flags there is no way to tell whether work would
    // be lost, so no restart is tried. A non-null flags also proves invoke.app non-null for the
    // next line.
    if (auto* flags = invoke.app != nullptr ? invoke.app->states().find<AppFlags>() : nullptr;
        flags != nullptr && !flags->dirty() && flags->running_exports() == 0) {
        // The outcome stays false when no program is found under the root or the host cannot
        // restart itself; the install has succeeded all the same. The restart happens shortly
        // after the call, which leaves time for the reply below.
        if (const auto next = updater::current_program(program, *root)) restarting = invoke.app->shell().restart(*next);
    }
    invoke.reply.ok(json::to_value(updater::InstallOutcome{restarting}));
}

// cancel_update_download (at once): stops a running download within a tick; null.
void wrap_cancel_update_download(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    // The reply is null whether or not a download was running; the install command itself reports
    // how it ended.
    jobs.cancel(JobKind::UpdateDownload);
    invoke.reply.ok(nullptr);
}

// The two commands that use the network run on workers. Cancelling is answered at once, so it need
// not wait for a free worker while the install occupies one.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"get_updater_settings", CommandMode::AtOnce, wrap_get_updater_settings},
    {"check_for_update", CommandMode::Task, wrap_check_for_update},
    {"install_update", CommandMode::Task, wrap_install_update},
    {"cancel_update_download", CommandMode::AtOnce, wrap_cancel_update_download},
});

}  // namespace

std::span<const CommandRow> updater_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
