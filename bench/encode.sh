#!/usr/bin/env bash
# Our encoder pipelines against the peer command-line tools, on the PNG corpus (bench/corpus/png,
# made by bench/corpus.sh), in one run.
# Per pipeline: total and per-file geometric-mean bytes and times, ours beside the peer's.
# Our times: "enc" is encode_image alone and "l+e+w" is load + encode + write, both timed
# in-process per file; "wall" (with OURS_WALL=1) is one process per file, as the peers are timed.
# Verdicts compare our l+e+w with the peer's wall time. Zopfli is slow, so "original+best" only
# takes files of at most 1 megapixel. Each file is done by both sides in turn, ROUNDS times
# (default 2), and each side's best time counts: the machine may be busy with other work.
#   bench/encode.sh [pipeline-name-filter]
# BUILD=dir selects the build tree; BENCH_ENCODE=path uses that bench_encode instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build}
filter=${1:-}

scripts/install-deps.sh bench
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
bin=${BENCH_ENCODE:-}
if [ -z "$bin" ]; then
  cmake --build "$build" -j4 --target bench_encode >/dev/null
  bin=$root/$build/bench/bench_encode
fi

work=$(mktemp -d /tmp/ombrisk-bench-encode.XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ ! -d bench/corpus ] && [ -f bench/corpus.sh ]; then
  bash bench/corpus.sh
