#!/usr/bin/env bash
# Setup, the installer bootstrapper, carries only what it calls: it needs
# none of the program's heavier libraries (D-Bus, libcurl, protobuf) and its
# optimised code stays within 0.6 MB. A unity batch or a link that drags in
# unrelated code fails here.
#   scripts/check-setup-weight.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/release}/setup/Setup
limit=600000
status=0

needed=$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
for library in libQt6DBus libcurl libprotobuf; do
  if grep -q "^$library" <<<"$needed"; then
    echo "Setup needs $library, which it never calls" >&2
    status=1
  fi
done

text=$(size "$program" | awk 'NR == 2 { print $1 }')
if (( text > limit )); then
  echo "Setup's code is $text bytes, more than $limit" >&2
  status=1
fi
echo "Setup: $text bytes of code; needs $(tr '\n' ' ' <<<"$needed")"
exit "$status"
