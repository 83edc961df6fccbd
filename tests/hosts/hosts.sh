#!/usr/bin/env bash
# Builds the example hosts against an installed engine and checks what they
# play. The install lives in a temporary prefix named in a state file:
#   hosts.sh install STATE BUILD_DIR      install BUILD_DIR's engine into a new prefix
#   hosts.sh c STATE CC                   the C host, through pkg-config
#   hosts.sh cpp STATE CXX                the C++ host, through find_package(Sonovar)
#   hosts.sh clean STATE                  remove the prefix
# HOST_FLAGS (environment) go to every compile and link, e.g. sanitizers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1 state=$2
shift 2

score_args=(--onsets 0,0.5,1.0 --freqs 261.6,329.6,392.0)
read -r -a flags <<< "${HOST_FLAGS:-}"

case "$cmd" in
install)
    prefix=$(mktemp -d /tmp/sonovar-prefix.XXXXXX)
    echo "$prefix" > "$state"
    cmake --install "$1" --prefix "$prefix" > /dev/null
    ;;
c)
    prefix=$(cat "$state")
    work=$(mktemp -d /tmp/sonovar-host-c.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name sonovar.pc)")
    export PKG_CONFIG_PATH
    read -r -a pc <<< "$(pkg-config --cflags --libs sonovar)"
    "$1" -std=c99 -pedantic -Wall -Wextra -Werror "${flags[@]}" \
        -o "$work/host_c" "$here/c/host.c" "${pc[@]}"
    "$work/host_c" "$work/bars.wav"
    python3 "$here/check_wav.py" "$work/bars.wav" "${score_args[@]}"
    ;;
cpp)
    prefix=$(cat "$state")
    work=$(mktemp -d /tmp/sonovar-host-cpp.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cmake -S "$here/cpp" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$1" \
        -DCMAKE_CXX_FLAGS="${flags[*]} -Wall -Wextra -Werror" \
        -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" > /dev/null
    cmake --build "$work/build" > /dev/null
    "$work/build/host_cpp" "$work/bars.wav"
    python3 "$here/check_wav.py" "$work/bars.wav" "${score_args[@]}"
    ;;
clean)
    [ -f "$state" ] && rm -rf "$(cat "$state")" "$state"
    ;;
*)
    echo "usage: hosts.sh install|c|cpp|clean STATE ..." >&2
    exit 2
    ;;
esac
