#!/usr/bin/env bash
# Builds the tracker's Debian package.
#
#   scripts/package.sh
#
# Installs what is missing, makes a Release build without tests and benchmarks in build-package/
# (VANTREL_BUILD_ROOT=dir: dir-package/) and without an update host, since the package manager
# brings the updates, and has CPack package it there: vantrel_VERSION_ARCH.deb, whose
# dependencies are the packages of the libraries the programs link. Install it with
#
#   sudo apt install ./build-package/vantrel_VERSION_ARCH.deb
#
# JOBS sets the build's parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${VANTREL_BUILD_ROOT:-build}-package"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF \
  -DVANTREL_BUILD_BENCH=OFF -DVANTREL_UPDATE_HOST=
cmake --build "$build" -j"${JOBS:-$(nproc)}"
# Only this run's package is left in the directory.
rm -f "$build"/vantrel_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
ls "$build"/vantrel_*.deb
