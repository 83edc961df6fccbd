#!/usr/bin/env bash
# Builds the example hosts against an installed engine and checks what they
# play. The install lives in a temporary prefix named in a state file:
#   hosts.sh install STATE BUILD_DIR      install BUILD_DIR's engine into a new prefix
#   hosts.sh c STATE CC                   the C host, through pkg-config
#   hosts.sh cpp STATE CXX                the C++ host, through find_package(Sonovar)
#   hosts.sh render - HOST                the C host built in the build tree: SECONDS, refusals
#   hosts.sh symbols STATE CC HEADER CXX CXX_ID OBJCOPY JOIN
#                                         the installed library exports HEADER's functions
#                                         alone; JOIN, the script that makes its object,
#                                         does so for GCC's link-time optimization too
#   hosts.sh clean STATE                  remove the prefix
# HOST_FLAGS (environment) go to every compile and link, e.g. sanitizers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1 state=$2
shift 2

score=$here/bars.orvo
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
    "$work/host_c" "$score" "$work/bars.wav"
    python3 "$here/check_wav.py" "$work/bars.wav" "${score_args[@]}" --length 2.0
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
symbols)
    prefix=$(cat "$state")
    cc=$1 header=$2
    work=$(mktemp -d /tmp/sonovar-host-symbols.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    python3 "$here/api_symbols.py" "$header" > "$work/api"
    libs=$(find "$prefix" -name 'libsonovar.a' -o -name 'libsonovar.so*' -type f)
    [ -n "$libs" ] || { echo "FAIL: no libsonovar under $prefix"; exit 1; }
    status=0
    for lib in $libs; do
        nm -g --defined-only "$lib" | awk 'NF == 3 { print $3 }' | sort -u > "$work/exported"
        if ! diff -u "$work/api" "$work/exported"; then
            echo "FAIL: $lib exports other symbols than the functions $header declares (+ extra, - missing)"
            status=1
        fi
    done
    # A host whose own globals bear names the engine uses inside links and
    # keeps them.
    cat > "$work/clash.c" <<'C'
#include <string.h>
#include <sonovar_api.h>
double SR = 1.0;
int app = 2;
int die(void) { return 3; }
int reverb(void) { return 4; }
int main(void) {
    static short block[512 * 2];
    const char *score = "MAXBANG(0.01)";
    int b, bang = 0;
    sonovarmain();
    if (maxmsp_rtsetparams(44100, 2, 512, NULL, NULL) != 0) return 1;
    if (parse_score(score, (int)strlen(score)) != 0) return 1;
    for (b = 0; b < 10 && !bang; ++b) {
        pullTraverse(NULL, block);
        bang = check_bang();
    }
    return SR == 1.0 && app == 2 && die() == 3 && reverb() == 4 && bang ? 0 : 1;
}
C
    PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name sonovar.pc)")
    export PKG_CONFIG_PATH
    read -r -a pc <<< "$(pkg-config --cflags --libs sonovar)"
    "$cc" -std=c99 -Wall -Wextra -Werror "${flags[@]}" -o "$work/clash" "$work/clash.c" "${pc[@]}" || status=1
    [ "$status" = 1 ] || "$work/clash" || { echo "FAIL: the host with its own SR, app, die and reverb"; status=1; }

    # The same recipe on a two-file engine compiled for GCC's link-time
    # optimization, as -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON builds it
    # (other compilers build the engine without it): global variables and
    # functions, and a class's constant table, which link-time code makes
    # a unique global symbol.
    cxx=$3 cxx_id=$4 objcopy=$5 join=$6
    if [ "$cxx_id" = GNU ]; then
        mkdir "$work/lto"
        cat > "$work/lto/a.cpp" <<'CPP'
#define API extern "C" __attribute__((visibility("default")))
double SR = 44100;
int die() { return int(SR) / 44100; }
struct Lengths { static constexpr int kAll[3] = {1, 2, 3}; };
const int *pick(int i);
API int lto_api_first() { return die() + *pick(0); }
CPP
        cat > "$work/lto/b.cpp" <<'CPP'
extern double SR;
int die();
struct Lengths { static constexpr int kAll[3] = {1, 2, 3}; };
const int *pick(int i) { return Lengths::kAll + i; }
static int reverb() { return die() * 2 + int(SR) / 44100; }
extern "C" __attribute__((visibility("default"))) int lto_api_second() { return reverb() + *pick(0) - 1; }
CPP
        cat > "$work/lto/host.c" <<'C'
