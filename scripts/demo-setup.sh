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

page="$MOVARO_ROOT/demo/ClientApp.html"
config="$MOVARO_ROOT/ProgramData/MovaroLumbra/movaro_lumbra_config.xml"
# The demo writes these two and the stand-ins' files at each start, and the
# program has to read them. A folder or file this user may not read or write
# (as a run through sudo leaves them) stops the set-up with a line that names
# it and says what to do, rather than with the shell's bare "Permission
# denied" or a page the program cannot show.
for folder in "$MOVARO_ROOT/demo" "$MOVARO_ROOT/demo/web-api" "$(dirname "$config")"; do
  if [ -e "$folder" ] && { [ ! -r "$folder" ] || [ ! -w "$folder" ] || [ ! -x "$folder" ]; }; then
    echo "demo-setup: you may not write in $folder (owner $(stat -c %U "$folder"), mode $(stat -c %A "$folder");" \
      "a run through sudo leaves such folders). The demo writes its page, settings and stand-ins' files there at" \
      "each start: give the run's folder back to yourself (sudo chown -R $(id -un) \"$MOVARO_ROOT\") or set" \
      "MOVARO_ROOT to another folder, then start the demo again." >&2
    exit 1
  fi
done
for file in "$page" "$config"; do
  if [ -e "$file" ] && { [ ! -r "$file" ] || [ ! -w "$file" ]; }; then
    echo "demo-setup: you may not read and write $file (owner $(stat -c %U "$file"), mode" \
      "$(stat -c %A "$file"); a run through sudo leaves such files). The demo writes it at each start:" \
      "remove it (rm -f \"$file\", through sudo when another user owns it) or set MOVARO_ROOT to another" \
      "folder, then start the demo again." >&2
    exit 1
  fi
done

mkdir -p "$MOVARO_ROOT/demo"
cp scripts/demo/ClientApp.html "$page"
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
