#!/usr/bin/env bash
# Installs what is missing, builds the application (and only what it needs),
# and starts it. The build folder is the test suite's (test.sh), configured
# with the same list of options (scripts/build-options.sh), so the engine is
# built once for both.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
source scripts/build-options.sh
bash scripts/configure.sh build "${build_options[@]}"
ninja -C build sonovar-protein
exec ./build/bin/sonovar-protein