double SR = 1.0;
int die(void) { return 3; }
int lto_api_first(void);
int lto_api_second(void);
int main(void) { return SR == 1.0 && die() == 3 && lto_api_first() == 2 && lto_api_second() == 3 ? 0 : 1; }
C
        printf 'lto_api_first\nlto_api_second\n' > "$work/lto/api"
        for f in a b; do
            "$cxx" -O2 -fPIC -fvisibility=hidden -flto=auto -fno-fat-lto-objects -c "$work/lto/$f.cpp" -o "$work/lto/$f.o"
        done
        gcc-ar rcs "$work/lto/libmodel.a" "$work/lto/a.o" "$work/lto/b.o"
        cmake -DCXX="$cxx" -DOBJCOPY="$objcopy" -DARCHIVE="$work/lto/libmodel.a" -DSYMBOLS="$work/lto/api" \
            -DOUTPUT="$work/lto/model.o" -DLTO=ON -P "$join" || status=1
        nm -g --defined-only "$work/lto/model.o" | awk 'NF == 3 { print $3 }' | sort -u > "$work/lto/exported"
        if ! diff -u "$work/lto/api" "$work/lto/exported"; then
            echo "FAIL: the engine built for link-time optimization exports other symbols (+ extra, - missing)"
            status=1
        fi
        "$cc" -O2 -flto=auto -o "$work/lto/host" "$work/lto/host.c" "$work/lto/model.o" -lstdc++ || status=1
        [ "$status" = 1 ] || "$work/lto/host" || { echo "FAIL: the host with its own SR and die, linked with link-time optimization"; status=1; }
    fi
    exit $status
    ;;
