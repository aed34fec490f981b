#pragma once

// The fixture of the in-process project command tests: a headless host over a scratch home, with
// the application's folders under home/ and the granted folders and the project lock registered as
// the application registers them, and a call that waits for the reply. Header-only, like
// headless.hpp.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/reply.hpp"
#include "commands/state_registry.hpp"
#include "json/write.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/active_read_roots.hpp"
#include "project_engine/project_lock.hpp"
#include "shell/headless_host.hpp"
#include "support/headless.hpp"
#include "support/home_paths.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::test_support {

class ProjectHostTest : public ::testing::Test {
protected:
    ProjectHostTest()
        : paths_(home_paths(s.path() / "home")),
          active_(project_engine::read_roots::make_active_read_roots(paths_)),
          lock_(project_engine::project_lock::make_project_lock_state()) {
        s.folder("home");
        states_.manage(active_);
        states_.manage(lock_);
    }

    commands::Reply call(const std::string& command, const std::string& args = "{}") {
        return *call_host(host_, command, args)->reply;
    }
    // `text` as a JSON string.
    static std::string q(const std::string& text) { return json::write_compact(json::Value(text)); }
    static std::string compact(const commands::Reply& reply) { return json::write_compact(reply.value); }
    // An error reply's text (its string, or compact JSON); a test failure when the reply is ok.
    static std::string err(const commands::Reply& reply) {
        EXPECT_EQ(reply.kind, commands::ReplyKind::Err) << json::write_compact(reply.value);
        return reply.value.as_str() ? std::string(*reply.value.as_str()) : json::write_compact(reply.value);
    }

    ScratchDir s;
    platform::PlatformPaths paths_;
    std::shared_ptr<project_engine::read_roots::ActiveReadRoots> active_;
    std::shared_ptr<project_engine::project_lock::ProjectLockState> lock_;
    commands::StateRegistry states_;
    shell::HeadlessHost host_{states_};
};

}  // namespace folio_harbor::test_support
