#!/usr/bin/env bash
# Checks that the C++ files changed on this branch (against origin/main, or
# the last commit when there is no remote) and in the working tree follow
# .clang-format. Prints what differs and exits 1; with --fix, formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed; skipped" >&2
  exit 0
fi
base=$(git merge-base HEAD origin/main 2>/dev/null || git rev-parse HEAD 2>/dev/null || true)
if [ -z "$base" ]; then
  exit 0
fi
mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h';
                       git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: run tools/check-format.sh --fix" >&2
  exit 1
fi
