#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; under Xvfb where
# no display exists.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
dir=$(bash scripts/build.sh release | tail -n 1)

program="$dir/app/MovaroLumbra"
if [ ! -x "$program" ]; then
  echo "The application object is not built yet; the libraries and their tests are." >&2
  echo "Run scripts/test.sh to exercise them." >&2
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
