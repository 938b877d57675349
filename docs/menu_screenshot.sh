#!/usr/bin/env bash
# Takes docs/window_menu.png: the window with the plot's context menu open, after loading
# two_processes.txt and pressing the fit button, in ~/data of a fresh home with the examples
# (docs/in_user_home.sh). Runs without a display (Qt's offscreen platform) and needs only the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target velmora_menu_screenshot >/dev/null
docs/in_user_home.sh env QT_QPA_PLATFORM=offscreen bash -c '"$1" "$PWD/two_processes.txt" "$2"' \
  _ "$build/src/app/velmora_menu_screenshot" "$PWD/docs/window_menu.png"
echo "docs/window_menu.png written"
