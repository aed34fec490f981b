/*
 * Runs the tool in a scratch home and turns its printed output into a checked reply. invoke() goes
 * through run(), which builds the environment afresh for each process, so a set_env() call affects
 * the runs after it. Nothing is inherited from the test's own environment. Failed expectations are
 * recorded without stopping the test, so callers still receive a reply object.
 */
#include "support/invoke.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace folio_harbor::test_support {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "com.corvane.mac";

}  // namespace

std::string InvokeReply::error_text() const {
    EXPECT_FALSE(ok) << line;
    if (const auto text = value.as_str()) return std::string(*text);
    return json::write_compact(value);
}

InvokeHome::InvokeHome() { fs::create_directories(bin_dir()); }

fs::path InvokeHome::data_dir() const { return root() / "data" / kAppFolder; }
fs::path InvokeHome::config_dir() const { return root() / "config" / kAppFolder; }
fs::path InvokeHome::cache_dir() const { return root() / "cache" / kAppFolder; }
fs::path InvokeHome::bin_dir() const { return root() / "bin"; }

void InvokeHome::set_env(const std::string& name, const std::string& value) {
    // Names in extra_env_ stay unique, so the last value set for a name wins.
    for (auto& [known, known_value] : extra_env_) {
        if (known == name) {
            known_value = value;
            return;
        }
    }
    extra_env_.emplace_back(name, value);
}

std::string InvokeHome::program() { return std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke"; }

std::vector<std::string> InvokeHome::environment() const {
    std::vector<std::pair<std::string, std::string>> variables = {
        {"HOME", root().string()},
        {"XDG_DATA_HOME", (root() / "data").string()},
        {"XDG_CONFIG_HOME", (root() / "config").string()},
        {"XDG_CACHE_HOME", (root() / "cache").string()},
        {"PATH", bin_dir().string() + ":/usr/bin:/bin"},
        // No session bus: nothing reaches the desktop of the user running the tests.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no-bus").string()},
    };
    // Extras override the defaults in place: setting PATH replaces the entry above, bin folder
    // included, while LANG is appended. Either way a name appears once in the result.
    for (const auto& [name, value] : extra_env_) {
        bool replaced = false;
        for (auto& [known, known_value] : variables) {
            if (known == name) {
                known_value = value;
                replaced = true;
            }
        }
        if (!replaced) variables.emplace_back(name, value);
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    return texts;
}

ProcessOutput InvokeHome::run(const std::vector<std::string>& args) const {
    return run_process(program(), args, environment());
}

InvokeReply InvokeHome::invoke(const std::string& command, const std::string& args) const {
    std::vector<std::string> arguments{command};
    // An empty `args` passes no argument at all, which differs from passing "{}".
    if (!args.empty()) arguments.push_back(args);
    ProcessOutput output = run(arguments);

    InvokeReply reply;
    reply.exit_status = output.exit_status;
    reply.out = std::move(output.out);
    reply.err = std::move(output.err);
    // This view points into reply.out, so it is taken only after the output has been moved there.
    // For "A\nB\n" the trailing newline is dropped, the last break is at 1, and the line becomes
    // "B"; with no break left, the whole text is the line.
    std::string_view text = reply.out;
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::size_t last_break = text.rfind('\n');
    reply.line = std::string(last_break == std::string_view::npos ? text : text.substr(last_break + 1));

    const auto parsed = json::parse(reply.line);
    // Points into `parsed`, which must stay alive while the reply's value is copied out below.
    const json::Object* object = parsed ? parsed->as_object() : nullptr;
    // Exactly one member is required, so an object holding both "ok" and "err" is no reply. In
    // that case `ok` stays false and `value` keeps its default.
    const bool is_reply =
        object != nullptr && object->size() == 1 && ((*object)[0].key == "ok" || (*object)[0].key == "err");
    EXPECT_TRUE(is_reply) << command << " printed no reply; standard output:\n"
                          << reply.out << "\nstandard error:\n"
                          << reply.err;
    if (is_reply) {
        reply.ok = (*object)[0].key == "ok";
        reply.value = (*object)[0].value;
    }
    return reply;
}

}  // namespace folio_harbor::test_support
