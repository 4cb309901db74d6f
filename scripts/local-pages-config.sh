#!/usr/bin/env bash
# Writes, unless one exists, the configuration file of the folder that
# MOVARO_ROOT names so that the main window shows the program's own local
# main page and asks no status server: what the stand-in runs use, where no
# client web application and no maker's server are at hand.
#   scripts/local-pages-config.sh
set -euo pipefail
: "${MOVARO_ROOT:?MOVARO_ROOT names the folder of the run}"
config="$MOVARO_ROOT/ProgramData/MovaroLumbra/movaro_lumbra_config.xml"
[ -f "$config" ] && exit 0
mkdir -p "$(dirname "$config")"
cat >"$config" <<'XML'
<?xml version="1.0"?>
<tavrinoConfig>
	<mainPageURL value="local" />
	<checkStatusDisabled value="true" />
</tavrinoConfig>
XML
