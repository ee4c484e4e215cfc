#!/usr/bin/env bash
# Render latency of the default preview settings on a 12-megapixel photo, cold and cached, beside
# `pngquant --speed 4` on the same PNG. Usage: bench/render.sh [PHOTO] (after building build/).
# Without an argument the photo is the large wallpaper of bench/corpus.sh's corpus, scaled to 12 MP.
set -euo pipefail
cd "$(dirname "$0")/.."
source=${1:-}
for candidate in bench/corpus/jpeg/Flow-5120x2880.jpg /usr/share/wallpapers/Flow/contents/images/5120x2880.jpg; do
  [ -n "$source" ] && break
  [ -f "$candidate" ] && source=$candidate
done
[ -n "$source" ] || { echo "no photo: run bench/corpus.sh or pass one" >&2; exit 1; }

# pngquant reads only PNG, so both sides work on the same 12-megapixel PNG.
image=build/bench-render-12mp.png
if [ ! -f "$image" ] || [ "$source" -nt "$image" ]; then
  /usr/bin/convert "$source" -resize 12000000@ -depth 8 "PNG24:$image"
fi
echo "== render on $image (from $source)"
build/bench/bench_render "$image" 3

out=$(mktemp --suffix=.png)
trap 'rm -f "$out"' EXIT
times=()
for _ in 1 2 3; do
  start=$(date +%s%N)
  pngquant --speed 4 --force --output "$out" -- "$image"
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "pngquant --speed 4   median ${sorted[1]} ms (runs: ${times[*]}), output $(stat -c %s "$out") bytes"
