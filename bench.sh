#!/usr/bin/env bash
# Builds the Release configuration and runs every benchmark; each prints its ratio to a
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLY_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
for b in "$build"/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
