/*
 * Turns the tool's line-by-line output into JSON values that tests can search. run_script() writes
 * its text to a file and hands over to run_lines(), which runs the tool and passes standard output
 * to json_lines(). A null from member() can go straight to text_of().
 */
#include "support/json_lines.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace folio_harbor::test_support {

std::vector<json::Value> json_lines(const std::string& out) {
    std::vector<json::Value> parsed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto value = json::parse_refusing_duplicate_keys(line);
        EXPECT_TRUE(value) << line;
        if (value) parsed.push_back(std::move(*value));
    }
    return parsed;
}

std::vector<json::Value> run_lines(const InvokeHome& home, const std::vector<std::string>& args) {
    const auto result = home.run(args);
    // Status 1 is accepted, since an error reply is a normal result to read.
    EXPECT_NE(result.exit_status, 2) << result.err;
    return json_lines(result.out);
}

std::vector<json::Value> run_script(const InvokeHome& home, const std::string& text) {
    const std::filesystem::path file = home.root() / "script.txt";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the tool opens it.
    std::ofstream(file) << text;
    return run_lines(home, {"--script", file.string()});
}

const json::Value* member(const json::Value& value, std::string_view key) {
    const json::Object* object = value.as_object();
    return object == nullptr ? nullptr : object->find(key);
}

std::string text_of(const json::Value* value) { return value ? json::write_compact(*value) : "<absent>"; }

}  // namespace folio_harbor::test_support
