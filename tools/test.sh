#!/usr/bin/env bash
# Sets up, builds (warnings are errors), checks the layering and the format of
# changed files, and runs every test through CTest. Arguments go to ctest, for
# instance `-L unit` for the quick widget-free suites or `-LE slow`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh -DVYRA_WERROR=ON
python3 tools/check-layers.py
bash tools/check-format.sh
cd "${VYRA_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" "$@"
