#!/usr/bin/env bash
# Compares the WebP and AVIF writers with cwebp and avifenc at the same settings (quality 80 for
# lossy WebP and AVIF), byte counts and times side by side.
# Usage: [RUNS=n] bench/webp_avif.sh [--build DIR] [file.png...]
# RUNS: our time is the best of n runs (default 1). Without files: bench/corpus/png/*.png, or two
# small PngSuite images when there is no corpus.
# Needs cwebp, avifenc and ImageMagick's convert (scripts/install-deps.sh bench).
set -euo pipefail
build=build
if [ "${1:-}" = --build ]; then build=$2; shift 2; fi
bench="$build/bench/bench_webp_avif"
if [ $# -eq 0 ]; then
  if compgen -G 'bench/corpus/png/*.png' > /dev/null; then
    set -- bench/corpus/png/*.png
  else
    set -- tests/data/pngsuite/png/basn6a08.png tests/data/pngsuite/png/basn2c08.png
  fi
fi
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

printf '%-28s %-22s %10s %10s %7s %8s %8s\n' file case ours peer bytes% ours_ms peer_ms
for png in "$@"; do
  stem=$(basename "$png" .png)
  # The writers zero fully transparent pixels first; give the peers the same pixels. Both sides
  # read this one 8-bit sRGB file, so no reader's gamma handling can make the inputs differ.
  convert "$png" -background black -alpha background "PNG32:$work/in.png"
  cp "$work/in.png" "$work/$stem.png"
  "$bench" --runs "${RUNS:-1}" --only webp --out "$work" "$work/$stem.png" > "$work/ours.tsv"
  "$bench" --runs 1 --only avif --out "$work" "$work/$stem.png" >> "$work/ours.tsv"
  for c in fast better best; do
    case $c in fast) m=2 e=25 s=10 ;; better) m=4 e=75 s=8 ;; best) m=6 e=100 s=5 ;; esac
    for mode in lossless q80 avif; do
      case $mode in
        lossless)
          what="webp-lossless-$c"
          t=$(cwebp -v -mt -lossless -q $e -m $m "$work/in.png" -o "$work/peer.webp" 2>&1 |
              sed -n 's/^Time to encode picture: \([0-9.]*\)s.*/\1/p')
          peer_bytes=$(stat -c %s "$work/peer.webp"); peer_ms=$(awk "BEGIN{print int($t*1000)}") ;;
        q80)
          what="webp-q80-$c"
          t=$(cwebp -v -mt -q 80 -m $m -alpha_q 100 -sharp_yuv "$work/in.png" -o "$work/peer.webp" 2>&1 |
              sed -n 's/^Time to encode picture: \([0-9.]*\)s.*/\1/p')
          peer_bytes=$(stat -c %s "$work/peer.webp"); peer_ms=$(awk "BEGIN{print int($t*1000)}") ;;
        avif)
          # Quality 80 is AV1 quantizer 121 (encoder scale 30), alpha quality 90 is 66 (16).
          what="avif-q80-$c"
          start=$(date +%s%N)
          avifenc -c aom -s $s -d 10 -y 444 -r full --cicp 2/2/6 --min 30 --max 30 \
            --minalpha 16 --maxalpha 16 -j "$jobs" --ignore-exif --ignore-xmp --ignore-icc \
            "$work/in.png" "$work/peer.avif" > /dev/null
          peer_ms=$(ms_since "$start"); peer_bytes=$(stat -c %s "$work/peer.avif") ;;
      esac
      read -r ours_bytes ours_ms < <(awk -F'\t' -v w="$what" '$2 == w {print $3, $4}' "$work/ours.tsv")
      pct=$(awk "BEGIN{printf \"%+.2f\", ($ours_bytes - $peer_bytes) * 100 / $peer_bytes}")
      printf '%-28s %-22s %10s %10s %7s %8s %8s\n' "$stem" "$what" "$ours_bytes" "$peer_bytes" \
        "$pct" "$ours_ms" "$peer_ms"
    done
  done
done
