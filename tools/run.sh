#!/usr/bin/env bash
# Sets up, builds and starts VYRA. Without an instrument attached it runs on
# the built-in simulated instrument; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  args=(--simulator)
fi
exec build/src/app/vyra "${args[@]}"
