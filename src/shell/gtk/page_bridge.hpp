#pragma once

// How a page of ours reaches the invoke handler, so that only the main frame can.
//
// The handler lives in a script world of its own ("corvane"), which only the relay script
// below enters, and only in the top frame; no frame's page scripts can reach that world.
// The top frame's page gets window.webkit.messageHandlers.invoke.postMessage({cmd, args}) as
// before, from a small script that hands each call to the relay through DOM events and settles
// its promise with the relay's answer. Sub-frames, sandboxed frames and about:blank frames get
// no such entry at all. The relay adds the document's real origin, which the host checks.
//
// Arguments given as anything but JSON text are turned into JSON here, strictly: a value JSON
// cannot carry (a function, a symbol, a BigInt, a cycle, a number that is not finite) refuses
// the call instead of being dropped. Replies come back as JSON text and are read into a value
// here, so the page sees {ok} or {err} as before.

#include <string>
#include <string_view>

namespace folio_harbor::shell::gtk {

inline constexpr const char* kBridgeWorld = "corvane";
inline constexpr const char* kInvokeHandler = "invoke";

// The refusal of arguments that cannot be turned into JSON.
inline constexpr std::string_view kArgumentsNotJson = "invoke refused: the arguments cannot be turned into JSON";

// The page-world script of the top frame (document start).
const std::string& page_entry_script();
// The relay of the top frame, run in kBridgeWorld (document start).
const char* relay_script();

}  // namespace folio_harbor::shell::gtk
