#!/usr/bin/env bash
# Runs every fuzz target of build-asan for the given seconds (default 10) on its seed corpus.
# A longer session: scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shopt -s nullglob
for bin in build-asan/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  seeds=fuzz/corpus/$name
  work=$(mktemp -d)
  echo "== fuzz $name (${seconds}s)"
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  dict=fuzz/$name.dict
  [ -f "$dict" ] && args=(-dict="$dict" "${args[@]}")
  "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=0 "${args[@]}" \
    2>"$work.log" || { tail -50 "$work.log"; rm -rf "$work"; exit 1; }
  tail -1 "$work.log"
  rm -rf "$work" "$work.log"
done
