#!/bin/sh
# Runs a program inside a private session bus with its own unlocked keyring (a fresh home), so
# that tests reach a real Secret Service and never the user's. Every step has a time limit.
set -eu
home=$(mktemp -d /tmp/corvane-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home"
chmod 0700 "$home"
# Not exec: the trap above removes the home when the run ends.
status=0
timeout 300 dbus-run-session -- sh -c '
  printf "corvane-test" | timeout 10 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' keyring "$@" || status=$?
exit $status
