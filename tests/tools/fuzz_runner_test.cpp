// fuzz/run-all.sh over stand-in targets: a sanitizer report fails the run and keeps what
// caused it, whether or not the target stopped there; a clean target reads "ok".

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace folio_harbor;
namespace fs = std::filesystem;

const std::string kRunAll = std::string(CORVANE_SOURCE_DIR) + "/fuzz/run-all.sh";

// A stand-in for a libFuzzer binary: it prints what the real one would and, like the real
// one, stops at a fault report and writes its input to the artifact prefix only when told
// to halt.
std::string stand_in(const std::string& report, bool fault) {
    return "#!/bin/sh\n"
           "prefix=\n"
           "for a in \"$@\"; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done\n"
           "echo '" +
           report +
           "' >&2\n"
           "case \"" +
           std::string(fault ? "fault" : "none") +
           ":$UBSAN_OPTIONS:\" in\n"
           "  fault:*halt_on_error=1:*) echo x > \"${prefix}crash-1\"; exit 1 ;;\n"
           "esac\n"
           "echo 'stat::number_of_executed_units: 7' >&2\n"
           "exit 0\n";
}

void make_target(const test_support::ScratchDir& dir, const std::string& name, const std::string& script) {
    const std::string path = dir.file("bin/fuzz_" + name, script);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

TEST(FuzzRunner, ASanitizerReportFailsTheRunAndKeepsItsInput) {
    test_support::ScratchDir dir;
    make_target(dir, "clean", stand_in("INFO: Seed: 1", false));
    make_target(dir, "overflow", stand_in("x.cpp:3:5: runtime error: signed integer overflow", true));
    const auto run = test_support::run_process(
        "/bin/bash", {kRunAll, dir.path("bin"), "1"},
        {"PATH=/usr/bin:/bin", "TMPDIR=" + dir.path(""), "FUZZ_ARTIFACT_DIR=" + dir.path("kept")});
    EXPECT_NE(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("fuzz_clean: ok, 7 runs"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fuzz_overflow: FAILED"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(dir / "kept/overflow/crash-1")) << run.out;
}

// A target that reports and goes on (its own options won over the runner's) still fails.
TEST(FuzzRunner, AReportWithoutAStopStillFails) {
    test_support::ScratchDir dir;
    make_target(dir, "goes_on",
                "#!/bin/sh\necho 'x.cpp:3:5: runtime error: shift exponent 70' >&2\n"
                "echo 'stat::number_of_executed_units: 9' >&2\nexit 0\n");
    const auto run = test_support::run_process(
        "/bin/bash", {kRunAll, dir.path("bin"), "1"},
        {"PATH=/usr/bin:/bin", "TMPDIR=" + dir.path(""), "FUZZ_ARTIFACT_DIR=" + dir.path("kept")});
    EXPECT_NE(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("fuzz_goes_on: FAILED"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(dir / "kept/goes_on/report.log")) << run.out;
}

}  // namespace
