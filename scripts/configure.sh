#!/usr/bin/env bash
# Configures a build folder with CMake, unless it was last configured with the
# same options and its cache has not changed since. A configured folder keeps
# itself up to date when a CMake file changes (ninja runs CMake again), so
# CMake is needed here only for new options.
#   scripts/configure.sh DIR CMAKE_OPTION...
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
stamp=$dir/.configured-with
want=$(printf '%s\n' "$@")
if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$stamp" -nt "$dir/CMakeCache.txt" ] &&
    [ "$(cat "$stamp")" = "$want" ]; then
    exit 0
fi
rm -f "$stamp"
cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
printf '%s\n' "$want" > "$stamp"
