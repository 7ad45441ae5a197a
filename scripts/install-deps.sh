#!/usr/bin/env bash
# Installs the Debian 12 packages the tracker needs, skipping those already present; safe to run
# again. Uses sudo when not run as root.
#
#   scripts/install-deps.sh          what building, running and packaging the tracker needs
#                                    (rsvg-convert renders the icon; Graphviz's libraries, libpng
#                                    and a font lay out and draw the world's map; dpkg-shlibdeps
#                                    and file find the package's dependencies; help2man makes the
#                                    manual pages; GTK's headers for the popups' scroll bars)
#   scripts/install-deps.sh --test   also what the test suite needs: GoogleTest, Google Benchmark,
#                                    Xvfb with openbox and xdotool for the GUI tests, D-Bus and
#                                    gnome-keyring for the password tests, Xlib headers for the
#                                    GUI test helpers and the X Damage extension's for the
#                                    window's measuring program, clang-14 for the fuzzing stage,
#                                    clang-tidy-14 and clang-format-14 for the checks of the
#                                    sources,
#                                    python3-websockets for a WebSocket peer that compresses,
#                                    the desktop-entry and AppStream validators, lintian for the
#                                    Debian package, Chromium for the live page's tests (headless)
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libwxgtk3.2-dev libyaml-cpp-dev nlohmann-json3-dev libwebsocketpp-dev libasio-dev libssl-dev
  libvalijson-dev libsecret-1-dev libcurl4-openssl-dev zlib1g-dev librsvg2-bin dpkg-dev file
  libgraphviz-dev libpng-dev fonts-dejavu-core libgtk-3-dev help2man
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox xdotool x11-apps x11-utils fonts-dejavu-core libx11-dev libxdamage-dev
    imagemagick dbus dbus-x11 gnome-keyring libsecret-tools openssl
    clang-14 libclang-rt-14-dev clang-tidy-14 clang-format-14 python3 python3-websockets procps util-linux desktop-file-utils
    appstream lintian chromium
  )
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/install-deps.sh [--test]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "These packages are missing and sudo is not available to install them:" >&2
    echo "  ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