fi
files=()
if [ -d bench/corpus/png ]; then
  while IFS= read -r f; do files+=("$root/$f"); done < <(find bench/corpus/png -name '*.png' | LC_ALL=C sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  # No corpus yet: icons with an alpha channel (PNG colour type 4 or 6) from the system.
  mkdir -p "$work/corpus"
  n=0
  while IFS= read -r f; do
    type=$(od -An -tu1 -j25 -N1 "$f" | tr -d ' ')
    [ "$type" = 6 ] || [ "$type" = 4 ] || continue
    n=$((n + 1))
    cp "$f" "$work/corpus/$(printf '%02d' $n)-$(basename "$f")"
    [ $n -ge 16 ] && break
  done < <(find /usr/share/icons/Adwaita/512x512 /usr/share/icons/hicolor /usr/share/doc -name '*.png' \
             -size +8k 2>/dev/null | sort)
  files=("$work"/corpus/*.png)
fi
echo "corpus: ${#files[@]} PNG files"

now_ms() { echo "${EPOCHREALTIME/./}" ; }   # microseconds
wall_ms() { # command... ; prints the wall time in ms
  local t0 t1
  t0=$(now_ms)
  "$@" >/dev/null 2>&1 || { echo "peer failed: $*" >&2; }
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1000 }'
}
min_of() { # the smaller of two numbers; an empty first one gives the second
  if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0) ? a : b }'; fi
}
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
pixels_of() { # width × height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) * ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}

# Peers, one function each: $1 input, $2 output.
peer_pngquant() { pngquant --speed 4 256 --force --output "$2" "$1"; }
peer_pngquant_optipng() { pngquant --speed 4 256 --force --output "$2" "$1" && optipng -quiet -o2 "$2"; }
peer_optipng() { optipng -quiet -o2 -force -out "$2" "$1"; }
peer_zopflipng() { zopflipng -y "$1" "$2"; }
peer_cwebp_lossless() { cwebp -quiet -mt -lossless -q 75 -m 4 "$1" -o "$2"; }
peer_cwebp_lossy() { cwebp -quiet -mt -q 80 -m 4 -alpha_q 100 -sharp_yuv "$1" -o "$2"; }
# Quality 80 and alpha quality 90 as quantizers on avifenc's 0..63 scale; speed 8, 10-bit 4:4:4,
# all cores, as our AVIF writer sets them.
peer_avifenc() { avifenc -j all -y 444 -s 8 -d 10 --min 30 --max 30 --minalpha 16 --maxalpha 16 "$1" "$2"; }

# name | our flags | peer function | peer output extension | byte target | time target | max pixels
pipelines=(
  "pngquant+fast|--method pngquant --colors 256 --speed 4 --compression fast|peer_pngquant|png|0.98|1.0|0"
  "pngquant+fast|--method pngquant --colors 256 --speed 4 --compression fast|peer_pngquant_optipng|png|0.98|1.0|0"
  "original+better|--method original --compression better|peer_optipng|png|1.00|0.5|0"
  "original+best|--method original --compression best|peer_zopflipng|png|1.01|0.3|1000000"
  "webp-lossless+better|--method original --format webp --compression better|peer_cwebp_lossless|webp|~1.01|1.0|0"
  "webp-lossy+better|--format webp --lossy --quality 80 --compression better|peer_cwebp_lossy|webp|~1.01|1.0|0"
  "avif+better|--format avif --quality 80 --compression better|peer_avifenc|avif|~1.01|1.0|0"
)

records=$work/records.tsv
: >"$records"
for p in "${pipelines[@]}"; do
  IFS='|' read -r name flags peer ext bytes_target time_target max_pixels <<<"$p"
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  echo "running $name vs ${peer#peer_} ..." >&2
  inputs=()
  for f in "${files[@]}"; do
    [ "$max_pixels" -eq 0 ] || [ "$(pixels_of "$f")" -le "$max_pixels" ] && inputs+=("$f")
  done
  ours=$work/ours-$name
  peers=$work/peer-$name-$peer
  mkdir -p "$peers"
  for file in "${inputs[@]}"; do
    out=$peers/$(basename "${file%.png}").$ext
    best_enc='' best_total='' best_wall=0 best_peer='' bytes=0
    for ((round = 0; round < ${ROUNDS:-2}; round++)); do
      # shellcheck disable=SC2086
      IFS=$'\t' read -r _ bytes enc total < <("$bin" $flags --out "$ours" "$file")
      peer_wall=$(wall_ms "$peer" "$file" "$out")
      ours_wall=0
      # shellcheck disable=SC2086
      [ "${OURS_WALL:-0}" = 1 ] && ours_wall=$(wall_ms "$bin" $flags --out "$ours-wall" "$file")
      best_enc=$(min_of "$best_enc" "$enc")
      best_total=$(min_of "$best_total" "$total")
      best_peer=$(min_of "$best_peer" "$peer_wall")
      [ "$round" -eq 0 ] && best_wall=$ours_wall || best_wall=$(min_of "$best_wall" "$ours_wall")
    done
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${peer#peer_}" "$file" "$bytes" \
      "$best_enc" "$best_total" "$best_wall" "$(size_of "$out")" "$best_peer" "$bytes_target" \
      "$time_target" "$(pixels_of "$file")" >>"$records"
  done
done

awk -F'\t' '
  function lg(x) { return log(x > 0.001 ? x : 0.001) }
  {
    k = $1 " vs " $2
    if (!(k in n)) order[++keys] = k
    n[k]++; bo[k] += $4; bp[k] += $8
    lbo[k] += lg($4); lbp[k] += lg($8)
    te[k] += $5; tt[k] += $6; tw[k] += $7; tp[k] += $9
    lte[k] += lg($5); ltt[k] += lg($6); ltw[k] += lg($7); ltp[k] += lg($9)
    btarget[k] = $10; ttarget[k] = $11
    # By size: small up to 64 K pixels, mid up to 1 M, large above.
    z = k " " ($12 <= 65536 ? "small" : $12 <= 1048576 ? "mid" : "large")
    if (!(z in zn)) zorder[++zkeys] = z
    zn[z]++; zbo[z] += $4; zbp[z] += $8; ztt[z] += $6; ztp[z] += $9
    r = $6 / ($9 > 0.001 ? $9 : 0.001)
    if (r > zworst[z]) { zworst[z] = r; zworstf[z] = $3 }
  }
  END {
    printf "%-38s %5s | %10s %10s %6s | %9s %9s %6s | %9s %9s %9s %9s %6s | %8s %8s %8s %8s %6s | %-26s\n",
      "pipeline vs peer", "files", "bytes", "peer", "ratio", "gm bytes", "gm peer", "ratio",
      "ms enc", "ms l+e+w", "ms wall", "ms peer", "ratio", "gm enc", "gm l+e+w", "gm wall", "gm peer",
      "ratio", "targets: bytes, time"
    for (i = 1; i <= keys; i++) {
      k = order[i]; c = n[k]
      br = bo[k] / bp[k]; gbr = exp((lbo[k] - lbp[k]) / c)
      tr = tt[k] / tp[k]; gtr = exp((ltt[k] - ltp[k]) / c)
      bt_ = btarget[k]
      if (bt_ ~ /^~/) { lim = substr(bt_, 2) - 1; bok = (br - 1 <= lim && 1 - br <= lim) ; bt_ = "within " lim * 100 "%" }
      else { bok = br <= bt_ + 0; bt_ = "<=" bt_ }
      tok = tr <= ttarget[k] + 0
      wall = tw[k] > 0 ? sprintf("%9.1f", tw[k]) : sprintf("%9s", "-")
    gwall = tw[k] > 0 ? sprintf("%8.1f", exp(ltw[k] / c)) : sprintf("%8s", "-")
    printf "%-38s %5d | %10d %10d %6.3f | %9.0f %9.0f %6.3f | %9.1f %9.1f %s %9.1f %6.2f | %8.1f %8.1f %s %8.1f %6.2f | %s %s, <=%s %s\n",
        k, c, bo[k], bp[k], br, exp(lbo[k] / c), exp(lbp[k] / c), gbr,
        te[k], tt[k], wall, tp[k], tr, exp(lte[k] / c), exp(ltt[k] / c), gwall,
        exp(ltp[k] / c), gtr, bt_, (bok ? "met" : "MISSED"), ttarget[k], (tok ? "met" : "MISSED")
    }
    printf "\nby image size (small <= 64 K pixels < mid <= 1 M pixels < large): totals, worst file\n"
    for (i = 1; i <= zkeys; i++) {
      z = zorder[i]; f = zworstf[z]; sub(/.*\//, "", f)
      printf "  %-46s %3d files  bytes %.3f  time %.2f (%.0f / %.0f ms)  worst %.2f %s\n", z, zn[z],
        zbo[z] / zbp[z], ztt[z] / ztp[z], ztt[z], ztp[z], zworst[z], f
    }
  }' "$records"
echo "(time ratio = our in-process load+encode+write / peer wall time; per-file records: kept with KEEP=1)"
if [ "${KEEP:-0}" = 1 ]; then
  cp "$records" "${TMPDIR:-/tmp}/ombrisk-bench-encode-records.tsv"
  echo "records: ${TMPDIR:-/tmp}/ombrisk-bench-encode-records.tsv"
fi
