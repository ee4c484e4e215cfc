#!/usr/bin/env bash
# Sets the PNG optimiser against its peers on the same pixels:
#   "better" vs optipng -o2, "best" vs zopflipng, indexed "fast" vs pngquant --speed 4.
# Usage: bench/png.sh [file.png...]   (default: bench/corpus/png/*.png)
# BUILD names the build tree (default: build). Bytes are file sizes; ms are wall-clock times
# (the peers' include process start-up, ours only the encode).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bench/bench_png
[ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }
for tool in optipng zopflipng pngquant; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  shopt -s nullglob
  files=(bench/corpus/png/*.png)
fi
[ ${#files[@]} -gt 0 ] || { echo "no PNG files" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
"$bin" --normalize "$work/in" "${files[@]}"

now() { date +%s%N; }
size() { stat -c %s "$1"; }

rows=$work/rows.tsv
: >"$rows"
for f in "$work"/in/*.png; do
  name=$(basename "$f" .png)
  rm -f "$work/o.png" "$work/z.png" "$work/q.png"
  t0=$(now); optipng -quiet -o2 -out "$work/o.png" "$f"; t1=$(now)
  opti_b=$(size "$work/o.png"); opti_ms=$(( (t1 - t0) / 1000000 ))
  t0=$(now); zopflipng -y "$f" "$work/z.png" >/dev/null; t1=$(now)
  zop_b=$(size "$work/z.png"); zop_ms=$(( (t1 - t0) / 1000000 ))
  pngquant --speed 4 --force --output "$work/q.png" "$f"
  q_b=$(size "$work/q.png")
  read -r _ _ better_b better_ms < <("$bin" --preset better "$f")
  read -r _ _ best_b best_ms < <("$bin" --preset best "$f")
  read -r _ _ idx_b idx_ms < <("$bin" --indexed --preset fast "$work/q.png")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" \
    "$opti_b" "$better_b" "$opti_ms" "$better_ms" \
    "$zop_b" "$best_b" "$zop_ms" "$best_ms" "$q_b" "$idx_b" "$idx_ms" >>"$rows"
done

awk -F'\t' '
function g(sum, n) { return exp(sum / n) }
function lg(x) { return log(x < 1 ? 1 : x) }
BEGIN {
  printf "%-28s | %9s %9s %7s %7s | %9s %9s %7s %7s | %9s %9s %6s\n", "image",
    "optipng", "better", "opt ms", "bet ms", "zopflipng", "best", "zop ms", "best ms",
    "pngquant", "idx fast", "idx ms"
}
{
  printf "%-28s | %9d %9d %7d %7.0f | %9d %9d %7d %7.0f | %9d %9d %6.0f\n", substr($1, 1, 28),
    $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12
  n++
  for (i = 2; i <= 12; i++) s[i] += lg($i)
  rb += log($3 / $2); rbt += lg($5) - lg($4); rz += log($7 / $6); rzt += lg($9) - lg($8)
  rq += log($11 / $10)
}
END {
  printf "%-28s | %9.0f %9.0f %7.0f %7.0f | %9.0f %9.0f %7.0f %7.0f | %9.0f %9.0f %6.0f\n",
    "geometric mean", g(s[2], n), g(s[3], n), g(s[4], n), g(s[5], n), g(s[6], n), g(s[7], n),
    g(s[8], n), g(s[9], n), g(s[10], n), g(s[11], n), g(s[12], n)
  printf "\n"
  printf "better / optipng -o2:     bytes %.3f  time %.3f   (targets: <= 1.000, <= 0.500)\n", g(rb, n), g(rbt, n)
  printf "best / zopflipng:         bytes %.3f  time %.3f   (targets: <= 1.010, <= 0.300)\n", g(rz, n), g(rzt, n)
  printf "indexed fast / pngquant:  bytes %.3f               (target:  <= 0.980)\n", g(rq, n)
}' "$rows"
