#!/usr/bin/env bash
# Render latency of the default preview settings on a 12-megapixel photo, cold and cached, beside
# `pngquant --speed 4` on the same file. Usage: bench/render.sh [IMAGE] (after building build/).
set -euo pipefail
cd "$(dirname "$0")/.."
image=${1:-}
if [ -z "$image" ]; then
  for candidate in bench/corpus/photo-12mp.png bench/corpus/*12mp*.png; do
    [ -f "$candidate" ] && image=$candidate && break
  done
fi
if [ -z "$image" ]; then
  # No corpus yet: a synthetic photo-like 4000x3000 image (smooth fields, detail and noise).
  image=build/bench-photo-12mp.png
  if [ ! -f "$image" ]; then
    convert -size 4000x3000 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian \
      -depth 8 "PNG24:$image"
  fi
fi
echo "== render on $image"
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
