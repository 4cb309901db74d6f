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

# Without a display the program runs on an X server of the run's own, which
# only holders of the run's cookie may reach. The server lives in a session of
# its own: Ctrl+C reaches the program, which ends as on a display the user
# sees, and not the server, whose loss would end the program abruptly.
xserver=
xserver_dir=
start_xserver() {
  xserver_dir=$(mktemp -d -t movaro-run.XXXXXX)
  export XAUTHORITY=$xserver_dir/Xauthority
  local cookie
  cookie=$(mcookie)
  # The server takes every cookie of its file, whichever display an entry
  # names; a client looks for its display's, added once the server has
  # picked a free number and written it on the descriptor.
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$xserver_dir/number" >"$xserver_dir/xvfb.log" 2>&1 9>&- &
  xserver=$!
  for _ in $(seq 100); do
    [ -s "$xserver_dir/number" ] && break
    kill -0 "$xserver" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$xserver_dir/number" ]; then
    echo "run: the X server did not start:" >&2
    cat "$xserver_dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=:$(cat "$xserver_dir/number")
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  echo "run: there is no display here, so the window runs on $DISPLAY, which nobody sees; to see it," \
    "run this from a desktop, or take a picture: XAUTHORITY=$XAUTHORITY ffmpeg -f x11grab -i $DISPLAY -frames:v 1 window.png"
}

stop_xserver() {
  if [ -n "$xserver" ]; then
    kill "$xserver" 2>/dev/null || true
    wait "$xserver" 2>/dev/null || true
  fi
  if [ -n "$xserver_dir" ]; then rm -rf "$xserver_dir"; fi
}

start_program() {
  local status=0
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    start_xserver
  fi
  "$program" "$@" || status=$?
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
  lock="$MOVARO_ROOT/run.lock"
  # A folder or lock this user may not write (as a run through sudo leaves
  # them) stops the start with a line that names it and says what to do,
  # rather than with the shell's bare "Permission denied".
  if ! made=$(mkdir -p "$MOVARO_ROOT" 2>&1); then
    echo "run: the run's folder $MOVARO_ROOT cannot be made (${made#mkdir: }): set MOVARO_ROOT to a" \
      "folder you may write, then start again." >&2
    exit 1
  fi
  if ! { exec 9>>"$lock"; } 2>/dev/null; then
    blocked=$MOVARO_ROOT what="its folder"
    if [ -e "$lock" ]; then blocked=$lock what=it; fi
    echo "run: the run's lock $lock cannot be taken: you may not write $what (owner $(stat -c %U "$blocked")," \
      "mode $(stat -c %A "$blocked"); a run through sudo leaves such files). The run keeps its settings in" \
      "that folder as well: give it back to yourself (sudo chown -R $(id -un) \"$MOVARO_ROOT\") or set" \
      "MOVARO_ROOT to another folder, then start again." >&2
    exit 1
  fi
  if ! flock -n 9; then
    exec 9>&-
    echo "run: a run of $MOVARO_ROOT is on; handing the request to its program"
    # The program hands its request over before it opens any display.
    "$program" "$@"
    exit 0
  fi
fi

service="$PWD/$dir/tests/peers/fake_sync_service"
# The stand-ins run in sessions of their own, out of reach of Ctrl+C, and end
# when the script does: the program's last lines, which travel to the
# stand-in service, still reach the terminal after Ctrl+C.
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
trap 'stop_peers; stop_xserver' EXIT

if [ -n "$demo" ]; then
  bash scripts/demo-setup.sh
  user=demo@example.com
  password=movaro-demo
  peers_log="$MOVARO_ROOT/demo/peers.log"
  # The last run's log goes first: the stand-in empties it only once it has
  # started, and until then the check below would read the old "ready" and
  # watch address. The stand-in's own complaints (about the settings' file,
  # say) reach the terminal.
  rm -f "$peers_log"
  setsid "$dir/tests/peers/stand_in_music_peers" "$user" "$password" >"$peers_log" 9>&- &
  pids+=($!)
  peers=${pids[-1]}
  # It says "ready" or ends (having said why); a minute bounds one that hangs
  # on a loaded machine.
  for _ in $(seq 600); do
    grep -qx ready "$peers_log" 2>/dev/null && break
    kill -0 "$peers" 2>/dev/null || break
    sleep 0.1
  done
  grep -qx ready "$peers_log" 2>/dev/null || { echo "run: the music stand-ins did not start" >&2; exit 1; }
  watch=$(sed -n 's/^watch //p' "$peers_log")
  cat <<TEXT
Demo: press Music on the main page and sign in as $user with the password
$password. While the music screens look for the watch, open the gear menu's
Advanced Settings and tick "Force manual IP address for W1". The field below
it holds the address the web API knows, without the watch's port: replace
all of its text (Ctrl+A, then type) with
    $watch
or ${watch#*://}, and press OK (the program forgets this address whenever
the music screens open again). Skip the first-run steps, then check
playlists in the music window ("Demo Tones" lies in $MOVARO_ROOT/Music).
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
  setsid "$service" --demo-status 9>&- &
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
