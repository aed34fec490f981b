/*
 * Gives command tests a running headless host whose table holds the probe rows. A test parses
 * arguments with args(), sends a command with call(), which blocks until the reply or the time
 * limit, and compares the record with a reply built by ok() or err().
 */
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "commands/state_registry.hpp"
#include "json/parse.hpp"
#include "probe_commands.hpp"
#include "reply_printer.hpp"
#include "shell/headless_host.hpp"
#include "support/headless.hpp"

namespace folio_harbor::commands {

// A headless host serving the probe commands.
class ProbeHost : public ::testing::Test {
protected:
    ProbeHost() : table_(probes::rows()), host_(states_, shell::HeadlessHost::Options{4, &table_}) {}

    // Malformed text marks the test as failed but doesn't stop it; a default Value is returned
    // instead.
    static json::Value args(std::string_view text) {
        auto parsed = json::parse(text);
        EXPECT_TRUE(parsed.has_value()) << text;
        return parsed ? *parsed : json::Value();
    }

    // Invokes and waits for the reply (at most 10 s).
    std::shared_ptr<const shell::CallRecord> call(std::string command, std::string_view arguments = "{}") {
        return test_support::call_host(host_, std::move(command), arguments, "main", std::chrono::seconds(10));
    }

    static Reply ok(json::Value value) { return Reply{ReplyKind::Ok, std::move(value)}; }
    static Reply err(std::string text) { return Reply{ReplyKind::Err, json::Value(std::move(text))}; }

    // The host receives the registry and a pointer to the table, so both are declared ahead of it:
    // they are built first and destroyed last.
    StateRegistry states_;
    CommandTable table_;
    shell::HeadlessHost host_;
};

}  // namespace folio_harbor::commands
