#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite and checks the sources, in
# five stages:
#
#   normal  the usual build and every test; each GUI test gets an Xvfb display of its own from
#           tests/support/with-desktop.sh
#   asan    AddressSanitizer with UndefinedBehaviorSanitizer, every test, GUI included
#   tsan    ThreadSanitizer without the GUI, the tests labelled "threads"
#   fuzz    clang-14 with libFuzzer and AddressSanitizer, without the GUI, the tests labelled
#           "fuzz" (each runs for a bounded time)
#   lint    the format check (clang-format over every C++ file the repository holds) and
#           clang-tidy with the checks of .clang-tidy over the program's own sources (the
#           libraries, the program and its tools; not the tests and benchmarks), in parallel
#
#   scripts/test.sh [STAGE...]     all five stages when none is named
#
# Every build that a stage makes treats compiler warnings as errors. Stages build in build/,
# build-tidy/ (configured only, for its compile commands), build-asan/, build-tsan/ and
# build-fuzz/ (VANTREL_BUILD_ROOT changes the "build" part); JOBS sets the parallelism (default:
# the number of processors). This is what CI runs (.ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(normal asan tsan fuzz lint)
root="${VANTREL_BUILD_ROOT:-build}"
jobs="${JOBS:-$(nproc)}"

# A test that wrote to /dev/null as a file, as root, would turn it into a plain file that every
# later redirection fills. Checked before anything runs (so that the tests are not blamed for an
# older fault), after each stage, and however the run ends.
check_null_device() {
  [[ -c /dev/null && "$(stat -c %t:%T /dev/null)" == "1:3" ]] && return 0
  echo "FAILED: /dev/null is no longer the null device $1" >&2
  echo "  (repair it as root: rm -f /dev/null; mknod -m 666 /dev/null c 1 3)" >&2
  null_device_broken=1
  return 1
}
check_null_device "before the tests ran" || exit 1
trap '[[ -n ${null_device_broken:-} ]] || check_null_device "after the tests ran" || exit 1' EXIT

./scripts/install-deps.sh --test

# Every test program runs its tests in an order of its own each time, so that no test depends on
# what ran before it; a failing run's output names the seed, and GTEST_RANDOM_SEED=N runs that
# order again.
export GTEST_SHUFFLE=1

# Sanitizer builds: light optimisation and line tables only, which keeps them quick to build
# while their reports still name files and lines; no benchmarks.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_BENCH=OFF -DVANTREL_WERROR=ON
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")

# The test suite is switched on explicitly: a build directory that scripts/run.sh configured
# first keeps its cached VANTREL_BUILD_TESTS=OFF otherwise, and would then hold no tests at all.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DVANTREL_BUILD_TESTS=ON "$@"
}

# Builds, in a configured tree, only the programs of the tests that carry the label (and what
# they depend on); the whole tree when some such test is not named after its program.
build_labelled() {
  local dir=$1 label=$2 names targets name
  local -a wanted=()
  names=$(ctest --test-dir "$dir" -N -L "$label" --show-only=json-v1 |
    python3 -c 'import json, sys; print("\n".join(t["name"] for t in json.load(sys.stdin).get("tests", [])))')
  targets=$(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
  for name in $names; do
    if ! grep -qxF "$name" <<<"$targets"; then
      cmake --build "$dir" -j"$jobs"
      return
    fi
    wanted+=("$name")
  done
  [[ ${#wanted[@]} -eq 0 ]] && return
  cmake --build "$dir" -j"$jobs" --target "${wanted[@]}"
}

build() {
  configure "$@"
  cmake --build "$1" -j"$jobs"
}

run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

# The C++ sources of the repository: those git knows of, or in a copy without git every one outside
# the build trees.
cxx_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
  fi
}

stage_lint() {
  echo "--- format (clang-format-14, .clang-format)"
  local unformatted
  unformatted=$(cxx_sources | xargs clang-format-14 --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u)
  if [[ -n "$unformatted" ]]; then
    echo "FAILED: these files are not formatted as .clang-format says (clang-format-14 -i FILE):" >&2
    echo "$unformatted" | sed 's/^/  /' >&2
    return 1
  fi
  echo "--- clang-tidy (clang-tidy-14, .clang-tidy)"
  # Only configured: the compile commands are all clang-tidy needs, with clang's own flags, and the
  # window's code included. Generated sources (the icon's data) are left out.
  cmake -S . -B "$root-tidy" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF >/dev/null
  # Headers are checked as the sources include them: through the tidy tree's include/ links.
  local here tidy
  here=$(pwd)
  tidy=$(cd "$root-tidy" && pwd)
  run-clang-tidy-14 -clang-tidy-binary "$(command -v clang-tidy-14)" -p "$root-tidy" -j"$jobs" \
    -quiet -header-filter="^($here|$tidy)/" \
    "^(?!$tidy/)$here/(?!build|tests/|bench/)" >"$root-tidy/clang-tidy.log" 2>&1 || {
    grep -E '(error|warning):' "$root-tidy/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "FAILED: clang-tidy found the above (the whole output: $root-tidy/clang-tidy.log)" >&2
    return 1
  }
}

stage_normal() {
  # Optimised but without debug information and at -O1, which halves the time the compiler
  # spends on the protocol and WebSocket code; the run script keeps its own -O2 build type.
  build "$root" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=ON
  run_tests "$root" --no-tests=error
}

stage_asan() {
  build "$root-asan" -DVANTREL_SANITIZE=address "${sanitized[@]}"
  # Leaks inside GTK, GLib and the desktop libraries are suppressed for the programs that run
  # under with-desktop.sh (tests/support/lsan-desktop.supp); everything else is checked whole.
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests "$root-asan" --no-tests=error
}

stage_tsan() {
  configure "$root-tsan" -DVANTREL_SANITIZE=thread -DVANTREL_BUILD_GUI=OFF "${sanitized[@]}"
  build_labelled "$root-tsan" threads
  # Without address-space randomisation TSan's fixed memory layout always fits.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    setarch "$(uname -m)" -R ctest --test-dir "$root-tsan" --output-on-failure -j"$jobs" \
    -L threads --no-tests=ignore
}

stage_fuzz() {
  configure "$root-fuzz" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVANTREL_BUILD_FUZZ=ON -DVANTREL_BUILD_GUI=OFF -DVANTREL_SANITIZE=address "${sanitized[@]}"
  build_labelled "$root-fuzz" fuzz
  run_tests "$root-fuzz" -L fuzz --no-tests=ignore
}

for stage in "${stages[@]}"; do
  case "$stage" in
    lint | normal | asan | tsan | fuzz) ;;
    *) echo "unknown stage: $stage (lint, normal, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
for stage in "${stages[@]}"; do
  echo "=== stage $stage ==="
  start=$SECONDS
  "stage_$stage"
  check_null_device "after the $stage stage"
  echo "=== stage $stage passed in $((SECONDS - start)) s ==="
done
