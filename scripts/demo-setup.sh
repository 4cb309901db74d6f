#!/usr/bin/env bash
# Prepares the folder that MOVARO_ROOT names for the demo run: a
# configuration whose main page is the demo's stand-in for the client web
# application (no status server asked), and, unless they exist, the language
# file of an installation (0: the system's language) and a music folder of
# generated tones with one M3U playlist.
#   scripts/demo-setup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
: "${MOVARO_ROOT:?MOVARO_ROOT names the folder of the demo run}"

mkdir -p "$MOVARO_ROOT/demo"
cp scripts/demo/ClientApp.html "$MOVARO_ROOT/demo/ClientApp.html"
config="$MOVARO_ROOT/ProgramData/MovaroLumbra/movaro_lumbra_config.xml"
mkdir -p "$(dirname "$config")"
language="$(dirname "$config")/movaro_lumbra_language.txt"
[ -f "$language" ] || printf 0 >"$language"
cat >"$config" <<XML
<?xml version="1.0"?>
<tavrinoConfig>
	<mainPageURL value="$MOVARO_ROOT/demo/ClientApp.html" />
	<checkStatusDisabled value="true" />
</tavrinoConfig>
XML

music="$MOVARO_ROOT/Music/Demo Tones"
if [ ! -f "$music/Demo Tones.m3u" ]; then
  mkdir -p "$music"
  playlist="#EXTM3U"
  n=0
  for note in "A 440" "C 523" "E 659" "G 784" "B 988" "D 1175"; do
    n=$((n + 1))
    name="${note% *}"
    file=$(printf "%02d Tone %s.mp3" "$n" "$name")
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=${note#* }:duration=20" \
      -metadata title="Tone $name" -metadata artist="Movaro Demo" -metadata album="Demo Tones" \
      -metadata track="$n" -c:a libmp3lame -b:a 128k "$music/$file"
    playlist+=$'\n'"#EXTINF:20,Movaro Demo - Tone $name"$'\n'"$file"
  done
  printf '%s\n' "$playlist" >"$music/Demo Tones.m3u"
fi
