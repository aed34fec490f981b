#pragma once

// Readable test failure output for replies.

#include <ostream>

#include "commands/reply.hpp"
#include "json/write.hpp"

namespace folio_harbor::commands {

inline void PrintTo(const Reply& reply, std::ostream* out) {
    *out << (reply.kind == ReplyKind::Ok ? "ok " : "err ") << json::write_compact(reply.value);
}

}  // namespace folio_harbor::commands
