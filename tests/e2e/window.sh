#!/usr/bin/env bash
# The window application end to end: the real program under Xvfb, driven through WebKitWebDriver
# (tests/e2e/window/). One display without a window manager for geometry and hints, and one with
# openbox and a compositor, as on a usual desktop, for the hidden-window behaviour.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/install-deps.sh" e2e
export OMBRISK_BINARY="${OMBRISK_BINARY:-$root/build/ombrisk}"
# One screenshot per view mode of the main window, kept for a person to look at.
export OMBRISK_E2E_SCREENSHOTS="${OMBRISK_E2E_SCREENSHOTS:-$root/build/e2e-screenshots}"
cd "$root/tests/e2e/window"
npm ci --silent --no-audit --no-fund >/dev/null

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Starts Xvfb on a free display; its number goes to `display`.
start_display() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  pids+=($!)
  read -r display <"$fifo"
  rm -f "$fifo"
}

start_display
plain=$display
start_display
desktop=$display
DISPLAY=:$desktop openbox >/dev/null 2>&1 &
pids+=($!)
DISPLAY=:$desktop xcompmgr >/dev/null 2>&1 &
pids+=($!)

export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1
DISPLAY=:$plain timeout 900 node --test --test-concurrency=1 main_window.test.mjs secondary_windows.test.mjs page_platform.test.mjs file_drop.test.mjs pages.test.mjs support.test.mjs main_page.test.mjs dropped_files.test.mjs save_overwrite.test.mjs page_close_and_place.test.mjs desktop_style.test.mjs
DISPLAY=:$desktop OMBRISK_E2E_COMPOSITED=1 timeout 300 node --test composited.test.mjs
