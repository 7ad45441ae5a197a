#!/usr/bin/env bash
# Builds the tracker's Debian package.
#
#   packaging/package.sh
#
# Installs what is missing, makes a Release build without tests and benchmarks in build-package/
# (VANTREL_BUILD_ROOT=dir: dir-package/) and without an update host, since the package manager
# brings the updates (so it links no HTTPS client), with Debian's hardening flags, and has CPack
# package it there: vantrel_VERSION_ARCH.deb, xz-compressed, whose dependencies are the packages
# of the libraries the programs link and ca-certificates. Its Maintainer is
# "$DEBFULLNAME <$DEBEMAIL>" when both are set, as with Debian's own tools. Install it with
#
#   sudo apt install ./build-package/vantrel_VERSION_ARCH.deb
#
# JOBS sets the build's parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${VANTREL_BUILD_ROOT:-build}-package"
# The Maintainer of this run, never one that an earlier run left in the build tree's cache.
maintainer=(-UVANTREL_PACKAGE_MAINTAINER)
if [[ -n "${DEBFULLNAME:-}" && -n "${DEBEMAIL:-}" ]]; then
  maintainer=("-DVANTREL_PACKAGE_MAINTAINER=$DEBFULLNAME <$DEBEMAIL>")
fi
# Optimised as Debian optimises its packages, at -O2: at -O3, GCC 12 warns falsely about string
# copies in fortified code.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_UPDATE_HOST= -DVANTREL_HARDENING=ON -DVANTREL_WERROR=ON "${maintainer[@]}"
cmake --build "$build" -j"${JOBS:-$(nproc)}"
# Only this run's package is left in the directory.
rm -f "$build"/vantrel_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
ls "$build"/vantrel_*.deb
