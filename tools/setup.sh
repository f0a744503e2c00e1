#!/usr/bin/env bash
# Installs, only when missing, every Debian package that building, running and
# testing VYRA needs. Runs as root, or through sudo when it is available.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite
  libqt6printsupport6 libqt6svg6 qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libgl-dev
  libhidapi-dev libhidapi-hidraw0 libudev-dev
  sqlite3 libsqlite3-dev
  mdbtools mdbtools-dev libglib2.0-dev
  fonts-noto-cjk
  libbenchmark-dev clang
  xvfb xauth x11-utils openbox poppler-utils ccache python3 clang-format strace
  cups printer-driver-cups-pdf fonts-dejavu-core fonts-dejavu-extra
  postgresql-15 postgresql-client-15 libqt6sql6-psql
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
