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
#
# While a run of the same folder is on, a second start only starts the
# program, which hands its request to the running one and ends: the running
# run's stand-ins and settings stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi

bash scripts/install-deps.sh

# Let clones in other folders share one compiler cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
dir=build/release
if [ ! -f "$dir/build.ninja" ]; then
  echo "run: the first build compiles the program and its stand-ins; it takes a few minutes" \
    "(about two on 6 cores). Later starts rebuild only what changed."
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=(MovaroLumbra fake_sync_service)
[ -n "$demo" ] && targets+=(stand_in_music_peers)
# Ninja shows its progress; with everything built it only checks the files
# (the build files rerun the configuration themselves when a CMakeLists.txt
# has changed). MOVARO_JOBS bounds the compile jobs, as for scripts/build.sh.
cmake --build "$dir" -j "${MOVARO_JOBS:-$(nproc)}" --target "${targets[@]}"
program="$dir/app/MovaroLumbra"

# Qt WebEngine prints its graphics set-up at every start, which nobody can
# act on.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-qt.webenginecontext.info=false}

start_program() {
  local status=0
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$program" "$@" || status=$?
  else
    "$program" "$@" || status=$?
  fi
  return "$status"
}

if [ -n "$demo" ]; then
  export MOVARO_ROOT=${MOVARO_ROOT:-$PWD/build/demo}
elif [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  export MOVARO_ROOT=${MOVARO_ROOT:-$PWD/build/run}
fi

if [ -n "$demo" ] || [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  # One run per folder keeps the stand-ins: a second start leaves them and
  # the folder's settings alone and only hands its request over.
  mkdir -p "$MOVARO_ROOT"
  exec 9>>"$MOVARO_ROOT/run.lock"
  if ! flock -n 9; then
    exec 9>&-
    echo "run: a run of $MOVARO_ROOT is on; handing the request to its program"
    start_program "$@"
    exit 0
  fi
fi

service="$PWD/$dir/tests/peers/fake_sync_service"
pids=()
stop_peers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # A stand-in that the program started again runs in a session of its own,
  # out of reach of Ctrl+C: its process id is in the service's pid file.
  local started=""
  [ -n "${MOVARO_ROOT:-}" ] && read -r started _ 2>/dev/null <"$MOVARO_ROOT/Run/Movaro Lumbra.pid" || true
  if [ -n "$started" ] && [ "$(readlink "/proc/$started/exe" 2>/dev/null)" = "$service" ]; then
    kill "$started" 2>/dev/null || true
  fi
}
trap stop_peers EXIT

if [ -n "$demo" ]; then
  bash scripts/demo-setup.sh
  user=demo@example.com
  password=movaro-demo
  peers_log="$MOVARO_ROOT/demo/peers.log"
  "$dir/tests/peers/stand_in_music_peers" "$user" "$password" >"$peers_log" 2>&1 9>&- &
  pids+=($!)
  peers=${pids[-1]}
  for _ in $(seq 100); do
    grep -qx ready "$peers_log" 2>/dev/null && break
    kill -0 "$peers" 2>/dev/null || { cat "$peers_log" >&2; exit 1; }
    sleep 0.1
  done
  grep -qx ready "$peers_log" || { echo "run: the music stand-ins did not start" >&2; exit 1; }
  watch=$(sed -n 's/^watch //p' "$peers_log")
  cat <<TEXT
Demo: press Music on the main page and sign in as $user with the password
$password. While the music screens look for the watch, open the gear menu's
Advanced Settings, tick "Force manual IP address for W1" and type
    $watch
(the program forgets this address whenever the music screens open again).
Skip the first-run steps, then check playlists in the music window ("Demo
Tones" lies in $MOVARO_ROOT/Music).
    kill -USR1 $peers    lists the watch's files in $peers_log
    kill -USR2 $peers    makes the watch go away; again, brings it back
TEXT
else
  # With the stand-in the run keeps its data in a folder of its own, and the
  # main window shows the program's local main page.
  [ -z "${MOVARO_REAL_SERVICE:-}" ] && bash scripts/local-pages-config.sh
fi
if [ -n "$demo" ] || [ -z "${MOVARO_REAL_SERVICE:-}" ]; then
  # The stand-in is the sync service the program starts, as an installed
  # service is: the stopped service's page starts it again.
  "$service" --register --demo-status
  "$service" --demo-status 9>&- &
  pids+=($!)
  # The program's log lines reach the terminal only through the service: it
  # starts once the service listens, or its first lines wait for a retry.
  for _ in $(seq 50); do
    [ -S "$MOVARO_ROOT/Run/MovaroTavrino" ] && break
    sleep 0.05
  done
fi

status=0
start_program "$@" 9>&- || status=$?
exit "$status"
