#pragma once

// Starts build/bin/corvane-fake-service for one test and stops it at the end; `base` is its
// address ("http://127.0.0.1:PORT").

#include <string>

#include "support/fake_process.hpp"

namespace folio_harbor::test_support {

class FakeService : public FakeProcess {
public:
    explicit FakeService(const std::string& state_dir = "/tmp")
        : FakeProcess("corvane-fake-service", {"--state", state_dir}) {}
};

}  // namespace folio_harbor::test_support
