#!/usr/bin/env bash
# MCP server figures (not a test):
#  1. time from process start to the initialize reply, ombrisk --mcp beside a minimal server on
#     the official Node SDK (target: ours at most 0.05 of the peer's);
#  2. compress_image over the PNG corpus beside pngquant on the same files.
#   bench/bench_mcp_startup.sh [runs]      BUILD=dir selects the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build}
runs=${1:-40}

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target ombrisk >/dev/null
bin=$root/$build/ombrisk

work=$(mktemp -d /tmp/ombrisk-bench-mcp.XXXXXX)
trap 'rm -rf "$work"' EXIT
export APPDATA=$work/appdata

(cd bench/mcp && npm ci --silent --no-audit --no-fund >/dev/null)

echo "start-up to initialize reply, $runs runs (median / mean / min, ms):"
read -r ours_med ours_mean ours_min < <(python3 bench/mcp/time_to_reply.py "$runs" "$bin" --mcp)
read -r node_med node_mean node_min < <(python3 bench/mcp/time_to_reply.py "$runs" node bench/mcp/node_server.mjs)
echo "  ombrisk --mcp     $ours_med / $ours_mean / $ours_min"
echo "  Node SDK server   $node_med / $node_mean / $node_min"
python3 -c "print(f'  ratio (median): {float($ours_med) / float($node_med):.3f}x  (target <= 0.05x)')"

files=()
for dir in bench/corpus/png bench/corpus; do
  [ -d "$dir" ] || continue
  while IFS= read -r f; do files+=("$f"); done < <(find "$dir" -maxdepth 1 -name '*.png' | sort)
  [ ${#files[@]} -gt 0 ] && break
done
if [ ${#files[@]} -eq 0 ]; then
  # No corpus yet: system icons with an alpha channel (colour type 4 or 6), at most 40.
  while IFS= read -r f; do
    type=$(od -An -tu1 -j25 -N1 "$f" | tr -d ' ')
    [ "$type" = 6 ] || [ "$type" = 4 ] || continue
    files+=("$f")
    [ ${#files[@]} -ge 40 ] && break
  done < <(find /usr/share/icons /usr/share/pixmaps -name '*.png' -size +4k 2>/dev/null | sort)
  echo "(no bench/corpus: using ${#files[@]} system icons)"
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "no PNG files to compress"
  exit 0
fi
echo "compress_image beside pngquant:"
python3 bench/mcp/compress_corpus.py "$bin" "$work/out" "${files[@]}" | sed 's/^/  /'
