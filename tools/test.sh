#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh -DVYRA_WERROR=ON
cd "${VYRA_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
