#pragma once

// Reading what corvane-invoke prints: one JSON document a line (channel messages, then the
// reply), and the small lookups the command tests make in them.

#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::test_support {

// Every line of `out` as a JSON value, each read refusing a key given twice; a line that
// does not read fails the test and is left out.
[[nodiscard]] std::vector<json::Value> json_lines(const std::string& out);

// Runs corvane-invoke in `home` with `args` and reads every line it printed; a usage error
// (exit status 2) fails the test.
[[nodiscard]] std::vector<json::Value> run_lines(const InvokeHome& home, const std::vector<std::string>& args);

// Runs `text` (one command a line) as a script in one corvane-invoke process, so that its
// lines share the application's state, and reads every line it printed.
[[nodiscard]] std::vector<json::Value> run_script(const InvokeHome& home, const std::string& text);

// The member `key` of an object; null when the value is no object or has no such key.
[[nodiscard]] const json::Value* member(const json::Value& value, std::string_view key);

// The value's compact text, or "<absent>" for none.
[[nodiscard]] std::string text_of(const json::Value* value);

}  // namespace folio_harbor::test_support
