#!/usr/bin/env bash
# Builds the Debian package of VYRA into build-package/, checks it with
# lintian and appstreamcli, and tests it by unpacking it into a temporary root
# and running the installed vyra-cli there (tests/package/install-test.sh).
# Installs, only when missing, what packaging needs besides tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
need=()
for p in dpkg-dev lintian appstream desktop-file-utils file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "package: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

BUILD_DIR=${VYRA_PACKAGE_DIR:-build-package}
exec 9>/tmp/vyra-build.lock
flock 9
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYRA_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DVYRA_BUILD_TESTS=OFF -DVYRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
(cd "$BUILD_DIR" && rm -f ./*.deb && cpack -G DEB >/dev/null)
flock -u 9
deb=$(ls "$BUILD_DIR"/vyra_*.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"

desktop-file-validate data/desktop/com.torvix.vyra.desktop
appstreamcli validate --no-net --explain data/desktop/com.torvix.vyra.metainfo.xml
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || { echo "package: lintian found errors" >&2; exit 1; }
bash tests/package/install-test.sh "$deb"
