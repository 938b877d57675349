#!/usr/bin/env bash
# Takes docs/window.png: the real window under a virtual X display, after loading an example file
# (a double-click in the file list) and pressing the fit button, driven by xdotool.
# Needs, besides the build: xvfb xdotool x11-apps imagemagick (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/src/app/velmora}
display=:97

Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display

# Started in examples/, so the lists open there.
(cd examples && exec "../$program") >/dev/null 2>&1 &
app=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true' EXIT
sleep 2

# The file list's third entry (two_processes.txt), then the fit button (client 751 x 541 at 0, 0).
xdotool mousemove 40 358 click --repeat 2 --delay 80 1
sleep 1
xdotool mousemove 37 37 click 1
sleep 2
xwd -root -silent | convert xwd:- -crop 751x541+0+0 +repage docs/window.png
echo "docs/window.png written"
