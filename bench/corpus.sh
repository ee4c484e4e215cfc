#!/usr/bin/env bash
# Builds the benchmark corpus under bench/corpus/ (git-ignored) from Debian packages, ~40 files:
#
#   bench/corpus/png/    PNGs with transparency: clip art (openclipart-png) and game sprites
#                        (pingus-data, freeciv-data); the set the PNG and quantizer benchmarks use
#   bench/corpus/jpeg/   photos from plasma-workspace-wallpapers, one of them >= 12 MP and one in
#                        portrait orientation
#   bench/corpus/webp/   lossless WebP with alpha made from clip art, lossy WebP made from a photo
#   bench/corpus/gif/    GIFs with a transparent index made from sprites and clip art
#   bench/corpus/tiff/   RGBA TIFF (LZW) from clip art, RGB TIFF (deflate) from a photo
#   bench/corpus/bmp/    32-bit BMP with alpha, 24-bit BMP of a photo, 8-bit palette BMP
#   bench/corpus/heic/   HEIC made with heif-enc: a photo, clip art with alpha
#   bench/corpus/avif/   AVIF made with avifenc: a photo, clip art with alpha
#   bench/corpus/expected.tsv
#                        one line per file: path relative to bench/corpus, then ImageMagick's
#                        format, width, height and alpha ("True"/"False"/…) of its first frame
#
# Usage: bench/corpus.sh   (installs what it needs through scripts/install-deps.sh bench)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench

out=bench/corpus
rm -rf "$out"
mkdir -p "$out"/{png,jpeg,webp,gif,tiff,bmp,heic,avif}
# The real ImageMagick binaries, so that nothing in PATH stands between the tools and the files.
convert=/usr/bin/convert
identify=/usr/bin/identify

has_alpha() { [ "$("$identify" -ping -format '%A' "$1[0]" 2>/dev/null)" = True ]; }

# Every step-th file of a sorted list that has transparency, until `want` are taken.
pick_with_alpha() {
  local want=$1 step=$2
  shift 2
  local taken=0 i=0 f
  for f in "$@"; do
    i=$((i + 1))
    [ $((i % step)) -eq 0 ] || continue
    has_alpha "$f" || continue
    echo "$f"
    taken=$((taken + 1))
    [ "$taken" -lt "$want" ] || break
  done
}

mapfile -t clipart_all < <(find /usr/share/openclipart/png -name '*.png' | LC_ALL=C sort)
mapfile -t clipart < <(pick_with_alpha 11 701 "${clipart_all[@]}")
# One big clip art file with transparency: the largest file of at most 16 MP.
while read -r f; do
  read -r w h < <("$identify" -ping -format '%w %h\n' "$f[0]" 2>/dev/null || echo 0 0)
  if [ "$w" -gt 0 ] && [ $((w * h)) -le 16000000 ] && has_alpha "$f"; then
    clipart+=("$f")
    break
  fi
done < <(find /usr/share/openclipart/png -name '*.png' -printf '%s %p\n' | sort -rn | head -20 | cut -d' ' -f2-)
mapfile -t sprites_all < <(find /usr/share/games/pingus/data/images -name '*.png' | LC_ALL=C sort)
mapfile -t sprites < <(pick_with_alpha 8 113 "${sprites_all[@]}")
freeciv=(/usr/share/games/freeciv/amplio2/units.png /usr/share/games/freeciv/flags/france-large.png)

n=0
for f in "${clipart[@]}" "${sprites[@]}" "${freeciv[@]}"; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  cp "$f" "$out/png/$(printf '%02d' $n)-$(basename "$f")"
done

wall=/usr/share/wallpapers
photos=(
  "$wall/Autumn/contents/images/2560x1600.jpg"
  "$wall/BytheWater/contents/images/2560x1600.jpg"
  "$wall/ColorfulCups/contents/images/2560x1600.jpg"
  "$wall/FallenLeaf/contents/images/2560x1600.jpg"
  "$wall/Flow/contents/images/5120x2880.jpg"
  "$wall/Flow/contents/images/720x1440.jpg"
)
for f in "${photos[@]}"; do
  name=$(basename "$(dirname "$(dirname "$(dirname "$f")")")")
  cp "$f" "$out/jpeg/$name-$(basename "$f")"
done

photo="${photos[0]}"
art1="${clipart[0]}"
art2="${clipart[1]}"
sprite="${sprites[0]}"

cwebp -quiet -lossless -exact "$art1" -o "$out/webp/clipart-lossless.webp"
cwebp -quiet -lossless -exact "$art2" -o "$out/webp/clipart2-lossless.webp"
cwebp -quiet -q 80 "$photo" -o "$out/webp/photo-lossy.webp"

"$convert" "$sprite" "$out/gif/sprite.gif"
"$convert" "$art2" "$out/gif/clipart.gif"

"$convert" "$art1" -compress lzw "$out/tiff/clipart-rgba.tif"
"$convert" "$photo" -compress zip "$out/tiff/photo-rgb.tif"

"$convert" "$art1" BMP:"$out/bmp/clipart-32bit-alpha.bmp"
"$convert" "$photo" BMP3:"$out/bmp/photo-24bit.bmp"
"$convert" "$sprite" -background white -flatten -colors 256 -compress none BMP3:"$out/bmp/sprite-8bit.bmp"

heif-enc -q 80 "$photo" -o "$out/heic/photo.heic" >/dev/null
heif-enc -q 80 "$art1" -o "$out/heic/clipart-alpha.heic" >/dev/null
avifenc --speed 8 -j 4 "$photo" "$out/avif/photo.avif" >/dev/null
avifenc --speed 8 -j 4 "$art1" "$out/avif/clipart-alpha.avif" >/dev/null

describe() { "$identify" -format '%m %w %h %A' "$1[0]" 2>/dev/null | tr ' ' '\t'; }
(cd "$out" && find . -type f ! -name expected.tsv | LC_ALL=C sort | while read -r f; do
  f=${f#./}
  printf '%s\t%s\n' "$f" "$(describe "$f")"
done >expected.tsv)
# ImageMagick names AVIF "HEIC" and reads neither with its alpha: take those from the sources.
for pair in "heic/photo.heic HEIC $photo" "heic/clipart-alpha.heic HEIC $art1" \
  "avif/photo.avif AVIF $photo" "avif/clipart-alpha.avif AVIF $art1"; do
  read -r f format source <<<"$pair"
  alpha=$("$identify" -format '%A' "$source[0]")
  awk -v f="$f" -v m="$format" -v a="$alpha" 'BEGIN { FS = OFS = "\t" } $1 == f { $2 = m; $5 = a } 1' \
    "$out/expected.tsv" >"$out/expected.tmp" && mv "$out/expected.tmp" "$out/expected.tsv"
done

echo "corpus: $(($(wc -l <"$out/expected.tsv"))) files, $(du -sh "$out" | cut -f1) in $out"
