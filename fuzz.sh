#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer, UBSan) and runs each on its
# seed corpus for the given number of seconds (default 60): ./fuzz.sh [seconds] [harness...].
# Findings are written to build/fuzz/findings/<harness>/; JOBS limits the parallel build.
set -euo pipefail
cd "$(dirname "$0")"

# clang with libFuzzer and the sanitizer runtimes.
tools/install-deps.sh clang libclang-rt-14-dev

seconds=${1:-60}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(ProjectFile SettingsFile PngImport Inflate Crypt DisAsm Jdbg Tds)

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBERLY_SANITIZE=ON -DTAMBERLY_FUZZ=ON -DTAMBERLY_TESTS=OFF
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
"$build"/fuzz/fuzz_seeds "$build/seeds"
declare -A corpus=([ProjectFile]=project [SettingsFile]=settings [PngImport]=png
                   [Inflate]=inflate [Crypt]=crypt [DisAsm]=disasm [Jdbg]=jdbg [Tds]=tds)
for h in "${harnesses[@]}"; do
    work="$build/corpus/$h"
    findings="$build/findings/$h"
    mkdir -p "$work" "$findings"
    echo "== $h for ${seconds}s"
    "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -artifact_prefix="$findings/" \
        -rss_limit_mb=4096 "$work" "$build/seeds/${corpus[$h]}" \
        $( [ -d "fuzz/regressions/${corpus[$h]}" ] && echo "fuzz/regressions/${corpus[$h]}" )
done
