#!/usr/bin/env bash
# Installs what is missing, builds the application (and only what it needs),
# and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONOVAR_APP=ON -DSANITIZE=OFF -DTSAN=OFF >/dev/null
ninja -C build sonovar-protein
exec ./build/bin/sonovar-protein
