#!/usr/bin/env bash
# Installs what is missing, builds the tracker and starts it on the shipped Lingo world.
#
#   scripts/run.sh
#
# The program lands in build/bin/vantrel with assets/ beside it (the world files and the map the
# build makes from them); config.yaml and debug.log are written there too. To use other world
# files, put them into build/bin/assets/ and run build/bin/vantrel-map on them (README).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${VANTREL_BUILD_ROOT:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF \
  -DVANTREL_BUILD_BENCH=OFF -DVANTREL_WERROR=ON
cmake --build "$build" --target vantrel -j"$(nproc)"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Built $build/bin/vantrel, but there is no display to show its window on." >&2
  echo "Run it from a desktop session." >&2
  exit 1
fi
# No "./" in front: VANTREL_BUILD_ROOT may be an absolute path.
exec "$build/bin/vantrel"
