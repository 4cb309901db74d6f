#!/usr/bin/env bash
# Starts the program once headless (Xvfb) against the stand-in sync service,
# checks that it came up, asks it to stop as a session does (SIGTERM) and
# checks that it shut down cleanly and left no process behind.
#   scripts/check-run.sh [flavour]     (default: sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-sanitize}
dir=$(bash scripts/build.sh "$flavour" --target MovaroLumbra fake_sync_service | tail -n 1)
root=$(mktemp -d /tmp/movaro-check-XXXXXX)
# The engine's caches are no leak of the program; its own crash handler
# answers faults; Chromium inside Qt WebEngine trips the new/delete pairing
# check on code that is not ours.
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0:new_delete_type_mismatch=0

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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

# Waits up to 60 s for a line of the service's log.
wait_for_line() {
  for _ in $(seq 600); do
    grep -qF "$1" "$root/service.log" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$root/display")"

MOVARO_ROOT=$root bash scripts/local-pages-config.sh
MOVARO_ROOT=$root "$dir/tests/peers/fake_sync_service" --demo-status >"$root/service.log" 2>&1 &
service=$!
pids+=("$service")
MOVARO_ROOT=$root "$dir/app/MovaroLumbra" >"$root/program.log" 2>&1 &
program=$!

wait_for_line "TavrinoClientApp::InitInstance: Movaro Lumbra" || fail "the program did not come up"
wait_for_line "TavrinoClientApp::showMainWindow" || fail "the program did not dispatch its launch"
wait_for_line "CEFWebViewDialog::LockClientMutex(): Client mutex locked" || fail "the main window did not come up"
kill -TERM "$program"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
wait_for_line "TavrinoClientApp::ExitInstance: stopped" || fail "the program did not shut down in order"
kill "$service"
wait "$service" || true
# Whatever the program started carries its MOVARO_ROOT.
left=""
for _ in $(seq 100); do
  left=$(grep -lzs "^MOVARO_ROOT=$root\$" /proc/[0-9]*/environ || true)
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "processes left behind: $left"
echo "check-run: the program came up and shut down cleanly"
