#!/usr/bin/env bash
# Unpacks a built VYRA package into a temporary root, without touching the
# machine, and runs the installed vyra-cli against a fresh data folder: it
# must find its delivered files beside itself, create the databases, analyse
# a measurement and identify the simulated instrument.
set -euo pipefail
deb=${1:?usage: install-test.sh PACKAGE.deb}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
cli="$root/usr/bin/vyra-cli"
data="$root/data"
fail() { echo "install-test: $*" >&2; exit 1; }

for f in usr/bin/vyra usr/bin/vyra-cli usr/share/applications/com.torvix.vyra.desktop \
         usr/share/icons/hicolor/scalable/apps/com.torvix.vyra.svg \
         usr/share/icons/hicolor/48x48/apps/com.torvix.vyra.png \
         usr/share/metainfo/com.torvix.vyra.metainfo.xml usr/share/man/man1/vyra.1.gz \
         usr/share/man/man1/vyra-cli.1.gz usr/lib/udev/rules.d/70-vyra.rules \
         usr/share/vyra/EkSpa_60.mdb usr/share/doc/vyra/copyright; do
  [ -e "$root/$f" ] || fail "missing $f"
done

"$cli" --version | grep -q '^vyra-cli [0-9]' || fail "--version"
"$root/usr/bin/vyra" --version | grep -q '^vyra [0-9]' || fail "vyra --version"
"$cli" db check --data-dir "$data" >/dev/null || fail "db check"
[ -f "$data/vyra6.mdb" ] || fail "no main database created"
[ -f "$data/vyraTw.mdb" ] && [ -f "$data/vyraMTW.mdb" ] || fail "delivered databases not copied"
"$cli" analyse 40 42 38 45 41 39 40 43 37 44 42 40 36 38 41 39 40 42 37 39 41 40 38 43 --male \
  | grep -q '"averageEnergy"' || fail "analyse"
"$cli" device info --simulator | grep -qi 'serial' || fail "device info on the simulator"
echo "install-test: the unpacked package works"
