#!/usr/bin/env bash
# Installs what is missing, builds the application (and only what it needs),
# and starts it. The build folder is the test suite's (test.sh), configured
# the same way, so the engine is built once for both.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONOVAR_APP=ON -DSONOVAR_TESTS=ON \
    -DSONOVAR_BENCH=ON -DSANITIZE=OFF -DTSAN=OFF
ninja -C build sonovar-protein
exec ./build/bin/sonovar-protein
