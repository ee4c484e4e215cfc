#!/usr/bin/env bash
# Builds and runs every test: the release tree, the ASan+UBSan tree with the fuzz targets
# (each run briefly on its seeds), and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DOMBRISK_SANITIZE=ON -DOMBRISK_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure

scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

# The pages' logic (Vitest) and type check.
(cd pages && npm ci --no-audit --no-fund --silent && npx svelte-check --threshold error && npm test)

for e2e in tests/e2e/*.sh; do
  [ -e "$e2e" ] || continue
  echo "== $e2e"
  bash "$e2e"
done
