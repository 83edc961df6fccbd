#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   ./test.sh                 the suite (build folder: build/, shared with run.sh)
#   SANITIZE=1 ./test.sh      under AddressSanitizer + UBSan (build-asan/)
#   TSAN=1 ./test.sh          the two-thread tests (threads, the call listener) under ThreadSanitizer (build-tsan/)
#   COVERAGE=1 ./test.sh      with gcov's counts, then the engine's line and function coverage (build-coverage/)
#   LONG=1 ./test.sh          also the long, opt-in checks
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh test

source scripts/build-options.sh
dir=build
opts=("${build_options[@]}")
filter=()
if [ "${SANITIZE:-0}" = 1 ]; then dir=build-asan; opts+=(-DSANITIZE=ON -DSONOVAR_BENCH=OFF); fi
if [ "${TSAN:-0}" = 1 ]; then dir=build-tsan; opts+=(-DTSAN=ON -DSONOVAR_BENCH=OFF); filter=(-R '[Tt]hread|Listener'); fi
if [ "${COVERAGE:-0}" = 1 ]; then dir=build-coverage; opts+=(-DCOVERAGE=ON -DSONOVAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug); fi
if [ "${LONG:-0}" != 1 ]; then filter+=(-LE long); fi

bash scripts/configure.sh "$dir" "${opts[@]}"
jobs=$(nproc)
ninja -C "$dir" -j "$jobs"
if [ "${COVERAGE:-0}" = 1 ]; then
    # Counts from this run only.
    find "$dir" -name '*.gcda' -delete
    status=0
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${filter[@]}" || status=$?
    python3 scripts/coverage.py "$dir" engine
    exit $status
fi
ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${filter[@]}"
