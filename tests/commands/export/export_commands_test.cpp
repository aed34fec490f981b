// The export commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include "support/invoke.hpp"

namespace folio_harbor::export_commands_test {
namespace {

using test_support::InvokeHome;

TEST(ExportCommands, CancelWithNothingRunningAnswersNull) {
    const InvokeHome home;
    EXPECT_EQ(home.invoke("cancel_export", "").line, R"({"ok":null})");
    EXPECT_EQ(home.invoke("cancel_export", "{}").line, R"({"ok":null})");
}

}  // namespace
}  // namespace folio_harbor::export_commands_test
