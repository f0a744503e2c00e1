#!/usr/bin/env bash
# Sets up, builds and starts VYRA. Without an instrument attached it runs on
# the built-in simulated instrument; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  # The instrument (USB C925:A13F) when one is attached, else the simulator.
  if ! grep -qis 'HID_ID=.*:0000C925:0000A13F' /sys/class/hidraw/*/device/uevent 2>/dev/null; then
    args=(--simulator)
  fi
fi
exec build/src/app/vyra "${args[@]}"
