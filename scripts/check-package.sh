#!/usr/bin/env bash
# Builds the Debian package of a built tree and checks what it installs: unpacked into a scratch root
# with `dpkg -x`, it holds exactly the programs, the desktop entry (valid, named after the app's id in
# TolvaneCore/base/Brand.hpp) and the icon sizes; its dependencies come from the binaries; the unpacked
# tolvane-cli runs, and the unpacked app reports itself as the installed app. `cmake --install` with a
# prefix and DESTDIR puts nothing outside the staged prefix.
#   scripts/check-package.sh [BUILD]        (BUILD defaults to build, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
fail() { echo "check-package: $*" >&2; exit 1; }

id=$(sed -n 's/.*bundleID = "\([^"]*\)".*/\1/p' TolvaneCore/base/Brand.hpp)
[ -n "$id" ] || fail "no bundle id in TolvaneCore/base/Brand.hpp"
sizes=(16 22 24 32 48 64 128 256)
listed=(usr/bin/tolvane usr/bin/tolvane-cli "usr/share/applications/$id.desktop"
        "usr/share/icons/hicolor/scalable/apps/$id.svg")
for s in "${sizes[@]}"; do listed+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done

scratch=$(mktemp -d /tmp/tolvane-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
rm -f "$BUILD"/tolvane_*.deb
(cd "$BUILD" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$BUILD"/tolvane_*.deb)
root="$scratch/root"
dpkg -x "$deb" "$root"

# Exactly the listed files.
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "${listed[@]}" | sort)
[ "$actual" = "$expected" ] || fail "the package's files differ from the list:
$(diff <(echo "$expected") <(echo "$actual") || true)"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
for s in "${sizes[@]}"; do
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/${s}x${s}/apps/$id.png" |
                  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$s $s" ] || fail "the ${s}x${s} icon is ${w}x${h}"
done

# Dependencies computed from the binaries, and Qt's translations the app loads at start.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libsqlite3-0 qt6-translations-l10n; do
  [[ "$depends" == *"$lib "* || "$depends" == *"$lib,"* || "$depends" == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done

# The unpacked programs run; the app knows it is installed beside its desktop entry.
help=$("$root/usr/bin/tolvane-cli" help) || fail "tolvane-cli help failed"
[[ "$help" == "Tolvane "* ]] || fail "tolvane-cli help printed no banner: $help"
report=$(env QT_QPA_PLATFORM=offscreen TOLVANE_SANDBOX_ROOT="$scratch/sandbox" \
             DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tolvane-bus \
             "$root/usr/bin/tolvane" --diagnose-notifications --status-only 2>/dev/null) || fail "the unpacked app failed"
[ "${report%%$'\n'*}" = "bundle: $id at $(realpath "$root/usr/bin")" ] || fail "the unpacked app printed: $report"

# An install under a prefix, staged under DESTDIR, stays inside the staged prefix.
DESTDIR="$scratch/stage" cmake --install "$BUILD" --prefix /opt/tolvane >/dev/null
outside=$(cd "$scratch/stage" && find . ! -type d ! -path './opt/tolvane/*')
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
staged=$(cd "$scratch/stage/opt/tolvane" && find . ! -type d | sed 's|^\./||; s|^|usr/|' | sort)
[ "$staged" = "$expected" ] || fail "the staged install differs from the package"

echo "check-package: $(basename "$deb") holds the ${#listed[@]} files it should"
