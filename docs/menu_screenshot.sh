#!/usr/bin/env bash
# Takes docs/window_menu.png: the window with the plot's context menu open, after loading
# two_processes.txt and pressing the fit button. The example is loaded from ~/data of a temporary
# home that holds a copy of examples/, so the lists show a folder a user would have, not where the
# project was built. Runs without a display (Qt's offscreen platform) and needs only the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target velmora_menu_screenshot >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r examples "$home/data"
out=$PWD/docs/window_menu.png
(cd "$home/data" && HOME=$home QT_QPA_PLATFORM=offscreen \
  "$build/src/app/velmora_menu_screenshot" "$home/data/two_processes.txt" "$out")
echo "docs/window_menu.png written"
