#!/usr/bin/env bash
# Installs with `make install` into a temporary prefix and checks what a desktop and a package
# manager expect: the layout, stripped programs, the README's links, the menu entry, the manual
# pages, the installed window (its icon, its advice without a display); then builds the .deb,
# unpacks it into a temporary folder, runs the unpacked tool, and checks what a desktop and Debian's
# mailcap would make of its files: neither may pick the program for every text file. Nothing is
# installed on the machine itself.
# Usage: packaging/check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_install.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

# Every link of a Markdown file to a local file or folder resolves beside it.
check_local_links() {  # README
  local readme=$1 target
  while IFS= read -r target; do
    case $target in http://* | https://* | mailto:* | \#*) continue ;; esac
    [ -e "$(dirname "$readme")/${target%%#*}" ] || fail "$readme links to $target, which is not there"
  done < <(grep -oE '\]\([^) ]+\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/')
}

# Programs carry no debugging sections once installed.
check_stripped() {  # PROGRAM...
  local program
  for program in "$@"; do
    file -b "$program" | grep -q ', stripped' || fail "$program is not stripped: $(file -b "$program")"
  done
}

# The window, shown on a virtual display, gives the window manager an icon (_NET_WM_ICON).
check_window_icon() {  # PROGRAM
  env -u QT_QPA_PLATFORM HOME="$scratch" xvfb-run -a bash -c '
    cd "$HOME" && "$1" >/dev/null 2>&1 &
    program=$!
    trap "kill $program 2>/dev/null" EXIT
    for _ in $(seq 100); do
      for id in $(xwininfo -root -children | grep -oE "^ +0x[0-9a-f]+" || true); do
        xprop -id "$id" WM_CLASS | grep -q "\"velmora\"" || continue
        xwininfo -id "$id" | grep -q "IsViewable" || continue
        icon=$(xprop -id "$id" _NET_WM_ICON | head -c 200)
        echo "$icon" | grep -q "not found" && { echo "no icon: $icon"; exit 1; }
        exit 0
      done
      sleep 0.1
    done
    echo "the window did not appear"
    exit 1' _ "$1" || fail "$1: the window has no icon"
}

# Without a display the window says how to run it under a virtual one: the way in from the build
# tree is `make run`; an installed program is run as it was called.
check_no_display_advice() {  # PROGRAM_DIR EXPECTED_COMMAND CALLED_AS
  local message
  message=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$1:$PATH" "$3" 2>&1) \
    && fail "$3 without a display exited 0"
  [[ $message == *"virtual display: $2" ]] || fail "$3 without a display says: $message"
}

