#!/usr/bin/env bash
# The fuzz targets in a short run, for the test routine:
#
#   tools/fuzz-short.sh [SECONDS]       (default 60 per target)
#
# Builds them with clang, libFuzzer, AddressSanitizer and UBSan in
# build-fuzz/ (under the shared build lock) and runs each from its seed
# corpus on a scratch copy, for SECONDS of fuzzing. A crash, leak or
# sanitizer report ends the script with the target's status; the input
# that caused it is left in build-fuzz/ as crash-*.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
lock=/tmp/vyra-build.lock
if [[ ! -f $out/build.ninja ]]; then
    flock "$lock" cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVYRA_FUZZ=ON
fi
flock "$lock" cmake --build "$out" -j2 --target fuzz_device fuzz_jet fuzz_analyse_case
run() {
    local target=$1 seeds=$2
    local corpus
    corpus=$(mktemp -d)
    cp -r "$seeds"/. "$corpus"/
    echo "== $target, $seconds s"
    (cd "$out" && "$out/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$corpus")
    rm -rf "$corpus"
}
run fuzz_device "$root/tests/fuzz/corpus"
run fuzz_analyse_case "$root/tests/fuzz/corpus-analyse"
jet=$(mktemp -d)
cp "$root"/tests/data/jet/*.mdb "$jet"/
run fuzz_jet "$jet"
rm -rf "$jet"
