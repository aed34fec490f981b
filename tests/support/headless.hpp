#pragma once

// The in-process side of the command tests: one call on the headless host that sends JSON
// argument text and waits for the reply. Header-only, so that only the suites that use it link
// the host.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "json/parse.hpp"
#include "shell/headless_host.hpp"

namespace folio_harbor::test_support {

// Invokes `command` with `args` (JSON text) from the window `window` and waits for its reply; a
// test failure when the text is not JSON or no reply comes in time.
inline std::shared_ptr<const shell::CallRecord> call_host(shell::HeadlessHost& host, std::string command,
                                                          std::string_view args = "{}", std::string window = "main",
                                                          std::chrono::seconds timeout = std::chrono::seconds(20)) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << command << ": " << args;
    auto record = host.invoke(command, parsed ? *parsed : json::Value(), std::move(window));
    EXPECT_TRUE(host.wait_for_reply(*record, timeout)) << command << " got no reply";
    return record;
}

}  // namespace folio_harbor::test_support
