#!/usr/bin/env bash
# Runs COMMAND in ~/data of a fresh home that holds a copy of examples/, so that pictures of the
# window show a folder a user would have, not where the project was built. The home is /home/user
# on a /home of its own (a private mount namespace: nothing on the machine changes); where such a
# namespace is not allowed, a temporary folder.
# Usage: docs/in_user_home.sh COMMAND [ARGUMENT...]
set -euo pipefail
examples=$(realpath "$(dirname "$0")/../examples")
if [ -z "${VELMORA_PRIVATE_HOME:-}" ] && unshare --map-root-user --mount true 2>/dev/null; then
  exec env VELMORA_PRIVATE_HOME=1 unshare --map-root-user --mount "$0" "$@"
fi
if [ -n "${VELMORA_PRIVATE_HOME:-}" ]; then
  mount -t tmpfs tmpfs /home
  home=/home/user
  mkdir "$home"
else
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
cp -r "$examples" "$home/data"
cd "$home/data"
env -u VELMORA_PRIVATE_HOME HOME="$home" "$@"
