#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts the editor.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display to show the editor on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
    exit 1
fi

tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLY_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tamberly
exec "$build/app/tamberly" "$@"
