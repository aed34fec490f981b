// Jobs and their stop tokens: what a cancel reaches, what a start leaves alone, when a job
// drops out; and two hosts in one process, which share nothing. The relink commands as jobs
// are tested with the other project-file commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/dispatcher.hpp"
#include "commands/export_job.hpp"
#include "commands/jobs.hpp"
#include "commands/photo_commands.hpp"
#include "commands/shell_commands.hpp"
#include "commands/state_registry.hpp"
#include "json/write.hpp"
#include "reply_printer.hpp"
#include "shell/headless_host.hpp"

namespace folio_harbor::commands {
namespace {

TEST(JobRegistryTest, ACancelReachesOnlyTheJobsItNamesThatRunNow) {
    JobRegistry jobs;
    Job preview = jobs.start(JobKind::RelinkPreview);
    Job relink = jobs.start(JobKind::Relink);
    Job second_relink = jobs.start(JobKind::Relink);
    EXPECT_NE(relink.id(), second_relink.id());
    EXPECT_EQ(jobs.running(JobKind::Relink), 2u);

    EXPECT_EQ(jobs.cancel(JobKind::Relink), 2u);
    EXPECT_TRUE(relink.stop_requested());
    EXPECT_TRUE(second_relink.stop_requested());
    EXPECT_FALSE(preview.stop_requested());

    // A job started after the cancel runs; starting it leaves the earlier cancel in place.
    Job later = jobs.start(JobKind::Relink);
    EXPECT_FALSE(later.stop_requested());
    EXPECT_TRUE(relink.stop_requested());

    // By id: that job only.
    Job other_preview = jobs.start(JobKind::RelinkPreview);
    EXPECT_TRUE(jobs.cancel(other_preview.id()));
    EXPECT_TRUE(other_preview.stop_requested());
    EXPECT_FALSE(preview.stop_requested());
}

TEST(JobRegistryTest, AFinishedJobDropsOutAndNoCancelReachesItsToken) {
    JobRegistry jobs;
    std::stop_token kept;
    JobId id = 0;
    {
        Job job = jobs.start(JobKind::Relink);
        kept = job.token();
        id = job.id();
        Job moved = std::move(job);  // the job lives on in `moved`
        EXPECT_EQ(jobs.running(), 1u);
    }
    EXPECT_EQ(jobs.running(), 0u);
    EXPECT_FALSE(jobs.cancel(id));
    EXPECT_EQ(jobs.cancel(JobKind::Relink), 0u);
    EXPECT_EQ(jobs.cancel_all(), 0u);
    EXPECT_FALSE(kept.stop_requested());
}

TEST(JobRegistryTest, AStartStopsTheKindsItReplacesButNeverItself) {
    JobRegistry jobs;
    Job first = jobs.start(JobKind::RelinkPreview, {JobKind::RelinkPreview});
    Job relink = jobs.start(JobKind::Relink);
    Job second = jobs.start(JobKind::RelinkPreview, {JobKind::RelinkPreview});
    EXPECT_TRUE(first.stop_requested());
    EXPECT_FALSE(second.stop_requested());
    EXPECT_FALSE(relink.stop_requested());

    EXPECT_EQ(jobs.cancel_all(), 3u);
    EXPECT_TRUE(second.stop_requested());
    EXPECT_TRUE(relink.stop_requested());
}

TEST(JobRegistryTest, OfPreviewsStartedTogetherOnlyOneRunsOn) {
    JobRegistry jobs;
    constexpr int kThreads = 8;
    std::vector<std::optional<Job>> started(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&jobs, &started, i] {
                started[i].emplace(jobs.start(JobKind::RelinkPreview, {JobKind::RelinkPreview}));
            });
        }
    }
    int running_on = 0;
    for (const auto& job : started) running_on += job->stop_requested() ? 0 : 1;
    EXPECT_EQ(running_on, 1);
}

// The cull output and the selection export run alone: of starts at once exactly one gets a
// job, a stopped job still holds its place until it ends, and once it ends the next start runs.
TEST(JobRegistryTest, AJobThatRunsAloneRefusesASecondStartUntilItEnds) {
    for (const JobKind kind : {JobKind::CullOutput, JobKind::SelectionExport}) {
        JobRegistry jobs;
        constexpr int kThreads = 8;
        std::vector<std::optional<Job>> started(kThreads);
        {
            std::vector<std::jthread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&jobs, &started, kind, i] { started[i] = jobs.start_alone(kind); });
        }
        EXPECT_EQ(std::ranges::count_if(started, [](const auto& job) { return job.has_value(); }), 1);
        const Job other = jobs.start(JobKind::Export);  // another kind never blocks it
        EXPECT_EQ(jobs.cancel(kind), 1u);
        EXPECT_FALSE(jobs.start_alone(kind));
        started.clear();
        std::optional<Job> next = jobs.start_alone(kind);
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->stop_requested());
    }
}

constexpr std::array kAllKinds{JobKind::RelinkPreview, JobKind::Relink, JobKind::Scan, JobKind::Export,
                               JobKind::Collect};

// For every kind: its cancel stops its own running job and no job of another kind, and a
// job of that kind started after the cancel runs.
TEST(JobRegistryTest, EveryKindsCancelStopsThatKindAloneAndNoLaterJob) {
    for (const JobKind cancelled : kAllKinds) {
        SCOPED_TRACE(static_cast<int>(cancelled));
        JobRegistry jobs;
        std::vector<Job> running;
        for (const JobKind kind : kAllKinds) running.push_back(jobs.start(kind));
        EXPECT_EQ(jobs.cancel(cancelled), 1u);
        for (const Job& job : running) EXPECT_EQ(job.stop_requested(), job.kind() == cancelled);
        const Job later = jobs.start(cancelled);
        EXPECT_FALSE(later.stop_requested());
    }
}

