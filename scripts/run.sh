#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it together with the
# stand-in sync service from tests/peers/ (under Xvfb where no display exists).
# The program writes no log of its own: its log lines travel to the sync
# service, and the stand-in prints them here.
#
#   scripts/run.sh [program arguments]     e.g. /preferences
#   scripts/run.sh --demo [program arguments]
#
# Set MOVARO_REAL_SERVICE=1 to leave the service pipe to a real sync service
# (the program then uses the user's own folders and configuration).
#
# --demo adds the music feature's stand-ins (the web API with a demo account
# and the watch behind stunnel), keeps the run's data in build/demo (unless
# MOVARO_ROOT names another folder) with a music folder of generated tones,
# and shows a main page with a Music button.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi

bash scripts/install-deps.sh
targets=(MovaroLumbra fake_sync_service)
[ -n "$demo" ] && targets+=(stand_in_music_peers)
dir=$(bash scripts/build.sh release --target "${targets[@]}" | tail -n 1)
program="$dir/app/MovaroLumbra"

pids=()
stop_peers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_peers EXIT

if [ -n "$demo" ]; then
  export MOVARO_ROOT=${MOVARO_ROOT:-$PWD/build/demo}
  bash scripts/demo-setup.sh
  user=demo@example.com
  password=movaro-demo
  peers_log="$MOVARO_ROOT/demo/peers.log"
  "$dir/tests/peers/stand_in_music_peers" "$user" "$password" >"$peers_log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -qx ready "$peers_log" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$peers_log" >&2; exit 1; }
    sleep 0.1
  done
  grep -qx ready "$peers_log" || { echo "run: the music stand-ins did not start" >&2; exit 1; }
  watch=$(sed -n 's/^watch //p' "$peers_log")
  cat <<TEXT
Demo: press Music on the main page and sign in as $user with the password
$password. While the music screens look for the watch, open the gear menu's
Advanced Settings, tick "Force manual IP address" and type
    $watch
Skip the first-run steps, then check playlists in the music window ("Demo
Tones" lies in $MOVARO_ROOT/Music). kill -USR1 ${pids[-1]} lists the watch's
files in $peers_log.
TEXT
elif [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  # With the stand-in the run keeps its data in a folder of its own, and the
  # main window shows the program's local main page.
  export MOVARO_ROOT=${MOVARO_ROOT:-$PWD/build/run}
  bash scripts/local-pages-config.sh
fi
if [ -n "$demo" ] || [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  "$dir/tests/peers/fake_sync_service" --demo-status &
  pids+=($!)
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a "$program" "$@" || status=$?
else
  "$program" "$@" || status=$?
fi
exit "$status"
