#!/usr/bin/env bash
# Installs the Debian packages the tracker needs to build, run and test, skipping those already
# present. Uses sudo when not run as root. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libwxgtk3.2-dev libyaml-cpp-dev nlohmann-json3-dev libwebsocketpp-dev libasio-dev libssl-dev
  libvalijson-dev libsecret-1-dev libcurl4-openssl-dev
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox xdotool x11-apps x11-utils
    imagemagick dbus dbus-x11 gnome-keyring libsecret-tools openssl ca-certificates
    clang-14 libclang-rt-14-dev python3 procps
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
