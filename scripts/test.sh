#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test suite. Extra arguments go to ctest (for example -L webdav).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
dir=$(bash scripts/build.sh sanitize | tail -n 1)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# Twice as many tests as cores: most of a test's time goes to waiting for its
# peers and child processes, not to computing. A label or name that matches no
# test (a typo) fails rather than passing with nothing run.
exec ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(( $(nproc) * 2 ))" "$@"
