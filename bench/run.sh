#!/usr/bin/env bash
# Runs every benchmark script in bench/, building the shared corpus first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d bench/corpus ] && [ -f bench/corpus.sh ]; then
  bash bench/corpus.sh
fi
status=0
for script in bench/*.sh; do
  case "$(basename "$script")" in
    corpus.sh | run.sh) continue ;;
  esac
  echo "== $script"
  bash "$script" || { echo "$script failed" >&2; status=1; }
done
exit $status
