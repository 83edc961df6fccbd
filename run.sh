#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONOVAR_APP=ON -DSANITIZE=OFF -DTSAN=OFF >/dev/null
ninja -C build
exec ./build/bin/sonovar-protein
