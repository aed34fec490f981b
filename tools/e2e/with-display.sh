#!/bin/sh
# Runs a command under an X server of its own:  with-display.sh WxHxD COMMAND [ARG...]
# Xvfb picks a free display number itself (-displayfd), so any number of scenarios can start
# side by side; `xvfb-run -a` probes for a free number first and two runs starting together
# may pick the same one. The command also gets a runtime folder of its own and no session bus
# address of the caller's, so that side-by-side runs share no bus, socket or single-instance
# name. Exits with the command's status; the server goes with it.
#
# With CORVANE_E2E_WITHOUT_WM_PID=1 no window of the server keeps the property _NET_WM_PID (the
# program CORVANE_WINDOW_PROPERTY_STRIPPER takes it off as soon as it is set), as on hosts where
# GTK never sets it: what passes so finds the application's windows as any X client can.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 WxHxD COMMAND [ARG...]" >&2; exit 2; }
screen=$1
shift
command -v Xvfb >/dev/null || { echo "with-display: Xvfb is not installed" >&2; exit 77; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/corvane-display.XXXXXX")
chmod 0700 "$runtime"
server=
stripper=
cleanup() {
  if [ -n "$stripper" ]; then
    kill "$stripper" 2>/dev/null || true
    wait "$stripper" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$runtime/display" 2>"$runtime/server.log" &
server=$!
# The number is written once the server takes connections.
tries=0
until grep -q '^[0-9][0-9]*$' "$runtime/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-display: Xvfb did not start:" >&2
    cat "$runtime/server.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ]; then
    echo "with-display: Xvfb gave no display number in 30 s" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(cat "$runtime/display")
XDG_RUNTIME_DIR=$runtime/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export DISPLAY XDG_RUNTIME_DIR
unset DBUS_SESSION_BUS_ADDRESS XAUTHORITY

# A host with a /.flatpak-info file that is no Flatpak sandbox makes WebKit run its web process
# unsandboxed as an X client, and GTK's dialogs then at times never paint without a window
# manager: the file is hidden from WebKit alone (tests/e2e/webkit_outside_flatpak.cpp).
if [ -e /.flatpak-info ]; then
  tree=$(cd "$(dirname "$0")/../.." && pwd)
  shim=${CORVANE_WEBKIT_OUTSIDE_FLATPAK:-${CORVANE_BUILD_DIR:-$tree/build}/lib/corvane-webkit-outside-flatpak.so}
  if [ -f "$shim" ]; then
    LD_PRELOAD=$shim${LD_PRELOAD:+:$LD_PRELOAD}
    export LD_PRELOAD
  else
    echo "with-display: /.flatpak-info is here but $shim is not; WebKit will run as inside Flatpak" >&2
  fi
fi

if [ "${CORVANE_E2E_WITHOUT_WM_PID:-}" = 1 ]; then
  tree=$(cd "$(dirname "$0")/../.." && pwd)
  program=${CORVANE_WINDOW_PROPERTY_STRIPPER:-${CORVANE_BUILD_DIR:-$tree/build}/bin/corvane-strip-window-property}
  if [ ! -x "$program" ]; then
    echo "with-display: CORVANE_E2E_WITHOUT_WM_PID=1 needs corvane-strip-window-property (not at $program)" >&2
    exit 1
  fi
  "$program" _NET_WM_PID >"$runtime/stripped" 2>>"$runtime/server.log" &
  stripper=$!
  tries=0
  until [ "$(head -n 1 "$runtime/stripped" 2>/dev/null)" = ready ]; do
    if ! kill -0 "$stripper" 2>/dev/null || [ "$tries" -gt 300 ]; then
      echo "with-display: the property stripper did not start:" >&2
      cat "$runtime/server.log" >&2
      exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
fi

status=0
"$@" || status=$?
if [ -n "$stripper" ]; then
  echo "with-display: _NET_WM_PID taken off $(($(wc -l <"$runtime/stripped") - 1)) windows" >&2
fi
exit "$status"
