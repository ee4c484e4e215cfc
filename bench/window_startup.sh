#!/usr/bin/env bash
# The window's start-up and memory under Xvfb, next to a minimal GTK + WebKitGTK program that
# shows one local page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh e2e
runs="${RUNS:-10}"
out=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$out"' EXIT
g++ -O2 -std=c++20 bench/minimal_webview.cpp -o "$out/minimal" $(pkg-config --cflags --libs webkit2gtk-4.1)
printf '<!doctype html><title>Minimal</title><p>Ombrisk</p>\n' >"$out/page.html"

fifo="$out/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
export DISPLAY=:$number DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1

/usr/bin/python3 bench/window_startup.py "$runs" Ombrisk build/ombrisk
/usr/bin/python3 bench/window_startup.py "$runs" Minimal "$out/minimal" "file://$out/page.html"
