#pragma once

// The offline package options as the tests read and check them: the reader's answer, and
// the message the validation gives.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace folio_harbor::export_engine::test {

template <class Options>
std::expected<Options, json::JsonError> read_options(std::string_view text) {
    return json::read_from_text<Options>(text);
}

// "" when the options read and are valid; else the refusal's message, whose code must be
// invalid_proof_options. Options that do not read fail the test ("unreadable").
template <class Options>
std::string invalid_message(std::string_view text) {
    auto options = read_options<Options>(text);
    EXPECT_TRUE(options.has_value()) << text;
    if (!options) return "unreadable";
    auto valid = options->validate();
    if (valid) return "";
    EXPECT_EQ(valid.error().code(), "invalid_proof_options");
    return valid.error().message();
}

}  // namespace folio_harbor::export_engine::test