// The engines' flags follow their job: a stop raises the flag, also one that came before the
// flag was tied to the job; a cancel of another kind leaves it down.
TEST(JobRegistryTest, AnEnginesFlagIsRaisedByItsJobsStopOnly) {
    JobRegistry jobs;
    const Job scan = jobs.start(JobKind::Scan, {JobKind::Scan});
    std::atomic<bool> scan_flag{false};
    const JobFlagRelay scan_relay(scan, scan_flag);
    const ExportJob exporting(jobs, JobKind::Export);
    const ExportJob collecting(jobs, JobKind::Collect);

    jobs.cancel(JobKind::Collect);
    EXPECT_TRUE(collecting.flag.cancelled());
    EXPECT_FALSE(exporting.flag.cancelled());
    EXPECT_FALSE(scan_flag.load());
    // A new scan replaces the running one.
    const Job next_scan = jobs.start(JobKind::Scan, {JobKind::Scan});
    EXPECT_TRUE(scan_flag.load());
    EXPECT_FALSE(exporting.flag.cancelled());

    // Stopped before its flag is tied: the flag is raised at once.
    jobs.cancel(JobKind::Scan);
    std::atomic<bool> late_flag{false};
    const JobFlagRelay late_relay(next_scan, late_flag);
    EXPECT_TRUE(late_flag.load());
    EXPECT_TRUE(jobs.cancel(exporting.job.id()));
    EXPECT_TRUE(*exporting.flag.flag());
}

// The cancel commands of a host reach the kinds they name: cancel_export the exports and
// the collects the export queue runs, cancel_collect the collects, cancel_active_scan the
// scans; none reaches a relink.
TEST(HostState, EachCancelCommandStopsTheKindsItNames) {
    struct Case {
        std::string command;
        std::vector<JobKind> stopped;
    };
    const std::vector<Case> cases{
        {"cancel_export", {JobKind::Export, JobKind::Collect}},
        {"cancel_collect", {JobKind::Collect}},
        {"cancel_active_scan", {JobKind::Scan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        StateRegistry states;
        // The scan state; its cache folder is never made here.
        states.emplace<AppState>(std::filesystem::temp_directory_path() / "corvane-jobs-test-unused");
        shell::HeadlessHost host(states);
        JobRegistry& jobs = *states.find<JobRegistry>();
        std::vector<Job> running;
        for (const JobKind kind : kAllKinds) running.push_back(jobs.start(kind));
        auto record = host.invoke(c.command, json::Object{});
        ASSERT_TRUE(host.wait_for_reply(*record, std::chrono::seconds(10)));
        EXPECT_EQ(record->reply->kind, ReplyKind::Ok) << json::write_compact(record->reply->value);
        for (const Job& job : running) {
            EXPECT_EQ(job.stop_requested(), std::ranges::find(c.stopped, job.kind()) != c.stopped.end())
                << static_cast<int>(job.kind());
        }
    }
}

// ---- the application's flags per host ----

TEST(HostState, TwoHostsShareNoFlagsAndNoOpenedFiles) {
    StateRegistry first_states;
    StateRegistry second_states;
    shell::HeadlessHost first(first_states);
    shell::HeadlessHost second(second_states);
    const auto set_dirty = [](shell::HeadlessHost& host, bool dirty) {
        auto record = host.invoke("set_app_dirty", json::Object{{"dirty", json::Value(dirty)}});
        EXPECT_TRUE(host.wait_for_reply(*record, std::chrono::seconds(10)));
        EXPECT_EQ(record->reply, (Reply{ReplyKind::Ok, json::Value(nullptr)}));
    };
    AppFlags& first_flags = *first_states.find<AppFlags>();
    AppFlags& second_flags = *second_states.find<AppFlags>();

    set_dirty(first, true);
    EXPECT_TRUE(first_flags.dirty());
    EXPECT_FALSE(second_flags.dirty());
    EXPECT_EQ(first_flags.guard_decision(), app_lifecycle::GuardDecision::RefuseUnsaved);
    EXPECT_EQ(second_flags.guard_decision(), app_lifecycle::GuardDecision::Proceed);

    {
        const ExportActivityGuard exporting(second_flags);
        EXPECT_EQ(second_flags.guard_decision(), app_lifecycle::GuardDecision::RefuseExport);
        EXPECT_EQ(first_flags.running_exports(), 0u);
    }
    first_flags.mark_setup_complete();
    EXPECT_FALSE(second_flags.setup_complete());
    set_dirty(first, false);
    EXPECT_FALSE(first_flags.dirty());

    // Files opened from the file manager reach the host they were handed to.
    first_states.find<OpenedFiles>()->push_paths({"/shoot/a.albumproj"});
    const auto taken = [](shell::HeadlessHost& host) {
        auto record = host.invoke("take_opened_paths", json::Object{});
        EXPECT_TRUE(host.wait_for_reply(*record, std::chrono::seconds(10)));
        return json::write_compact(record->reply->value);
    };
    EXPECT_EQ(taken(second), "[]");
    EXPECT_EQ(taken(first), R"(["/shoot/a.albumproj"])");
}

TEST(HostState, AHostKeepsTheObjectsAlreadyRegistered) {
    StateRegistry states;
    auto flags = std::make_shared<AppFlags>();
    flags->set_dirty(true);
    states.manage(flags);
    shell::HeadlessHost host(states);
    EXPECT_EQ(states.find<AppFlags>(), flags.get());
    EXPECT_NE(states.find<JobRegistry>(), nullptr);
}

}  // namespace
}  // namespace folio_harbor::commands
