#pragma once

// Starts build/bin/corvane-fake-t1 for one test and stops it at the end; `base` is its
// address ("http://127.0.0.1:PORT").

#include "support/fake_process.hpp"

namespace folio_harbor::test_support {

class FakeT1 : public FakeProcess {
public:
    FakeT1() : FakeProcess("corvane-fake-t1", {}) {}
};

}  // namespace folio_harbor::test_support
