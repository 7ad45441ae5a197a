#!/usr/bin/env bash
# with-desktop.sh: runs one test program on a desktop of its own, then tears the desktop down.
#
#   with-desktop.sh [--no-display] [--bus | --keyring] [--screen WxH] [--timeout SECONDS] [--]
#                   PROGRAM [ARGS...]
#
# What the program gets:
#   - DISPLAY: a fresh Xvfb server (24-bit depth, black root window, first free display number,
#     local socket only) with the openbox window manager running on it, so that windows get
#     focus and synthetic keyboard input from xdotool reaches them. With --no-display: no
#     display at all (DISPLAY unset), for programs that only want the rest.
#   - Private XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME in a temporary
#     directory, so nothing of the user's desktop settings or keyrings is read or written.
#   - Without --bus or --keyring: no D-Bus session at all (DBUS_SESSION_BUS_ADDRESS names a
#     socket that does not exist), so nothing is auto-started and a secret-store lookup fails at
#     once.
#   - With --bus: a private D-Bus session bus (no service activation, so nothing starts behind
#     the test's back) with no service on it; the program brings its own.
#   - With --keyring: that bus and a gnome-keyring daemon on it whose login keyring is created
#     and unlocked with a throwaway password; secret-tool and libsecret store into it.
#   - LSAN_OPTIONS with the suppressions beside this script for leaks made inside GTK, GLib and
#     the other desktop libraries (only relevant to AddressSanitizer builds), and TSAN_OPTIONS
#     with those for what ThreadSanitizer cannot see inside GLib (only relevant to its builds).
#
# Everything started here is started under a parent-death signal, so it goes away even when this
# script is killed outright; on a normal exit, a crash or a time-out of the program the EXIT trap
# stops it in reverse order and removes the temporary directory. The script exits with the
# program's status (124 when it ran out of time, 125 when the desktop could not be set up).
#
# In CMake: vantrel_add_test(NAME ... WRAPPER ${VANTREL_WITH_DESKTOP} [--keyring] ...).
set -uo pipefail

display=1
bus=0
keyring=0
screen=1920x1200
timeout_s=240
while [[ $# -gt 0 ]]; do
  case "$1" in
    --no-display) display=0; shift ;;
    --bus) bus=1; shift ;;
    --keyring) bus=1; keyring=1; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --timeout) timeout_s="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "with-desktop: unknown option $1" >&2; exit 125 ;;
    *) break ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: with-desktop.sh [--no-display] [--bus | --keyring] [--screen WxH] [--timeout SECONDS] [--] PROGRAM [ARGS...]" >&2
  exit 125
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vantrel-desktop.XXXXXX")" || exit 125
pids=()

cleanup() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 20); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

fail() {
  echo "with-desktop: $*" >&2
  exit 125
}

# Starts a helper in the background; it receives SIGKILL if this script dies.
start() {
  setpriv --pdeathsig KILL "$@" &
  pids+=($!)
}

# Polls a command until it succeeds, at most `tries` times 50 ms apart.
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

tools=(setpriv timeout)
[[ $display -eq 1 ]] && tools+=(Xvfb openbox xprop)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --test)"
done

mkdir -p "$work/runtime" "$work/config" "$work/data" "$work/cache" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
unset WAYLAND_DISPLAY SESSION_MANAGER
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

if [[ $display -eq 1 ]]; then
  # Xvfb picks the first free display number itself and writes it to the given descriptor.
  start Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -br -noreset 3>"$work/display"
  wait_for 200 grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"

  start openbox --sm-disable >"$work/openbox.log" 2>&1
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 200 wm_ready || fail "openbox did not start on $DISPLAY"
else
  unset DISPLAY
fi

if [[ $bus -eq 1 ]]; then
  for tool in dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --test)"
  done
  cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  start dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" 2>"$work/bus.log"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  bus_ready() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetId
  }
  wait_for 200 bus_ready || fail "the private D-Bus session did not start"
fi

if [[ $keyring -eq 1 ]]; then
  command -v gnome-keyring-daemon >/dev/null ||
    fail "gnome-keyring-daemon is not installed (scripts/install-deps.sh --test)"

  # --unlock reads the password from standard input and creates the login keyring with it.
  password="$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')"
  setpriv --pdeathsig KILL gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$work/runtime/keyring" <<<"$password" >"$work/keyring.log" 2>&1 &
  pids+=($!)
  keyring_ready() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
  }
  wait_for 200 keyring_ready || { cat "$work/keyring.log" >&2; fail "gnome-keyring did not start"; }
fi
if [[ $bus -eq 0 ]]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
fi

if [[ -f "$here/lsan-desktop.supp" ]]; then
  export LSAN_OPTIONS="suppressions=$here/lsan-desktop.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
if [[ -f "$here/tsan-desktop.supp" ]]; then
  export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/tsan-desktop.supp"
fi

# The program runs under timeout so that this script outlives it and can clean up.
# It runs in the background because bash only runs a signal trap once "wait" returns.
setpriv --pdeathsig KILL timeout --kill-after=5 "$timeout_s" setpriv --pdeathsig KILL "$@" &
pids+=($!)
wait $!
status=$?
[[ $status -eq 124 ]] && echo "with-desktop: $1 ran out of time after ${timeout_s} s" >&2
exit "$status"
