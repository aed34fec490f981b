#pragma once

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::test_support {
using folio_harbor::test_support::ScratchDir;
}  // namespace folio_harbor::platform::test_support
