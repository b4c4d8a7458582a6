#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: only missing packages are installed, with one `apt-get update` first.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git tzdata
  libsqlite3-dev libzstd-dev libsimdjson-dev nlohmann-json3-dev libicu-dev
  libssl-dev libcurl4-openssl-dev
  libsecret-1-dev gnome-keyring dbus dbus-bin dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libqrencode-dev libgl-dev
  fonts-noto-cjk fonts-dejavu-core
  dpkg-dev desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
