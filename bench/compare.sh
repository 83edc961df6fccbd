#!/usr/bin/env bash
# Voices per core of one or more instrument families: a revision against the
# working tree.
#
#   bash bench/compare.sh REV [BENCH ...]
#
# BENCH is a benchmark program of bench/ (one per family, e.g.
# std_oscillators_bench; the default is mmodalbar_bench). Builds REV (in a
# temporary git worktree) and the working tree side by side, benchmarks only,
# both with the working tree's bench sources so that the same cases run
# against both engines. The two benchmarks run in
# turn, several rounds, pinned to one CPU; the median of the rounds' medians
# is reported per case, with the working tree's ratio to REV.
#
# Environment: BUILD_TYPE (RelWithDebInfo), JOBS (3), ROUNDS (3),
# REPETITIONS (3), CPU (7; the core the benchmarks are pinned to), FILTER
# (a --benchmark_filter regex; all cases by default).
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: bash bench/compare.sh REV [BENCH ...]" >&2
    exit 2
fi
rev="$1"
shift
benches=("$@")
((${#benches[@]})) || benches=(mmodalbar_bench)
for b in "${benches[@]}"; do
    [[ "$b" =~ ^[a-z0-9_]+_bench$ ]] || { echo "compare.sh: not a benchmark name: $b" >&2; exit 2; }
done
filter="${FILTER:-.}"
build_type="${BUILD_TYPE:-RelWithDebInfo}"
jobs="${JOBS:-3}"
rounds="${ROUNDS:-3}"
repetitions="${REPETITIONS:-3}"
cpu="${CPU:-7}"

root="$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)"
git -C "$root" rev-parse --verify --quiet "${rev}^{commit}" >/dev/null || {
    echo "compare.sh: no such revision: $rev" >&2
    exit 2
}
for tool in cmake ninja python3; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/compare.XXXXXXXXXX")"
cleanup() {
    if [[ -d "$work/rev" ]]; then
        git -C "$root" worktree remove --force "$work/rev" >/dev/null 2>&1 || true
    fi
    git -C "$root" worktree prune >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== worktree of $rev"
git -C "$root" worktree add --detach --quiet "$work/rev" "$rev"
for b in "${benches[@]}"; do
    [[ -f "$root/bench/$b.cpp" ]] || { echo "compare.sh: no bench/$b.cpp" >&2; exit 2; }
    cp -- "$root/bench/$b.cpp" "$work/rev/bench/"
done
cp -- "$root/bench/voice_bench.h" "$work/rev/bench/"

build() {  # source folder, build folder
    echo "== building $1 ($build_type)"
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DSONOVAR_APP=OFF >"$2.cmake.log" 2>&1 ||
        { cat "$2.cmake.log" >&2; return 1; }
    ninja -C "$2" -j "$jobs" "${benches[@]}" >"$2.ninja.log" 2>&1 || { tail -n 40 "$2.ninja.log" >&2; return 1; }
}
build "$work/rev" "$work/build-rev"
build "$root" "$work/build-work"

pin=()
if command -v taskset >/dev/null && taskset -c "$cpu" true 2>/dev/null; then
    pin=(taskset -c "$cpu")
fi

run() {  # label, round
    local b
    for b in "${benches[@]}"; do
        "${pin[@]}" "$work/build-$1/bench/$b" --benchmark_filter="$filter" \
            --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
            --benchmark_out_format=json --benchmark_out="$work/$1.$2.$b.json" >"$work/$1.$2.$b.log" 2>&1 ||
            { cat "$work/$1.$2.$b.log" >&2; return 1; }
    done
}
for ((r = 1; r <= rounds; ++r)); do
    echo "== round $r of $rounds"
    if ((r % 2)); then run rev "$r"; run work "$r"; else run work "$r"; run rev "$r"; fi
done

python3 - "$work" "$rev" "$rounds" <<'EOF'
import glob, json, statistics, sys

folder, rev, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def medians(label):
    # case -> counter -> the rounds' median aggregates
    out = {}
    paths = [p for r in range(1, rounds + 1) for p in sorted(glob.glob(f"{folder}/{label}.{r}.*.json"))]
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") != "median":
                    continue
                case = b["run_name"]
                for k, v in b.items():
                    if isinstance(v, (int, float)) and k.endswith(("per_core", "_us", "_first")):
                        out.setdefault(case, {}).setdefault(k, []).append(v)
    return {c: {k: statistics.median(v) for k, v in ks.items()} for c, ks in out.items()}

old, new = medians("rev"), medians("work")
print()
print("Medians; ratio = working tree / " + rev + " (above 1: more voices per core, or longer blocks).")
print(f"{'case':<36} {'counter':<24} {rev[:12]:>14} {'working tree':>14} {'ratio':>7}")
for case in new:
    for k in new[case]:
        a, b = old.get(case, {}).get(k), new[case][k]
        ratio = f"{b / a:7.2f}" if a else "      -"
        sa = f"{a:14.2f}" if a is not None else f"{'-':>14}"
        print(f"{case:<36} {k:<24} {sa} {b:14.2f} {ratio}")
EOF
