#!/usr/bin/env bash
# Installs what is missing, builds the tracker and starts it on the shipped sample assets.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF
cmake --build build --target vantrel -j"$(nproc)"
exec ./build/bin/vantrel
