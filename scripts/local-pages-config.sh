#!/usr/bin/env bash
# Writes, unless they exist, the files an installation leaves in the
# program-data folder of the folder that MOVARO_ROOT names: the configuration
# file, so that the main window shows the program's own local main page and
# asks no status server (what the stand-in runs use, where no client web
# application and no maker's server are at hand), and the language file
# holding 0 (no choice yet: the program takes the system's language and
# writes it back there).
#   scripts/local-pages-config.sh
set -euo pipefail
: "${MOVARO_ROOT:?MOVARO_ROOT names the folder of the run}"
folder="$MOVARO_ROOT/ProgramData/MovaroLumbra"
mkdir -p "$folder"
[ -f "$folder/movaro_lumbra_language.txt" ] || printf 0 >"$folder/movaro_lumbra_language.txt"
config="$folder/movaro_lumbra_config.xml"
[ -f "$config" ] && exit 0
cat >"$config" <<'XML'
<?xml version="1.0"?>
<tavrinoConfig>
	<mainPageURL value="local" />
	<checkStatusDisabled value="true" />
</tavrinoConfig>
XML
