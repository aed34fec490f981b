// What the shell does when a page's web process is lost: restart, unless the same window
// lost its page less than a minute before; and the stopped page it shows then.

#include <gtest/gtest.h>

#include <chrono>

#include "shell/gtk/page_loss.hpp"

namespace folio_harbor::shell::gtk {
namespace {

using std::chrono::seconds;

TEST(PageLossWatch, ASecondLossWithinAMinuteIsNotRestartedEachWindowOnItsOwn) {
    PageLossWatch watch;
    const auto t0 = std::chrono::steady_clock::time_point{} + seconds(1000);
    struct Step {
        const char* label;
        seconds at;
        LossVerdict verdict;
    };
    const Step steps[] = {
        {"main", seconds(0), LossVerdict::Restart},
        {"splash", seconds(5), LossVerdict::Restart},     // another window's first loss
        {"main", seconds(59), LossVerdict::ShowStopped},  // within the minute
        {"main", seconds(130), LossVerdict::Restart},     // a minute after the last one
        {"main", seconds(189), LossVerdict::ShowStopped},
        {"splash", seconds(189), LossVerdict::Restart},
    };
    for (const Step& step : steps)
        EXPECT_EQ(watch.lost(step.label, t0 + step.at), step.verdict) << step.label << " at " << step.at.count();
}

TEST(StoppedPage, CarriesItsTextsEscapedAndOnlyALinkBack) {
    const std::string page =
        stopped_page({"en", "Stopped <again>", "A & B", "Reload \"now\""}, "corvane://localhost/index.html");
    EXPECT_NE(page.find("<h1>Stopped &lt;again&gt;</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>A &amp; B</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"corvane://localhost/index.html\">Reload &quot;now&quot;</a>"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
