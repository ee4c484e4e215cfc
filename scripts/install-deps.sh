#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing.
# Usage: scripts/install-deps.sh [build|e2e|bench]
set -euo pipefail
want=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev
  libimagequant-dev libzopfli-dev libdeflate-dev libavif-dev libheif-dev libwebp-dev libgif-dev
  libtiff-dev libpng-dev libjpeg62-turbo-dev nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  openssl python3 libtomlplusplus-dev librsvg2-dev
)
# Node.js may come from elsewhere than Debian; Debian's packages conflict with it then.
command -v npm >/dev/null 2>&1 || want+=(nodejs npm)
if [ "${1:-build}" = e2e ]; then
  # The window tests: a virtual display, the WebDriver of WebKitGTK, X11 tools to read windows.
  want+=(xvfb webkit2gtk-driver x11-utils xdotool python3-xlib python3-gi gir1.2-gtk-3.0 imagemagick
    openbox xcompmgr)
fi
if [ "${1:-build}" = bench ]; then
  want+=(pngquant optipng zopfli webp libavif-bin libheif-examples imagemagick hyperfine)
  # Sources of the benchmark corpus (bench/corpus.sh): clip art, game sprites, wallpapers.
  want+=(openclipart-png pingus-data freeciv-data plasma-workspace-wallpapers)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
