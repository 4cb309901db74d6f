#!/usr/bin/env bash
# Starts the program headless (Xvfb) against the stand-in sync service again
# and again, and ends each start at a random instant of it, as a session's
# stop request (SIGTERM) ends it: from the first instants to the main window
# up. Each end must come with status 0 and no crash, neither one the crash
# handler recorded nor one after the program's last line.
#   scripts/check-exit-in-start.sh [starts] [flavour]   (default: 200, sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

starts=${1:-200}
flavour=${2:-sanitize}
dir=$(bash scripts/build.sh "$flavour" --target MovaroLumbra fake_sync_service stand_in_music_peers music_abrupt_end |
  tail -n 1)
program="$PWD/$dir/app/MovaroLumbra"
root=$(mktemp -d -t movaro-exit-XXXXXX)
export MOVARO_ROOT=$root
# As scripts/check-run.sh: the engine's caches are no leak of the program, its
# own crash handler answers faults, and Chromium trips the new/delete check.
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0:new_delete_type_mismatch=0

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

bash scripts/local-pages-config.sh
"$dir/tests/peers/fake_sync_service" --demo-status >"$root/service.log" 2>&1 &
pids+=($!)

# Signed in to the music feature, as a user who has been, so that the music
# context made at each start sets its device and library to work: the
# stand-in music peers, a pair of tokens from the stand-in web API, and the
# sign-in's saves as music_abrupt_end leaves them.
"$dir/tests/peers/stand_in_music_peers" demo@example.com movaro-demo >"$root/peers.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -qx ready "$root/peers.log" && break; sleep 0.1; done
host=$(sed -n 's/^"WebApiHost"="\(.*\)"$/\1/p' "$root/Config/MovaroLumbra/CurrentUser.reg")
pair=$(curl -sf --cacert "$root/demo/web-api/ca.crt" -u "$(echo MjNRTVZMOjZmMWMwZThhOWIyZDRjN2U1YTNmMWIwZDllOGM3YTZi | base64 -d)" \
  -d "grant_type=password&username=demo%40example.com&password=movaro-demo" "https://$host/oauth2/token")
access=$(echo "$pair" | sed 's/.*"access_token":"\([^"]*\)".*/\1/')
refresh=$(echo "$pair" | sed 's/.*"refresh_token":"\([^"]*\)".*/\1/')
"$dir/tests/music/context/music_abrupt_end" login "$access" "$refresh" || true
[ "$("$dir/tests/music/context/music_abrupt_end" report | head -n 1)" = "signed in" ] ||
  { echo "check-exit-in-start: could not sign in to the stand-in web API" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$root/display")" QT_QPA_PLATFORM=xcb

window_line="CEFWebViewDialog::LockClientMutex(): Client mutex locked"
lines_with() { grep -cF "$1" "$root/service.log" || true; }

# One start ended after the delay (seconds, or "window": once the main window
# is up); prints how long the start took to its window, or nothing.
run_once() {
  local delay=$1 windows status started
  windows=$(lines_with "$window_line")
  started=$(date +%s.%N)
  "$program" >"$root/program.log" 2>&1 &
  local pid=$!
  if [ "$delay" = window ]; then
    for _ in $(seq 1200); do [ "$(lines_with "$window_line")" -gt "$windows" ] && break; sleep 0.05; done
    echo "$(date +%s.%N) - $started" | bc >"$root/to-window"
  else
    sleep "$delay"
  fi
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  # 143: the signal came before the program took it over, and ended it as
  # it ends any process.
  if { [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; } || [ -n "$(find "$root" -name '*.dmp')" ] ||
     grep -qE "AddressSanitizer|UndefinedBehaviorSanitizer|runtime error" "$root/program.log"; then
    echo "check-exit-in-start: the start ended after ${delay} s with status $status" >&2
    find "$root" -name '*.dmp' >&2
    tail -n 40 "$root/program.log" >&2
    echo "--- the last log lines the program sent:" >&2
    tail -n 15 "$root/service.log" >&2
    return 1
  fi
}

# The first start shows how long a start takes on this machine.
run_once window
span=$(cat "$root/to-window")
echo "check-exit-in-start: a start takes $span s to its main window"
crashed=0
for i in $(seq "$starts"); do
  delay=$(echo "scale=3; $span * $RANDOM / 32767" | bc)
  run_once "$delay" || crashed=$((crashed + 1))
done
echo "check-exit-in-start: $starts starts ended at random instants, $crashed of them crashed"
[ "$crashed" -eq 0 ]
