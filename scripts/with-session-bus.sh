#!/usr/bin/env bash
# Runs a command inside a D-Bus session bus of its own, so that tests can register stand-in desktop
# services (a notification server, screen savers) without touching the user's session.
#   scripts/with-session-bus.sh ctest --test-dir build -L dbus
set -euo pipefail
command -v dbus-run-session >/dev/null || { echo "with-session-bus: dbus-run-session is missing (make deps installs it)" >&2; exit 1; }
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- env TOLVANE_TEST_SESSION_BUS=1 "$@"
