#!/usr/bin/env bash
# Takes docs/window.png: the real window under a virtual X display (xvfb-run), after loading an
# example file (a double-click in the file list) and pressing the fit button, driven by xdotool.
# The window starts in ~/data of a fresh home with the examples (docs/in_user_home.sh).
# Needs, besides the build: xvfb xdotool x11-apps imagemagick (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/src/app/velmora}")

# The file list's third entry (two_processes.txt), then the fit button (client 751 x 541 at 0, 0).
docs/in_user_home.sh env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$1" >/dev/null 2>&1 &
  app=$!
  trap "kill $app 2>/dev/null || true" EXIT
  sleep 2
  xdotool mousemove 40 358 click --repeat 2 --delay 80 1
  sleep 1
  xdotool mousemove 37 37 click 1
  sleep 2
  xwd -root -silent | convert xwd:- -crop 751x541+0+0 +repage "$2"' _ "$program" "$PWD/docs/window.png"
echo "docs/window.png written"
