/*
 * Supplies the interface data and the two nonce sources shared by these tests: one counts upward
 * so results are predictable, the other always fails so error paths can be reached.
 */
#pragma once

#include <cstdint>
#include <string>

#include "app_config/interface_table.hpp"
#include "app_config/nonce_source.hpp"

namespace folio_harbor::config::testing {

const InterfaceTableData& fixture_interface_data();

// Hands out start, start + 1, … so a test knows which nonce went where.
class CountingNonces final : public NonceSource {
public:
    explicit CountingNonces(std::uint64_t start) : next_(start) {}
    std::expected<std::uint64_t, std::string> next_nonce() override {
        ++calls;
        return next_++;
    }
    // Public so that a test can check that no nonce was drawn.
    int calls = 0;

private:
    std::uint64_t next_;
};

class BrokenNonces final : public NonceSource {
public:
    std::expected<std::uint64_t, std::string> next_nonce() override {
        return std::unexpected(std::string("entropy source unavailable: test"));
    }
};

}  // namespace folio_harbor::config::testing
