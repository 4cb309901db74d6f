#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it together with the
# stand-in sync service from tests/peers/ (under Xvfb where no display exists).
# The program writes no log of its own: its log lines travel to the sync
# service, and the stand-in prints them here.
#
#   scripts/run.sh [program arguments]     e.g. /preferences
#
# Set MOVARO_REAL_SERVICE=1 to leave the service pipe to a real sync service
# (the program then uses the user's own folders and configuration).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
dir=$(bash scripts/build.sh release --target MovaroLumbra fake_sync_service | tail -n 1)
program="$dir/app/MovaroLumbra"

if [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  # With the stand-in the run keeps its data in a folder of its own, and the
  # main window shows the program's local main page.
  export MOVARO_ROOT=${MOVARO_ROOT:-$PWD/build/run}
  bash scripts/local-pages-config.sh
  "$dir/tests/peers/fake_sync_service" --demo-status &
  service=$!
  trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true' EXIT
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a "$program" "$@" || status=$?
else
  "$program" "$@" || status=$?
fi
exit "$status"
