#!/usr/bin/env bash
# Resize benchmark: ombrisk's premultiplied Lanczos3 against ImageMagick's
# `convert -filter Lanczos -resize WxH!`, on the same 6000 × 4000 RGBA image, to half and quarter size.
# Usage: bench/resize.sh [IMAGE.png]   (default: a generated image with a soft alpha mask)
# Needs a built tree (build/, or BUILD=dir). Times are the best of REPEAT runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
repeat=${REPEAT:-5}
bench="$build/bench/bench_resize"
[ -x "$bench" ] || { echo "build $bench first: cmake --build $build --target bench_resize" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -ge 1 ]; then
  cp "$1" "$work/in.png"
else
  convert -seed 7 -size 6000x4000 plasma:fractal \
    \( -size 6000x4000 radial-gradient:white-black \) \
    -alpha off -compose CopyOpacity -composite PNG32:"$work/in.png"
fi
read -r W H < <(identify -format '%w %h\n' "$work/in.png")
convert "$work/in.png" -depth 8 rgba:"$work/in.rgba"

# Best wall time of $repeat runs of a command, in milliseconds.
best_ms() {
  local best=""
  for _ in $(seq "$repeat"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ms=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# ImageMagick reads and writes raw RGBA, so its decoding and encoding stay small; the copy
# without a resize is timed too and subtracted.
raw_in=(-size "${W}x${H}" -depth 8 rgba:"$work/in.rgba")
im_io=$(best_ms convert "${raw_in[@]}" rgba:"$work/copy.rgba")

ours=$("$bench" "$work/in.png" --repeat "$repeat" --save "$work/ours")

echo "Resize of ${W}x${H} RGBA on $(nproc) cores, best of $repeat (PSNR: ombrisk against convert)"
printf '%-11s | %10s | %18s | %10s | %16s | %8s\n' target "ombrisk ms" "ombrisk 1 thread ms" \
  "convert ms" "convert − I/O ms" "PSNR dB"
while read -r size best _median single; do
  im=$(best_ms convert "${raw_in[@]}" -filter Lanczos -resize "${size}!" rgba:"$work/im-$size.rgba")
  psnr=$(compare -metric PSNR -size "$size" -depth 8 rgba:"$work/ours-$size.rgba" \
    -size "$size" -depth 8 rgba:"$work/im-$size.rgba" null: 2>&1 || true)
  printf '%-11s | %10s | %18s | %10s | %16s | %8s\n' "$size" "$best" "$single" "$im" \
    "$((im - im_io))" "$psnr"
done <<<"$ours"
