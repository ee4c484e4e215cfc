#!/usr/bin/env bash
# Builds the program and starts it with the given arguments (e.g. --mcp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ombrisk
exec build/ombrisk "$@"
