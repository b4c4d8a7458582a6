#!/usr/bin/env bash
# Runs a command inside a D-Bus session of its own, with a Secret Service (gnome-keyring-daemon) whose
# throwaway keyring lives in a temporary home folder and is unlocked by a throwaway password. The user's
# own bus, home folder and keyring are never used.
#   scripts/with-keyring.sh ctest --test-dir build -L keyring
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  # The daemon forks into the background and leaves with the bus when the session ends.
  printf 'tolvane-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 1 50); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      export TOLVANE_TEST_KEYRING=1
      exec "$@"
    fi
    sleep 0.1
  done
  echo "with-keyring: the Secret Service did not come up" >&2
  exit 1
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with-keyring: $tool is missing (make deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
exec_self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
dbus-run-session -- bash "$exec_self" --inside "$@"