# Who would open text/plain files were the tree's files in /usr: prints "gio" when GLib's default
# for text/plain is the program (over the cache that the desktop database trigger writes) and
# "mailcap" when the mailcap that update-mime writes names it for text/plain. update-mime reads
# fixed system folders: a copy reads the tree's instead and, with --local, writes only $HOME/.mailcap.
text_plain_takeovers() {  # USR_TREE
  local usr=$1 home defaults
  home=$(mktemp -d -p "$scratch")
  update-desktop-database "$usr/share/applications"
  defaults=$(env -i PATH="$usr/bin:/usr/bin:/bin" HOME="$home" LC_ALL=C.UTF-8 XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$home/xdg" XDG_DATA_DIRS="$usr/share" \
    gio mime text/plain 2>&1 || true)
  grep -qiE '^default application.*velmora' <<<"$defaults" && echo gio
  sed -e "s|^my \$appsdir\\s*=.*|my \$appsdir = \"$usr/share/applications\";|" \
      -e "s|^my \$mimedir\\s*=.*|my \$mimedir = \"$usr/lib/mime/packages\";|" /usr/sbin/update-mime >"$home/update-mime"
  [ "$(grep -c "\"$usr/" "$home/update-mime")" = 2 ] || fail "update-mime's folders could not be redirected"
  env -i PATH=/usr/bin:/bin HOME="$home" perl "$home/update-mime" --local
  grep -qE '^text/plain;.*velmora' "$home/.mailcap" && echo mailcap
  return 0
}

prefix=$scratch/prefix
make -C "$source_dir" install BUILD="$build" PREFIX="$prefix" >/dev/null
for file in bin/velmora bin/velmora-cli share/applications/velmora.desktop \
            share/icons/hicolor/scalable/apps/velmora.svg share/icons/hicolor/256x256/apps/velmora.png \
            share/man/man1/velmora.1.gz share/man/man1/velmora-cli.1.gz \
            share/doc/velmora/README.md share/doc/velmora/copyright share/doc/velmora/examples/two_processes.txt; do
  [ -e "$prefix/$file" ] || fail "missing from the installation: $file"
done
check_stripped "$prefix/bin/velmora" "$prefix/bin/velmora-cli"
check_local_links "$prefix/share/doc/velmora/README.md"
# Hints too: two main categories put the entry twice into some menus.
validation=$(desktop-file-validate "$prefix/share/applications/velmora.desktop" 2>&1) \
  && [ -z "$validation" ] || fail "the desktop entry: $validation"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
"$prefix/bin/velmora-cli" --version | grep -q '^velmora-cli [0-9]' || fail "velmora-cli --version"
QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --version | grep -q '^velmora [0-9]' || fail "velmora --version"
full_device=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --version 2>&1 >/dev/full) && fail "velmora --version into a full device passed for success"
case $full_device in *"No space left on device"*) ;; *) fail "velmora --version into a full device: '$full_device'" ;; esac
check_no_display_advice "$prefix/bin" "xvfb-run -a velmora" velmora
check_no_display_advice "$prefix/bin" "xvfb-run -a $prefix/bin/velmora" "$prefix/bin/velmora"
check_no_display_advice "$build/src/app" "xvfb-run -a make run" "$build/src/app/velmora"
check_window_icon "$prefix/bin/velmora"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null) || fail "cpack could not build the package"
deb=$(ls "$scratch"/package/velmora_*.deb)
dpkg-deb -x "$deb" "$scratch/unpacked"
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || fail "the package's dependencies were not computed"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-translations-l10n \
  || fail "the package does not recommend Qt's translations, which its dialogs need"
unpacked=$scratch/unpacked/usr
check_stripped "$unpacked/bin/velmora" "$unpacked/bin/velmora-cli"
check_local_links "$unpacked/share/doc/velmora/README.md"
"$unpacked/bin/velmora-cli" --version
"$unpacked/bin/velmora-cli" fit "$unpacked/share/doc/velmora/examples/two_processes.txt" --seed 1 >/dev/null \
  || fail "the unpacked velmora-cli could not fit an example"
"$unpacked/bin/velmora-cli" fit "$unpacked/share/doc/velmora/examples/long_stations_dates.csv" >/dev/null \
  || fail "the unpacked velmora-cli could not fit an example table"

# The package may be offered for text files but must not take them over. The same entry claiming
# text/plain must be caught, or the check proves nothing.
takeovers=$(text_plain_takeovers "$unpacked")
[ -z "$takeovers" ] || fail "the package makes itself the text/plain handler of: $takeovers"
claiming=$scratch/claiming
mkdir -p "$claiming/share/applications"
ln -s "$unpacked/bin" "$claiming/bin"
{ cat "$unpacked/share/applications/velmora.desktop"; echo 'MimeType=text/plain;'; } \
  >"$claiming/share/applications/velmora.desktop"
takeovers=$(text_plain_takeovers "$claiming")
[ "$(echo $takeovers)" = "gio mailcap" ] \
  || fail "the text/plain check sees only '$takeovers' of an entry that claims text/plain"
echo "check_install: installation layout, desktop entry, manual pages, window and package are fine ($(basename "$deb"))"
