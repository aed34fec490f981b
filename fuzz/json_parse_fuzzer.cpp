// Parse, write and parse again: every writer's output must parse back to an equal value.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

using namespace folio_harbor::json;

namespace {

[[noreturn]] void fault(const char* what) {
    __builtin_trap();
    (void)what;
}

void expect_same(const Value& original, const std::string& written) {
    auto back = parse(written);
    if (!back) fault("writer output does not parse");
    if (!(*back == original)) fault("writer output parses to another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse(text);
    // The record machinery reading a Value must agree with the parser.
    auto as_record = read_from_text<Value>(text);
    if (parsed.has_value() != as_record.has_value()) fault("parse and read_from_text disagree");
    if (!parsed) {
        if (!parsed.error().has_position() || parsed.error().description().empty())
            fault("syntax error without position");
        if (!(parsed.error() == as_record.error())) fault("different errors");
        return 0;
    }
    if (!(*parsed == *as_record)) fault("different values");
    // The argument reading refuses only repeated keys; what it reads is what parse reads.
    auto strict = parse_refusing_duplicate_keys(text);
    if (strict ? !(*strict == *parsed) : strict.error().description().find("duplicate field `") != 0)
        fault("argument reading disagrees with parse");

    const std::string compact = write_compact(*parsed);
    expect_same(*parsed, compact);
    if (write_compact(*parse(compact)) != compact) fault("compact text not stable");
    expect_same(*parsed, write_pretty(*parsed));
    const std::string sorted = write_sorted(*parsed);
    auto sorted_back = parse(sorted);
    if (!sorted_back || write_sorted(*sorted_back) != sorted) fault("sorted text not stable");
    return 0;
}
