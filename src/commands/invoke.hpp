#pragma once

// One call of a command from a web view: the command's name, its argument body, the view it
// came from, the application handle and the reply handle. The shell builds it and hands it
// to `route_invoke` (or `dispatch_command`); wrappers consume it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/reply.hpp"
#include "commands/shell_contract.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

// A body of raw bytes, which the shell can carry; no command reads one.
struct RawBody {
    std::vector<std::uint8_t> bytes;
};

using InvokeBody = std::variant<json::Value, RawBody>;

struct Invoke {
    std::string command;
    InvokeBody body;
    std::shared_ptr<CallingView> view;
    AppHandle* app = nullptr;
    ReplyHandle reply;
    // Carried for completeness; no command reads them.
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace folio_harbor::commands
