#!/usr/bin/env bash
# Starts the program headless (Xvfb) against the stand-in sync service and
# ends it in each way a session ends it, each time checking that it came up,
# ended with the expected status, recorded no crash and left no process
# behind:
#   - SIGTERM, as a session asks a program to stop;
#   - its display goes away (the X server ends: a log-out);
#   - Ctrl+C in a terminal, which reaches the whole process group: the
#     program and its X server together.
#   scripts/check-run.sh [flavour]     (default: sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-sanitize}
dir=$(bash scripts/build.sh "$flavour" --target MovaroLumbra fake_sync_service | tail -n 1)
program="$PWD/$dir/app/MovaroLumbra"
root=$(mktemp -d -t movaro-check-XXXXXX)
# The engine's caches are no leak of the program; its own crash handler
# answers faults; Chromium inside Qt WebEngine trips the new/delete pairing
# check on code that is not ours.
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0:new_delete_type_mismatch=0

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "check-run: $*" >&2
  echo "--- log lines the program sent:" >&2
  cat "$root/service.log" >&2 || true
  echo "--- program output:" >&2
  tail -n 40 "$root/program.log" >&2 || true
  exit 1
}

# How many lines of the service's log hold the text.
lines_with() {
  grep -cF "$1" "$root/service.log" || true
}

# Waits up to 60 s until the service's log holds the text more than $2 times.
wait_for_line() {
  for _ in $(seq 600); do
    [ "$(lines_with "$1")" -gt "${2:-0}" ] && return 0
    sleep 0.1
  done
  return 1
}

MOVARO_ROOT=$root bash scripts/local-pages-config.sh
MOVARO_ROOT=$root "$dir/tests/peers/fake_sync_service" --demo-status >"$root/service.log" 2>&1 &
pids+=($!)

# One run in a process group of its own, as a terminal starts a command: an
# X server, then the program on it; the group's leader records the
# program's status. Sets group and xserver.
start_run() {
  rm -f "$root/display" "$root/status" "$root/xserver"
  MOVARO_ROOT=$root setsid bash -c '
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    echo $! >"$1/xserver"
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    status=0
    DISPLAY=":$(cat "$1/display")" QT_QPA_PLATFORM=xcb "$2" >>"$1/program.log" 2>&1 || status=$?
    echo "$status" >"$1/status"' run "$root" "$program" &
  group=$!
  pids+=("-$group")
  for _ in $(seq 100); do [ -s "$root/xserver" ] && break; sleep 0.1; done
  xserver=$(cat "$root/xserver")
}

# Starts a run, ends it the named way and checks the program's end.
check_stop() {
  local how=$1 expected=$2 windows
  windows=$(lines_with "CEFWebViewDialog::LockClientMutex(): Client mutex locked")
  start_run
  wait_for_line "CEFWebViewDialog::LockClientMutex(): Client mutex locked" "$windows" ||
    fail "$how: the main window did not come up"
  case $how in
    SIGTERM) pkill -TERM -g "$group" -x MovaroLumbra ;;
    "the display goes away") kill -TERM "$xserver" ;;
    "Ctrl+C to the process group") kill -INT -- "-$group" ;;
  esac
  for _ in $(seq 600); do [ -s "$root/status" ] && break; sleep 0.1; done
  [ -s "$root/status" ] || fail "$how: the program did not end"
  local status
  status=$(cat "$root/status")
  [ "$status" -eq "$expected" ] || fail "$how: the program ended with status $status, not $expected"
  kill -TERM "$xserver" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  if [ -n "$(find "$root" -name '*.dmp')" ]; then
    fail "$how: the crash handler recorded a crash"
  fi
  # Whatever the program started carries its MOVARO_ROOT; the service is
  # the one process of the check's own.
  local left=""
  for _ in $(seq 100); do
    left=$(grep -lzs "^MOVARO_ROOT=$root\$" /proc/[0-9]*/environ | grep -v "^/proc/${pids[0]}/" || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "$how: processes left behind: $left"
  echo "check-run: $how: the program ended with status $status"
}

check_stop SIGTERM 0
wait_for_line "TavrinoClientApp::ExitInstance: stopped" || fail "SIGTERM: the program did not shut down in order"
check_stop "the display goes away" 1
wait_for_line "TavrinoClientApp::endWithoutWindows: the display went away" ||
  fail "the display goes away: the program did not say why it ended"
check_stop "Ctrl+C to the process group" 0
echo "check-run: the program came up and ended cleanly each way"
