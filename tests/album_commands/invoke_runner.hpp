#pragma once

// Runs build/bin/corvane-invoke with HOME and the XDG folders pointed at a private
// temporary folder, as the application would run on a fresh account.

#include <filesystem>
#include <string>

#include "json/value.hpp"

namespace folio_harbor::album_commands_test {

struct InvokeResult {
    int exit_code = -1;
    std::string last_line;
    json::Value reply;  // the value under "ok" or "err"
    bool ok = false;
};

class InvokeHome {
public:
    InvokeHome();
    ~InvokeHome();
    InvokeHome(const InvokeHome&) = delete;
    InvokeHome& operator=(const InvokeHome&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    // $XDG_DATA_HOME/com.corvane.mac (not created).
    [[nodiscard]] std::filesystem::path data_dir() const { return root_ / "data" / "com.corvane.mac"; }

    [[nodiscard]] InvokeResult run(const std::string& command, const std::string& args_json) const;

private:
    std::filesystem::path root_;
};

}  // namespace folio_harbor::album_commands_test
