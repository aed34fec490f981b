/*
 * Turns JSON case files into RecordCase values and runs single cases through their readers.
 * Loading expands the defines first, because the texts of the cases are built from them, and
 * reports a malformed entry as a gtest failure without stopping, so the remaining cases still
 * load. The check looks the reader up by name, compares the reading from text, then the reading
 * from a parsed value, whose expectations fall back to those of the text. A case's index is its
 * place in its own file, and failure messages and test names both use it to lead back to the
 * entry.
 */
#include "support/record_cases.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "json/parse.hpp"
#include "support/files.hpp"

namespace folio_harbor::test_support {

namespace {

using Defines = std::vector<std::pair<std::string, std::string>>;

// Replaces each "$NAME", longest names first, so that $GEO does not take the start of $GEO_ODD.
std::string substitute(std::string text, const Defines& defines) {
    // Pointers into `defines`, which must not change during the call. load_file passes the vector
    // it is filling, but the append happens only after this returns.
    std::vector<const std::pair<std::string, std::string>*> longest_first;
    for (const auto& define : defines) longest_first.push_back(&define);
    std::stable_sort(longest_first.begin(), longest_first.end(),
                     [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    for (const auto* define : longest_first) {
        const std::string token = "$" + define->first;
        // The search goes on behind the inserted text. With A = "x$A", "$A" becomes "x$A" once and
        // the loop ends; searching again from the same place would never finish. Tokens of shorter
        // names inside inserted text are still replaced, in their own later pass.
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            text.replace(at, token.size(), define->second);
            at += define->second.size();
        }
    }
    return text;
}

// An absent key gives nullopt silently, since many keys are optional. A key of another type, null
// included, also gives nullopt but fails the test.
std::optional<std::string> text_member(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* member = object.find(key);
    if (member == nullptr) return std::nullopt;
    if (!member->is_string()) {
        ADD_FAILURE() << where << ": `" << key << "` is not a string";
        return std::nullopt;
    }
    return std::string(*member->as_str());
}

void load_file(const std::string& file, std::vector<RecordCase>& cases) {
    const std::filesystem::path path = source_path(file);
    const std::string name = path.filename().string();
    const auto parsed = json::parse(read_text(path));
    if (!parsed || !parsed->is_object()) {
        ADD_FAILURE() << file << ": not a case file" << (parsed ? "" : ": " + parsed.error().message());
        return;
    }
    Defines defines;
    if (const json::Value* listed = parsed->find("defines")) {
        if (!listed->is_object()) ADD_FAILURE() << file << ": `defines` is not an object";
        // The conditional yields a temporary object that lives as long as the loop. For a wrong
        // type it is empty, so the cases below are still loaded after the failure.
        for (const json::Member& define : listed->is_object() ? *listed->as_object() : json::Object{}) {
            if (!define.value.is_string()) {
                ADD_FAILURE() << file << ": define " << define.key << " is not a string";
                continue;
            }
            // Only the defines listed earlier are known here: after A = "1", B = "[$A]" is stored
            // as "[1]".
            defines.emplace_back(define.key, substitute(std::string(*define.value.as_str()), defines));
        }
    }
    const json::Value* listed = parsed->find("cases");
    // An empty list is a failure too; otherwise the file would yield no tests and nobody would
    // notice.
    if (listed == nullptr || !listed->is_array() || listed->as_array()->empty()) {
        ADD_FAILURE() << file << ": no cases";
        return;
    }
    static const std::set<std::string, std::less<>> kKeys = {"name",  "reader",     "input",         "expected",
                                                             "error", "valueError", "valueExpected", "valueReads"};
    std::size_t index = 0;
    for (const json::Value& entry : *listed->as_array()) {
        const std::string where = file + " case " + std::to_string(index);
        // `where` is built before the increment, so both carry the same number. An entry skipped
        // below still uses up its index, which keeps the numbers equal to the places in the file.
        RecordCase c{.file = name, .index = index++};
        if (!entry.is_object()) {
            ADD_FAILURE() << where << ": not an object";
            continue;
        }
        for (const json::Member& member : *entry.as_object()) {
            // A misspelt optional key would otherwise be ignored and its check silently lost.
            if (!kKeys.contains(member.key)) ADD_FAILURE() << where << ": unknown key `" << member.key << "`";
        }
        c.name = text_member(entry, "name", where).value_or("");
        c.reader = text_member(entry, "reader", where).value_or("");
        c.input = substitute(text_member(entry, "input", where).value_or(""), defines);
        // "=" is compared before any substitution and copies the input after it, so `input` has to
        // be filled first.
        if (auto expected = text_member(entry, "expected", where)) {
            c.expected = *expected == "=" ? c.input : substitute(*expected, defines);
        }
        // The two error texts are taken literally: a "$" in them is not expanded.
        c.error = text_member(entry, "error", where);
        c.value_error = text_member(entry, "valueError", where);
        if (auto expected = text_member(entry, "valueExpected", where))
            c.value_expected = substitute(*expected, defines);
        if (const json::Value* reads = entry.find("valueReads")) c.value_reads = reads->as_bool().value_or(false);

        // Looks for the key rather than an empty text, because an empty input is a valid case.
        if (c.reader.empty() || entry.find("input") == nullptr)
            ADD_FAILURE() << where << ": needs a reader and an input";
        // Equal flags mean that both are given or neither is.
        if (c.expected.has_value() == c.error.has_value()) ADD_FAILURE() << where << ": needs `expected` or `error`";
        // Each flag counts as 0 or 1: `valueError` with `valueReads` gives 2 and fails, and so
        // does a single one beside `expected`.
        const int value_outcomes = c.value_error.has_value() + c.value_expected.has_value() + c.value_reads;
        if (value_outcomes > 1 || (value_outcomes == 1 && !c.error)) {
            ADD_FAILURE() << where << ": at most one value outcome, and only for a refused text";
        }
        cases.push_back(std::move(c));
    }
}

}  // namespace

std::vector<RecordCase> load_record_cases(const std::vector<std::string>& files) {
    std::vector<RecordCase> cases;
    for (const std::string& file : files) load_file(file, cases);
    return cases;
}

void check_record_case(const RecordCase& c, const std::map<std::string, CaseReader>& readers) {
    SCOPED_TRACE(c.file + " case " + std::to_string(c.index) + (c.name.empty() ? "" : ": " + c.name));
    const auto reader = readers.find(c.reader);
    ASSERT_NE(reader, readers.end()) << "no reader " << c.reader;
    // Also guards the code below, which dereferences `error` whenever `expected` is empty.
    ASSERT_NE(c.expected.has_value(), c.error.has_value()) << "a case expects a text or an error";

    const ReadOutcome from_text = reader->second.from_text(c.input);
    if (c.expected) {
        ASSERT_TRUE(from_text.has_value()) << from_text.error().message();
        EXPECT_EQ(*from_text, *c.expected);
        // The written form is canonical: it reads back to the same bytes.
        const ReadOutcome again = reader->second.from_text(*from_text);
        ASSERT_TRUE(again.has_value()) << again.error().message();
        EXPECT_EQ(*again, *from_text);
    } else {
        ASSERT_FALSE(from_text.has_value()) << "read as " << *from_text;
        EXPECT_EQ(from_text.error().message(), *c.error);
    }
    if (!reader->second.from_value) return;

    // A parsed value (a command's argument) follows the same rules, without positions.
    const auto parsed = json::parse(c.input);
    // Without a parsed value there is nothing to hand to the reader, so the parser's own message
    // is compared, with its position unless `valueError` replaces it.
    if (!parsed) {
        ASSERT_TRUE(c.error.has_value()) << "the input is not JSON: " << parsed.error().message();
        EXPECT_EQ(parsed.error().message(), c.value_error.value_or(*c.error));
        return;
    }
    const ReadOutcome from_value = reader->second.from_value(*parsed);
    // With `valueReads` alone both texts are empty, and only the success of the reading is
    // checked.
    const std::optional<std::string> expected = c.expected ? c.expected : c.value_expected;
    if (expected || c.value_reads) {
        ASSERT_TRUE(from_value.has_value()) << "the value was refused: " << from_value.error().message();
        if (expected) {
            EXPECT_EQ(*from_value, *expected);
        }
        return;
    }
    // Only refused texts get here, so `from_text` holds an error and its description can serve as
    // the default message.
    ASSERT_FALSE(from_value.has_value()) << "the value read as " << *from_value;
    EXPECT_FALSE(from_value.error().has_position()) << from_value.error().message();
    EXPECT_EQ(from_value.error().message(), c.value_error.value_or(from_text.error().description()));
}

// gtest accepts only letters, digits and underscores, and needs unique names: "page-size.json" at
// index 3 gives "page_size_3". Files of one suite therefore need stems that still differ after
// this mapping.
std::string record_case_name(const ::testing::TestParamInfo<RecordCase>& info) {
    std::string name;
    const std::string stem = std::filesystem::path(info.param.file).stem().string();
    for (const char ch : stem) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + std::to_string(info.param.index);
}

}  // namespace folio_harbor::test_support
