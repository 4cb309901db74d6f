#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [debug|sanitize|tsan|release] [extra cmake --build arguments]
# MOVARO_CMAKE_ARGS adds options to every flavour's configuration (CI's
# -DMOVARO_LINE_TABLES_ONLY=ON, say).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-debug}
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_STANDARD_LIBRARIES=-latomic)
shift || true
case "$flavour" in
  debug)    dir=build/debug;    args=(-DCMAKE_BUILD_TYPE=Debug) ;;
  # The sanitizer flavours run tests, never benchmarks, and batch sources
  # sixteen a time rather than by the blocks that keep Setup light. They
  # build with Clang: it compiles them in about three quarters of GCC's time,
  # its UndefinedBehaviorSanitizer also checks conversions of floating-point
  # values, and the sanitize flavour's libraries then serve the fuzz targets
  # (libFuzzer is Clang's) as well as the tests. GCC builds the release
  # flavour, whose optimiser warns of what Clang's does not. Clang calls
  # libatomic for the two-byte atomics GCC inlines.
  sanitize) dir=build/sanitize; args=(-DCMAKE_BUILD_TYPE=Debug "${clang[@]}" -DMOVARO_SANITIZE=ON -DMOVARO_FUZZ=ON
                                      -DMOVARO_BUILD_BENCH=OFF -DMOVARO_UNITY_BY_BLOCKS=OFF) ;;
  tsan)     dir=build/tsan;     args=(-DCMAKE_BUILD_TYPE=Debug "${clang[@]}" -DMOVARO_TSAN=ON -DMOVARO_BUILD_BENCH=OFF
                                      -DMOVARO_UNITY_BY_BLOCKS=OFF) ;;
  release)  dir=build/release;  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

# A folder configured with the other compiler starts afresh: CMake keeps the
# compiler a folder was first configured with.
compiler=c++
for arg in "${args[@]}"; do
  case "$arg" in -DCMAKE_CXX_COMPILER=*) compiler=${arg#*=} ;; esac
done
if [ -f "$dir/CMakeCache.txt" ]; then
  configured=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  [ "$(basename "$configured")" = "$compiler" ] || rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi

# Let clones in other folders (CI's fresh checkout) share one compiler cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# MOVARO_JOBS bounds the compile jobs where several builds share the cores.
# The build's own output goes to stderr, so that a caller reading the folder
# from stdout still sees why a build failed; a full disk says so too.
jobs=${MOVARO_JOBS:-$(nproc)}
read -r -a extra <<< "${MOVARO_CMAKE_ARGS:-}"
if ! { cmake -S . -B "$dir" -G Ninja "${args[@]}" "${extra[@]}" >/dev/null &&
       cmake --build "$dir" -j "$jobs" "$@"; } >&2; then
  echo "build of $flavour failed; free space:" >&2
  df -h "$dir" . >&2 || true
  exit 1
fi
echo "$dir"