render)
    host=$1
    work=$(mktemp -d /tmp/sonovar-host-render.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    failures=0
    fail() {
        echo "FAIL: $*"
        failures=$((failures + 1))
    }
    # refuses STATUS TEXT ARG...: the host ends with STATUS and TEXT on
    # standard error, and writes neither standard output nor out.wav.
    refuses() {
        local want=$1 text=$2 status=0
        shift 2
        rm -f "$work/out.wav"
        "$host" "$@" > "$work/stdout" 2> "$work/stderr" || status=$?
        [ "$status" = "$want" ] || fail "host $*: exit status $status, expected $want"
        grep -qF -- "$text" "$work/stderr" || fail "host $*: no \"$text\" in: $(cat "$work/stderr")"
        [ ! -s "$work/stdout" ] || fail "host $*: wrote on standard output"
        [ ! -e "$work/out.wav" ] || fail "host $*: wrote out.wav"
    }

    # SECONDS cut the piece before its MAXBANG, to the frame.
    "$host" "$score" "$work/cut.wav" 1.5 > "$work/stdout"
    [ ! -s "$work/stdout" ] || fail "host: wrote on standard output"
    [ "$(soxi -s "$work/cut.wav")" = 66150 ] || fail "cut.wav: $(soxi -s "$work/cut.wav") frames, expected 66150"
    python3 "$here/check_wav.py" "$work/cut.wav" "${score_args[@]}" --length 1.5 || fail "cut.wav"

    # The score's own output goes to standard error, and an existing file is replaced.
    echo "not a sound" > "$work/out.wav"
    printf 'printf("%%d bars\\n", 3)\nMAXBANG(0.1)\n' > "$work/print.orvo"
    "$host" "$work/print.orvo" "$work/out.wav" > "$work/stdout" 2> "$work/stderr"
    [ ! -s "$work/stdout" ] || fail "host: wrote on standard output"
    grep -qx "3 bars" "$work/stderr" || fail "the score's printf: $(cat "$work/stderr")"
    [ "$(soxi -t "$work/out.wav")" = wav ] || fail "out.wav was not replaced"

    # Every message reaches standard error, also those a note gives when it is
    # destroyed, after the last block: GRANSYNTH, still sounding at the
    # MAXBANG, tells how many voices it used.
    cat > "$work/grains.orvo" <<'ORVO'
set_option("print = 4")
wave = maketable("wave", 1000, "sine")
env = maketable("window", 1000, "hanning")
GRANSYNTH(0, 2, 3000, wave, env, 0.01, 0, 0.05, 0.1, 0.5, 1, 8.00)
MAXBANG(0.5)
ORVO
    "$host" "$work/grains.orvo" "$work/out.wav" > "$work/stdout" 2> "$work/stderr"
    grep -qE "^GRANULATE:  Used [0-9]+ voices\$" "$work/stderr" || fail "GRANSYNTH's last message: $(cat "$work/stderr")"

    # Without SECONDS or a MAXBANG the host stops after ten minutes, and says so.
    echo "MMODALBAR(0, 1, 10000, 440, 0.5, 0.5, 0)" > "$work/endless.orvo"
    "$host" "$work/endless.orvo" "$work/long.wav" 2> "$work/stderr"
    [ "$(soxi -s "$work/long.wav")" = 26460000 ] || fail "long.wav: $(soxi -s "$work/long.wav") frames"
    grep -qF "no MAXBANG in 600 s; give SECONDS to render longer" "$work/stderr" || fail "$(cat "$work/stderr")"
    rm "$work/long.wav"

    # stopped FILE WHAT: a host stopped mid-render left FILE with a header
    # that counts some of the frames the file holds (at most one block
    # fewer: it may have been stopped between the two), and sox reads those
    # frames, the note's sound among them.
    stopped() {
        local f=$1 what=$2 said held
        said=$(soxi -s "$f" 2> /dev/null || echo 0)
        held=$((($(stat -c %s "$f") - 44) / 4))
        if [ "$said" -le 0 ] || [ "$said" -gt "$held" ] || [ $((held - said)) -gt 512 ]; then
            fail "$what: the header counts $said frames, the file holds $held"
            return
        fi
        sox "$f" -n stat 2> "$work/stat" || fail "$what: sox cannot read the file"
        grep -q "^Samples read: *$((2 * said))\$" "$work/stat" || fail "$what: sox read $(grep Samples "$work/stat")"
        awk '/^Maximum amplitude/ { exit !($3 > 0.1) }' "$work/stat" || fail "$what: silent: $(cat "$work/stat")"
    }
    # Ctrl-C or a TERM mid-render (of a length it cannot reach first). Job
    # control on, so that the host started in the background takes SIGINT as
    # a terminal's Ctrl-C would deliver it.
    for sig in INT TERM; do
        rm -f "$work/sig.wav"
        set -m
        "$host" "$work/endless.orvo" "$work/sig.wav" 24000 2> /dev/null &
        pid=$!
        set +m
        for _ in $(seq 400); do
            [ "$(stat -c %s "$work/sig.wav" 2> /dev/null || echo 0)" -gt 4000000 ] && break
            sleep 0.05
        done
        kill -s "$sig" "$pid"
        status=0
        wait "$pid" || status=$?
        [ "$status" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit status $status"
        stopped "$work/sig.wav" "SIG$sig"
    done
    # A full disk, here the file-size limit with its signal ignored: status 1,
    # and the header counts every whole block of 2,048 bytes that fit after
    # its 44 bytes.
    status=0
    (
        trap '' XFSZ
        ulimit -f 1000
        exec "$host" "$work/endless.orvo" "$work/full.wav" 24000
    ) 2> "$work/stderr" || status=$?
    [ "$status" = 1 ] || fail "full disk: exit status $status"
    grep -qF "cannot write $work/full.wav: File too large" "$work/stderr" || fail "full disk: $(cat "$work/stderr")"
    size=$(stat -c %s "$work/full.wav")
    [ "$(soxi -s "$work/full.wav")" = $(((size - 44) / 2048 * 512)) ] ||
        fail "full disk: $(soxi -s "$work/full.wav") frames in $size bytes"
    stopped "$work/full.wav" "full disk"

    refuses 2 "usage: "
    refuses 2 "usage: " "$score"
    refuses 1 "cannot read $work/none.orvo: No such file or directory" "$work/none.orvo" "$work/out.wav"
    refuses 1 "cannot read $work: Is a directory" "$work" "$work/out.wav"
    for s in abc 2x "" 0 -1 nan inf 24001; do
        refuses 2 "SECONDS must be a number above 0 and at most 24000, not \"$s\"" "$score" "$work/out.wav" "$s"
    done
    refuses 1 "cannot write $work/none/out.wav: No such file or directory" "$score" "$work/none/out.wav"
    if [ -w /dev/full ]; then
        refuses 1 "cannot write /dev/full: No space left on device" "$score" /dev/full
    fi
    printf 'MMODALBAR(0, 1, 10000, 440\nMAXBANG(1)\n' > "$work/bad.orvo"
    refuses 1 "$work/bad.orvo has errors; nothing written" "$work/bad.orvo" "$work/out.wav"
    grep -q "ERROR" "$work/stderr" || fail "no message from the engine: $(cat "$work/stderr")"
    [ "$failures" = 0 ]
    ;;
clean)
    # Nothing to remove when the install never ran: that is not a failure.
    if [ -f "$state" ]; then rm -rf "$(cat "$state")" "$state"; fi
    ;;
*)
    echo "usage: hosts.sh install|c|cpp|symbols|render|clean STATE ..." >&2
    exit 2
    ;;
esac
