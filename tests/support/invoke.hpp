#pragma once

// The one harness of the command-level tests: runs build/bin/corvane-invoke (the real dispatcher,
// folders and shared state) as on a fresh account, with HOME and the XDG folders in a scratch
// folder of its own, PATH starting at its bin/ folder (for stub programs) and no session bus.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::test_support {

struct InvokeReply {
    int exit_status = -1;  // 0 for ok, 1 for err, 2 for bad usage; -1 when the tool did not exit itself
    std::string out;       // all of standard output (channel messages, then the reply)
    std::string err;       // standard error
    std::string line;      // the reply: the last line of standard output
    bool ok = false;       // the reply is {"ok":...}
    json::Value value;     // the value under "ok" or "err"

    // The value of an error reply as text: its string, or compact JSON. A test failure when ok.
    [[nodiscard]] std::string error_text() const;
};

class InvokeHome {
public:
    InvokeHome();

    // HOME; the XDG folders are its data/, config/ and cache/ (not made until used).
    [[nodiscard]] const std::filesystem::path& root() const { return scratch_.path(); }
    [[nodiscard]] const ScratchDir& scratch() const { return scratch_; }
    // The application's folders: $XDG_DATA_HOME/com.corvane.mac and so on (not made).
    [[nodiscard]] std::filesystem::path data_dir() const;
    [[nodiscard]] std::filesystem::path config_dir() const;
    [[nodiscard]] std::filesystem::path cache_dir() const;
    // The first folder on PATH.
    [[nodiscard]] std::filesystem::path bin_dir() const;

    // A variable for every later run, e.g. LANG; replaces one of the same name.
    void set_env(const std::string& name, const std::string& value);

    // One command; `args` is the JSON argument text, "" for none at all. The last line of
    // standard output must be a reply, {"ok":...} or {"err":...} (a test failure otherwise).
    InvokeReply invoke(const std::string& command, const std::string& args = "{}") const;
    // The tool with any arguments, for its own usage errors.
    ProcessOutput run(const std::vector<std::string>& args) const;

    // The tool's path in the build.
    static std::string program();

private:
    std::vector<std::string> environment() const;

    ScratchDir scratch_;
    std::vector<std::pair<std::string, std::string>> extra_env_;
};

}  // namespace folio_harbor::test_support
