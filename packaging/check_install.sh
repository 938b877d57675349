#!/usr/bin/env bash
# Installs into a temporary prefix and checks what a desktop and a package manager expect: the
# layout, the menu entry, the manual pages; then builds the .deb, unpacks it into a temporary folder
# and runs the unpacked tool. Nothing is installed on the machine itself.
# Usage: packaging/check_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/velmora bin/velmora-cli share/applications/velmora.desktop \
            share/icons/hicolor/scalable/apps/velmora.svg share/icons/hicolor/256x256/apps/velmora.png \
            share/man/man1/velmora.1.gz share/man/man1/velmora-cli.1.gz \
            share/doc/velmora/README.md share/doc/velmora/copyright share/doc/velmora/examples/two_processes.txt; do
  [ -e "$prefix/$file" ] || fail "missing from the installation: $file"
done
desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "the desktop entry is not valid"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
"$prefix/bin/velmora-cli" --version | grep -q '^velmora-cli [0-9]' || fail "velmora-cli --version"
QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --version | grep -q '^velmora [0-9]' || fail "velmora --version"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null) || fail "cpack could not build the package"
deb=$(ls "$scratch"/package/velmora_*.deb)
dpkg-deb -x "$deb" "$scratch/unpacked"
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || fail "the package's dependencies were not computed"
unpacked=$scratch/unpacked/usr
"$unpacked/bin/velmora-cli" --version
"$unpacked/bin/velmora-cli" fit "$unpacked/share/doc/velmora/examples/two_processes.txt" --seed 1 >/dev/null \
  || fail "the unpacked velmora-cli could not fit an example"
echo "check_install: installation layout, desktop entry, manual pages and package are fine ($(basename "$deb"))"
