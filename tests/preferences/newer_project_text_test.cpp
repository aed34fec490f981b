// The newer-project refusal in the photographer's language: the settings file decides when
// it names a language, the system's languages only when there is no file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "i18n/i18n.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "storage/storage_error.hpp"
#include "support/files.hpp"
#include "support/home_paths.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preferences {
namespace {

class NewerProjectText : public ::testing::Test {
protected:
    NewerProjectText() : paths_(test_support::home_paths(home_.path())) { install_newer_project_text(paths_); }
    ~NewerProjectText() override { storage::set_newer_project_text({}); }

    void store_language(const char* code) {
        test_support::write_text(paths_.app_config_dir() / "preferences.json",
                                 std::string(R"({"schemaVersion":1,"general":{"language":")") + code + R"("}})");
    }

    test_support::ScratchDir home_;  // before paths_, which takes its path
    platform::PlatformPaths paths_;
};

TEST_F(NewerProjectText, FollowsTheStoredLanguageAtEveryFormatting) {
    for (const char* code : {"tr", "de", "ru", "en", "fr", "es"}) {
        store_language(code);
        const std::string text = storage::StorageError::newer_project().message();
        EXPECT_EQ(text, i18n::text(code, storage::kNewerProjectTextKey)) << code;
        if (std::string(code) != "en") {
            EXPECT_NE(text, storage::kNewerProjectEnglishText) << code;
        }
    }
}

TEST_F(NewerProjectText, EveryLanguageHoldsItsOwnText) {
    EXPECT_EQ(i18n::text("en", storage::kNewerProjectTextKey), storage::kNewerProjectEnglishText);
    EXPECT_EQ(i18n::every(storage::kNewerProjectTextKey).size(), std::size(i18n::kLanguages));
}

}  // namespace
}  // namespace folio_harbor::preferences
