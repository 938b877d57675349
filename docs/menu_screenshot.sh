#!/usr/bin/env bash
# Takes docs/window_menu.png: the window with the plot's context menu open, after loading
# examples/two_processes.txt and pressing the fit button. Runs without a display (Qt's offscreen
# platform) and needs only the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target velmora_menu_screenshot >/dev/null
QT_QPA_PLATFORM=offscreen "$build/src/app/velmora_menu_screenshot" examples/two_processes.txt docs/window_menu.png
echo "docs/window_menu.png written"
