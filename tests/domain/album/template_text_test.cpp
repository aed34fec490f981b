// The checks on template file names and texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/album/template_text.hpp"

namespace folio_harbor::domain::album {
namespace {

TEST(TemplateExtension, IsTheLastDotPartWithoutRegardToCase) {
    // Only the last dot part of the last path part decides: a matching directory name does not
    // help, and a further .json after the extension spoils it.
    const std::vector<std::pair<std::string, bool>> cases{
        {"/t/wedding.albumtemplate", true},
        {"/t/wedding.AlbumTemplate", true},
        {"/t/wedding.ALBUMTEMPLATE", true},
        {"relative.albumtemplate", true},
        {"/t/a.b.albumtemplate", true},
        {"/t/.albumtemplate", false},  // a bare dot name has no extension
        {"/t/wedding.albumtemplate.json", false},
        {"/t/wedding.json", false},
        {"/t/wedding", false},
        {"/t.albumtemplate/wedding", false},
        {"/t/wedding.albumtemplat", false},
        {"", false},
    };
    for (const auto& [path, ok] : cases) {
        const auto checked = ensure_extension(path);
        EXPECT_EQ(checked.has_value(), ok) << path;
        // A path that is wrongly accepted is already reported by the line above. This guard keeps
        // the test from reading an error that does not exist and lets the remaining paths run.
        if (!checked) {
            // The extra parentheses keep the comma inside the braces from being taken as a
            // separator between macro arguments.
            EXPECT_EQ(checked.error(),
                      (TemplateError{TemplateError::Kind::BadExtension, "expected a .albumtemplate file"}));
            EXPECT_EQ(checked.error().code(), "TEMPLATE_BAD_EXTENSION");
        }
    }
}

TEST(TemplateText, IsCheckedForSizeJsonAndFormatInThatOrder) {
    using Kind = TemplateError::Kind;
    // One detail text covers a missing key, a value of another type, a different spelling and a
    // top level that is not an object.
    const std::string bad_format = R"(missing "format": "folioharbor.template")";
    struct Case {
        std::string text;
        std::optional<Kind> kind;  // none: accepted
        // An empty prefix matches any detail, so the cases that leave it empty check only the kind
        // of error.
        std::string detail;        // a prefix of the detail
    };
    // "{}x" breaks two rules, as it has trailing text and no format. The expected InvalidJson
    // shows that the JSON check comes first. The format value is compared exactly: a trailing
    // space or a capital letter is enough to refuse it.
    const std::vector<Case> cases{
        {R"({"format":"folioharbor.template"})", std::nullopt, ""},
        {R"(  {"version":1,"name":"N","format":"folioharbor.template","slots":[]}  )", std::nullopt, ""},
        {R"([{"format":"folioharbor.template"}])", Kind::BadFormat, bad_format},
        {R"({"format":"folioharbor.template "})", Kind::BadFormat, bad_format},
        {R"({"format":"FolioHarbor.template"})", Kind::BadFormat, bad_format},
        {R"({"format":1})", Kind::BadFormat, bad_format},
        {R"({"name":"x"})", Kind::BadFormat, bad_format},
        {R"("folioharbor.template")", Kind::BadFormat, bad_format},
        {"{}x", Kind::InvalidJson, "trailing characters at line 1 column 3"},
        {"", Kind::InvalidJson, ""},
        {R"({"format":"folioharbor.template",})", Kind::InvalidJson, ""},
    };
    for (const Case& c : cases) {
        const auto checked = validate_template_json(c.text);
        if (!c.kind) {
            EXPECT_TRUE(checked.has_value()) << c.text << ": " << checked.error().detail;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.text;
            EXPECT_EQ(checked.error().kind, *c.kind) << c.text;
            EXPECT_TRUE(checked.error().detail.starts_with(c.detail)) << c.text << ": " << checked.error().detail;
        }
    }
}

TEST(TemplateText, AcceptsExactly2MB) {
    const std::string head = R"({"format":"folioharbor.template","pad":")";
    const std::string tail = "\"}";
    // The padding fills whatever the frame leaves: the head takes 40 bytes and the tail 2, so
    // 2,097,110 letters bring the text to exactly 2,097,152 bytes.
    std::string text = head + std::string(kMaxTemplateBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(text.size(), 2'097'152u);
    EXPECT_TRUE(validate_template_json(text).has_value());
    // The extra letter lands inside the pad string, so the text stays valid JSON with the right
    // format. At 2,097,153 bytes, only its size can be the reason for refusal.
    text.insert(head.size(), "x");
    const auto refused = validate_template_json(text);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (TemplateError{TemplateError::Kind::TooLarge, "template exceeds 2 MB"}));
    // Size comes before the JSON check.
    EXPECT_EQ(validate_template_json(std::string(kMaxTemplateBytes + 1, '[')).error(), refused.error());
}

}  // namespace
}  // namespace folio_harbor::domain::album
