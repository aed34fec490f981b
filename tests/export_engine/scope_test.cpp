// Export scopes: reading the four modes and resolving them against an album's spreads.

#include <gtest/gtest.h>

#include "export_engine/scope.hpp"

namespace folio_harbor::export_engine {
namespace {

using Indexes = std::vector<std::size_t>;

// Checks a scope in its two stages: reading JSON into a typed value, then resolving that value
// against a number of spreads. Reading judges only the shape and types, so a scope that cannot fit
// the album still reads well and is refused by resolve(). Success gives zero-based indexes in
// ascending order without duplicates, and failure gives one error text with a fixed prefix.
TEST(ExportScope, ResolvesToAscendingDistinctIndexesOrTheScopeError) {
    // The current and selected modes count from 0, while a range counts from 1 and includes both
    // ends: 2 to 4 gives {1, 2, 3}, and 10 to 10 in an album of 10 gives {9}. The selection
    // [4,1,4,0] is sorted and loses its repeated 4. With [1,7,9] and five spreads, the first bad
    // index, 7, is the one named.
    const struct {
        std::string_view json;
        std::size_t spreads;
        Indexes indexes;
        std::string_view error;  // the reply text when refused
    } cases[] = {
        {R"({"mode":"all"})", 3, {0, 1, 2}, ""},
        {R"({"mode":"all"})", 0, {}, "invalid_scope: invalid export scope: the album has no spreads to export"},
        {R"({"mode":"current","spreadIndex":0})",
         0,
         {},
         "invalid_scope: invalid export scope: spread index 0 is out of range (album has 0 spreads)"},
        {R"({"mode":"current","spreadIndex":5})",
         5,
         {},
         "invalid_scope: invalid export scope: spread index 5 is out of range (album has 5 spreads)"},
        {R"({"spreadIndex":4,"mode":"current"})", 5, {4}, ""},
        {R"({"mode":"range","from":1,"to":1})",
         0,
         {},
         "invalid_scope: invalid export scope: invalid range 1..1: the album has 0 spreads"},
        {R"({"mode":"range","from":0,"to":0})",
         10,
         {},
         "invalid_scope: invalid export scope: the range start is 1-based and must be at least 1"},
        {R"({"mode":"range","from":3,"to":2})",
         10,
         {},
         "invalid_scope: invalid export scope: invalid range 3..2: the start is after the end"},
        {R"({"mode":"range","from":2,"to":11})",
         10,
         {},
         "invalid_scope: invalid export scope: invalid range 2..11: the album has 10 spreads"},
        {R"({"mode":"range","from":10,"to":10})", 10, {9}, ""},
        {R"({"mode":"range","from":2,"to":4})", 10, {1, 2, 3}, ""},
        {R"({"mode":"selected","spreadIndices":[4,1,4,0]})", 5, {0, 1, 4}, ""},
        {R"({"mode":"selected","spreadIndices":[1,7,9]})",
         5,
         {},
         "invalid_scope: invalid export scope: selected spread index 7 is out of range (album has 5 spreads)"},
        {R"({"mode":"selected","spreadIndices":[]})",
         5,
         {},
         "invalid_scope: invalid export scope: no spreads were selected"},
    };
    for (const auto& c : cases) {
        auto scope = json::read_from_text<ExportScope>(c.json);
        // Reading must succeed even for the refused cases, as their errors belong to resolve().
        ASSERT_TRUE(scope) << c.json << ": " << scope.error().message();
        auto resolved = scope->resolve(c.spreads);
        // An empty error text marks a case that must succeed, so a refused row always needs its
        // text.
        if (c.error.empty()) {
            ASSERT_TRUE(resolved) << c.json << ": " << resolved.error().message();
            EXPECT_EQ(*resolved, c.indexes) << c.json;
        } else {
            ASSERT_FALSE(resolved) << c.json;
            EXPECT_EQ(error_string(resolved.error()), c.error);
        }
    }
}

TEST(ExportScope, MalformedScopesAreRefusedWhenRead) {
    // A negative start fails here because it does not fit the field's type, whereas a start of 0
    // reads well and is refused only on resolving.
    const struct {
        std::string_view json;
        std::string_view message_part;
    } cases[] = {
        {R"({"mode":"some"})", "unknown variant `some`, expected one of `all`, `current`, `range`, `selected`"},
        {R"({"mode":"current"})", "missing field `spreadIndex`"},
        {R"({"mode":"range","from":1})", "missing field `to`"},
        {R"({"mode":"range","from":-1,"to":2})", "invalid value"},
        {R"({"mode":"selected","spreadIndices":"1"})", "invalid type"},
        {R"({"from":1})", "missing field `mode`"},
        {R"("all")", "invalid type"},
    };
    for (const auto& c : cases) {
        auto read = json::read_from_text<ExportScope>(c.json);
        ASSERT_FALSE(read) << c.json;
        // Only a part is compared, so the reader may add other details around it.
        EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
            << c.json << ": " << read.error().message();
    }
    // Writing puts the mode tag first and keeps the 1-based bounds unchanged.
    EXPECT_EQ(json::write_compact(ExportScope(scope::Range{2, 3})), R"({"mode":"range","from":2,"to":3})");
}

}  // namespace
}  // namespace folio_harbor::export_engine
