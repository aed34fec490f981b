/*
 * Holds the two scripts that carry a page's call to the native handler and bring the answer back.
 * The page's script numbers a call, keeps its promise in a map and dispatches an event; the relay,
 * in its own world, passes the message on and dispatches an answer with the same number, which
 * settles the promise. The worlds share the document's events but no variables, so event names and
 * detail fields must match in both texts.
 */
#include "shell/gtk/page_bridge.hpp"

#include "json/write.hpp"

namespace folio_harbor::shell::gtk {
namespace {

// Calls are numbered; the relay answers each number once. JSON.stringify drops functions and
// symbols silently and turns non-finite numbers into null, so the replacer refuses them first.
constexpr std::string_view kEntryStart = R"JS((() => {
  const refusedArguments = )JS";
// Continues right after the quoted refusal text, hence the leading semicolon. Arguments that are
// already text pass unparsed, absent ones go as null. A value such as {a: NaN} makes strict throw,
// and the promise is rejected before a number is taken, so nothing stays behind in pending.
constexpr std::string_view kEntryEnd = R"JS(;
  const pending = new Map();
  let next = 0;
  const strict = (key, value) => {
    const kind = typeof value;
    if (kind === 'function' || kind === 'symbol' || (kind === 'number' && !Number.isFinite(value))) throw new TypeError(kind);
    return value;
  };
  document.addEventListener('corvane-invoke-answer', (event) => {
    const answer = event.detail;
    const call = answer && pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.failed) {
      call.reject(new Error(answer.error));
      return;
    }
    // Replies arrive as JSON text (one copy across processes) and are read here.
    let value = answer.value;
    if (typeof value === 'string') {
      try {
        value = JSON.parse(value);
      } catch {
        call.reject(new Error('the reply was not valid JSON'));
        return;
      }
    }
    call.resolve(value);
  });
  const postMessage = (message) => new Promise((resolve, reject) => {
    let forwarded = null;
    if (message !== null && typeof message === 'object') {
      let args = message.args;
      if (args !== undefined && args !== null && typeof args !== 'string') {
        try {
          args = JSON.stringify(args, strict);
        } catch {
          args = undefined;
        }
        if (typeof args !== 'string') {
          reject(new Error(refusedArguments));
          return;
        }
      }
      forwarded = { cmd: typeof message.cmd === 'string' ? message.cmd : null, args: args ?? null };
    }
    const id = ++next;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('corvane-invoke-call', { detail: { id, message: forwarded } }));
  });
  const invoke = Object.freeze({ postMessage });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ invoke }) }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";

// The origin is read here from self.origin and not from the call's detail, so nothing the page
// writes into its message can set it.
constexpr const char* kRelay = R"JS((() => {
  if (window !== window.top) return;
  const handler = window.webkit.messageHandlers.invoke;
  const answer = (detail) => document.dispatchEvent(new CustomEvent('corvane-invoke-answer', { detail }));
  document.addEventListener('corvane-invoke-call', (event) => {
    const call = event.detail;
    if (!call || typeof call.id !== 'number') return;
    const message = call.message ? { cmd: call.message.cmd, args: call.message.args, origin: self.origin } : null;
    handler.postMessage(message).then(
      (value) => answer({ id: call.id, value }),
      (error) => answer({ id: call.id, failed: true, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();)JS";

}  // namespace

const std::string& page_entry_script() {
    // Joined on the first call and kept until the process ends, so a pointer from c_str() stays
    // valid. The refusal text goes in as a JSON string, which JavaScript reads as a literal.
    static const std::string script =
        std::string(kEntryStart) + json::quoted(kArgumentsNotJson) + std::string(kEntryEnd);
    return script;
}

const char* relay_script() { return kRelay; }

}  // namespace folio_harbor::shell::gtk
