#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer's, in the sanitize flavour, which Clang
# compiles) and runs each for a bounded time: the readers of outside
# input (PROPFIND replies, the watch's playlist files with their folder's
# listing, the page bridge's requests, the in-page commands, the web API's
# replies, the update feed and its signature, a second instance's hand-off
# segment, Setup's package, the playlist database, the watch's answers to a
# library update with its repair).
#   scripts/fuzz.sh [seconds per target, default 30] [sanitize build folder]
# Given a build folder, its fuzz targets are run as they are built (CI's,
# whose sanitize stage built them with the tests); else the sanitize flavour
# builds them first.
# The targets share the cores, and the fuzzing lasts at most twice the seconds
# however many targets there are: when they take more than two rounds of the
# cores, each gets its share of that time (on two cores, 15 s of the 30).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
dir=${2:-}

# A few inputs to start from, written fresh for each run.
corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT
mkdir "$corpora/propfind" "$corpora/jspf" "$corpora/bridge" "$corpora/package" "$corpora/playlists" \
  "$corpora/feed" "$corpora/webapi" "$corpora/commands"
corpus=$corpora/propfind
cat > "$corpus/watch.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
<D:response><D:href>http://127.0.0.1:8080/personal/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype><D:creationdate>Sun, 06 Nov 1994 08:49:37 GMT</D:creationdate><D:quota-available-bytes>8589933568</D:quota-available-bytes><D:quota-used-bytes>1024</D:quota-used-bytes></D:prop></D:propstat></D:response>
<D:response><D:href>/personal/a%20b.sbc</D:href><D:propstat><D:prop><D:resourcetype/><D:getcontentlength>1024</D:getcontentlength><D:getcontenttype>audio/x-sbc</D:getcontenttype><D:getlastmodified>Mon, 01 Jan 2024 00:00:00 GMT</D:getlastmodified></D:prop></D:propstat></D:response>
</D:multistatus>
XML
cat > "$corpus/plain.xml" <<'XML'
<multistatus xmlns="DAV:"><response><href>/personal/x/</href><propstat><prop><resourcetype><collection/></resourcetype><getcontentlength>-1</getcontentlength></prop></propstat></response></multistatus>
XML
printf 'Sun, 00 Jan 2017 24:00:60 GMT' > "$corpus/date.txt"

cat > "$corpora/jspf/playlist.jspf" <<'JSON'
{"playlist":{"identifier":"3148D05C7A232FF379CA980C85307208","capabilities":3,"creator":"Movaro","duration":100000,"numTracks":1,"playlistType":1,"title":"Mix","track":[{"identifier":"KA","album":"Al","creator":"Ar","duration":100000,"location":["KA.sbc"],"title":"A"},{"identifier":"KB","location":["/personal/g/KB.sbc"]}],"identity":{"sourcedevice":"machine","sourceplaylistId":"pl-1","sourceplaylistlocation":"database","sourcetracks":[{"localpath":"KA.sbc","quality":1,"sourcepath":"/m/a.mp3"},{"sourcepath":"/m/b.mp3"}],"version":"2.0"}}}
JSON
cat > "$corpora/jspf/playlists.jspf" <<'JSON'
{"playlist":{"identifier":"M","creator":"Movaro","title":"Personal music master playlist","track":[{"identifier":"ID1","location":["f1/playlist.jspf"],"title":"One"},{"location":["/x/playlist.jspf"]}]}}
JSON
# A playlist file followed by a zero byte and the listing of its folder.
{
  printf '%s\0' '{"playlist":{"identifier":"P","title":"Mix","track":[{"identifier":"KA","duration":2147483647,"location":["KA.sbc"]},{"identifier":"KA","duration":2147483647,"location":["KB.sbc"]}]}}'
  printf '%s' '<multistatus xmlns="DAV:"><response><href>/personal/f/KA.sbc</href><propstat><prop><resourcetype/><getcontentlength>9223372036854775807</getcontentlength></prop></propstat></response><response><href>/personal/f/KB.sbc</href><propstat><prop><resourcetype/><getcontentlength>18446744073709551615</getcontentlength></prop></propstat></response></multistatus>'
} > "$corpora/jspf/listed.jspf"
# The watch's answers to a library update, in the order it asks: the root's
# listing, the master playlist, then a playlist folder's listing and its file.
mkdir "$corpora/watchlibrary"
{
  printf '%s\0' '<multistatus xmlns="DAV:"><response><href>/personal/</href><propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response><response><href>/personal/f1</href><propstat><prop><resourcetype/><getcontentlength>16</getcontentlength></prop></propstat></response><response><href>/personal/stray.txt</href><propstat><prop><resourcetype/></prop></propstat></response></multistatus>'
  printf '%s\0' '{"playlist":{"identifier":"M","track":[{"identifier":"P","location":["f1/playlist.jspf"],"title":"Mix"}]}}'
  printf '%s\0' '<multistatus xmlns="DAV:"><response><href>/personal/f1/</href><propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response><response><href>/personal/f1/playlist.jspf</href><propstat><prop><resourcetype/></prop></propstat></response><response><href>/personal/f1/KA.sbc</href><propstat><prop><resourcetype/><getcontentlength>10</getcontentlength></prop></propstat></response><response><href>/personal/f1/KB.sbc</href><propstat><prop><resourcetype/></prop></propstat></response></multistatus>'
  printf '%s' '{"playlist":{"identifier":"P","title":"Mix","track":[{"identifier":"KA","location":["KA.sbc"]}],"identity":{"sourcedevice":"d","sourceplaylistId":"p","sourceplaylistlocation":"l","sourcetracks":[{"localpath":"KA.sbc","sourcepath":"/m/a.mp3"},{"sourcepath":"/m/b.mp3"}]}}}'
} > "$corpora/watchlibrary/update.bin"
# A record of uploads: a line as every version writes it, one whose texts are
# bytes, one cut short by an abrupt end and the append after it, and one that
# names no audio file.
mkdir "$corpora/uploadrecord"
{
  printf '%s\n' '{"album":"Al","artist":"Ar","device":"machine","duration":215,"id":"pl-1","key":"KA","location":"database","path":"/personal/f1/KA.sbc","playlist":"Mix","size":1024,"sources":["/m/a.mp3","/m/\u00e9.mp3"],"title":"A"}'
  printf '%s\n' '{"device":{"base64":"bWFjaGluZQ=="},"duration":1,"key":{"base64":"S0I="},"location":{"base64":"L2hvbWUvdS9DYWbpLm0zdQ=="},"path":{"base64":"L3BlcnNvbmFsL2YxL0tCLnNiYw=="},"size":9,"sources":[{"base64":"L20vYi5tcDM="}]}'
  printf '%s' '{"path":"/personal/f1/KC.sbc","si'
  printf '\n%s\n' '{"path":"/personal/f1/KD.sbc","size":0,"key":"KD"}'
  printf '%s\n' '{"path":"/personal/f1/playlist.jspf","size":7,"key":"P"}'
} > "$corpora/uploadrecord/record.uploads"
# One upload with a long key, the track of many entries.
key=$(printf 'k%.0s' {1..200})
printf '{"path":"/personal/f1/%s.sbc","size":1,"key":"%s","sources":[%s"e"]}\n' "$key" "$key" \
  "$(printf '"e%s",' {1..300})" > "$corpora/uploadrecord/longkey.uploads"
printf '%s' '{"f":"Log","a":[4,"text",null,true,{"undefined":true},{"object":true}]}' > "$corpora/bridge/call.json"
printf '%s' '{"focus":true}' > "$corpora/bridge/focus.json"
cat > "$corpora/package/package.json" <<'JSON'
{"Property":[{"Property":"ProductCode","Value":"{BASE}"}],
 "_Transforms":{"de-de.mst":{"Property":[{"Property":"ProductCode","Value":"{DE}"}]}}}
JSON
cat > "$corpora/playlists/playlists.db" <<'XML'
<?xml version="1.0"?>
<playlists>
	<playlist:g:1:database><description><name>Road Trip</name><sourceType>4</sourceType>
		<identity><sourceDevice>g</sourceDevice><sourceId>1</sourceId><sourceLocation>database</sourceLocation></identity>
		<creationTime>1700000000123</creationTime></description>
		<tracks><track><filepath>/music/a.mp3</filepath><metadata><title>A</title><album>B</album>
		<artist>C</artist><duration>215</duration></metadata></track></tracks></playlist:g:1:database>
</playlists>
XML

cat > "$corpora/feed/appcast.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Movaro Lumbra</title>
<item><title>Version 2.1</title><sparkle:version>2.1.0.7</sparkle:version>
<enclosure url="https://127.0.0.1/package.run" sparkle:version="2.1.0.7" sparkle:edSignature="AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw=="/></item>
<item><title>Version 1.0</title><enclosure url="https://127.0.0.1/old.run" sparkle:version="1.0" sparkle:edSignature="===="/></item>
</channel></rss>
XML
printf '%s' '{"user":{"displayName":"Ann","userKey":"u-1"}}' > "$corpora/webapi/profile.json"
printf '%s' '[{"id":"0A1B","deviceVersion":"7","wireId":"ff","ipv4addr":"127.0.0.1","ssid":"s","features":["MUSIC"]},{"id":"2"}]' \
  > "$corpora/webapi/devices.json"
printf '%s' '{"data":{"attributes":{"primaryKey":{"key":"AAECAwQ=","type":"x"}}}}' > "$corpora/webapi/key.json"
printf '%s' '{"storageVersion":"7","totalBytes":8589934592,"services":[{"serviceId":"music","serviceName":"Music","allocatedBytes":18446744073709551615,"numEntities":-1}]}' \
  > "$corpora/webapi/storage.json"
printf '%s' '{"storageVersion":"7","totalBytes":1,"services":[{"id":"s","serviceName":"Pay","allocatedBytes":5,"numEntities":1,"appId":"a","logoUrl":"l","entityType":"e","storageBarColorCode":"#112233","isActivated":true}]}' \
  > "$corpora/webapi/services.json"
printf '%s' 'movaro:musicNative/password=secret&x=1' > "$corpora/commands/native.txt"
printf '%s' 'movaro:goto:https://host/path?password=a&b=c' > "$corpora/commands/goto.txt"
printf '%s' 'https://accounts.google.com/signin?passwd=1' > "$corpora/commands/signin.txt"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Each target runs on one core: as many run at once as there are cores, each
# for the same time, and each one's output is printed whole when it ends.
logs=$corpora/logs
mkdir "$logs"
fuzz() {
  local target=$1 corpus=$2 log=$logs/$(basename "$1").log status=0
  shift 2
  # An input that takes seconds is a hang found: reading a few kilobytes takes milliseconds.
  "$dir/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" "$@" "$corpus" \
    >"$log" 2>&1 || status=$?
  flock "$logs" cat "$log"
  return "$status"
}
# One lane a core, each running its share of the targets one after another.
# The randomized library check's target (tests/music/sync/library_check_fuzzer)
# is not among them: it finds faults of the library still open, one in a few
# minutes, so it is run by hand and long, its findings classed in the check.
specs=(
  "tests/webdav/propfind_fuzzer $corpora/propfind -max_len=8192"
  "tests/music/sync/jspf_fuzzer $corpora/jspf -max_len=8192"
  "tests/music/sync/upload_record_fuzzer $corpora/uploadrecord -max_len=8192"
  "tests/webview/bridge_request_fuzzer $corpora/bridge -max_len=4096"
  "tests/platform/installer_database_fuzzer $corpora/package -max_len=4096"
  "tests/music/library/playlist_store_fuzzer $corpora/playlists -max_len=4096"
  "tests/app/launch_argument_segment_fuzzer $corpora/segment -max_len=1024 -create_missing_dirs=1"
  "tests/platform/update_feed_fuzzer $corpora/feed -max_len=4096"
  "tests/site/web_api_reply_fuzzer $corpora/webapi -max_len=8192"
  "tests/app/in_page_command_fuzzer $corpora/commands -max_len=4096"
  "tests/music/sync/watch_library_fuzzer $corpora/watchlibrary -max_len=16384"
)

# The iTunes library export, read as a stream: a small export, one in
# Latin-1 whose playlist repeats its items key, and two whose playlist names
# a track in many entries, one with a long name, one with a long id.
mkdir "$corpora/itunes"
cat > "$corpora/itunes/library.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Major Version</key><integer>1</integer>
<key>Tracks</key><dict>
<key>1</key><dict><key>Track ID</key><integer>1</integer><key>Name</key><string>One &amp; Only</string><key>Total Time</key><integer>215000</integer><key>Persistent ID</key><string>T1</string><key>Track Type</key><string>File</string><key>Location</key><string>file:///music/a%20b.mp3</string></dict>
<key>2</key><dict><key>Track ID</key><integer>2</integer><key>Persistent ID</key><string>T2</string><key>Track Type</key><string>URL</string><key>Has Video</key><true/></dict>
</dict>
<key>Playlists</key><array>
<dict><key>Name</key><string>Library</string><key>Master</key><true/><key>Playlist ID</key><integer>1</integer><key>Playlist Persistent ID</key><string>PM</string><key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict></array></dict>
<dict><key>Name</key><string>Mix</string><key>Playlist ID</key><integer>2</integer><key>Playlist Persistent ID</key><string>P2</string><key>Distinguished Kind</key><integer>204</integer><key>Visible</key><true/><key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict><dict><key>Track ID</key><integer>2</integer></dict></array></dict>
</array></dict></plist>
XML
printf '<?xml version="1.0" encoding="ISO-8859-1"?><plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Persistent ID</key><string>T1</string><key>Track Type</key><string>File</string><key>Location</key><string>file:///m/Caf\xe9.mp3</string></dict></dict><key>Playlists</key><array><dict><key>Playlist ID</key><integer>1</integer><key>Playlist Persistent ID</key><string>P</string><key>Playlist Items</key><true/><key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict></array></dict></array></dict></plist>' \
  > "$corpora/itunes/latin1.xml"
{
  printf '<plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Persistent ID</key><string>T1</string><key>Track Type</key><string>File</string><key>Location</key><string>file:///m/a.mp3</string><key>Name</key><string>%s</string></dict></dict>' \
    "$(printf 'n%.0s' {1..2000})"
  printf '<key>Playlists</key><array><dict><key>Playlist ID</key><integer>1</integer><key>Playlist Persistent ID</key><string>P</string><key>Playlist Items</key><array>'
  printf '<dict><key>Track ID</key><integer>1</integer></dict>%.0s' {1..60}
  printf '</array></dict></array></dict></plist>'
} > "$corpora/itunes/repeated.xml"
sed "s/<string>T1</<string>$(printf 'A%.0s' {1..2000})</" "$corpora/itunes/repeated.xml" > "$corpora/itunes/longid.xml"
specs+=("tests/music/library/itunes_library_fuzzer $corpora/itunes -max_len=8192")

# The web API reply's log line, the window size a page asks through the bridge,
# and the user's music read through FFmpeg with the program's bounds.
mkdir "$corpora/logline" "$corpora/windowsize" "$corpora/media"
cp "$corpora"/webapi/*.json "$corpora/logline/"
printf '%s' '[[[[{"a":[1,2.5,"x\u00e9",null,true,{}],"psk":"00ff"}]]],[]]' > "$corpora/logline/nested.json"
printf '%s' '{"a":1, // note
"b":[1, /* two */ 2]}' > "$corpora/logline/comments.json"
printf 'head\n\t\t"psk"\t=\t"A1b2"\t\nname "psk" = "x"\n' > "$corpora/logline/psk.txt"
# A flag byte (1: the bridge's unsigned sizes), width, height, DPI, available
# width and height, each 32 bits little-endian.
printf '\x01\xbc\x02\x00\x00\xf4\x01\x00\x00\x60\x00\x00\x00\x80\x07\x00\x00\x10\x04\x00\x00' \
  > "$corpora/windowsize/bridge.bin"
printf '\x00\x60\xea\x00\x00\xff\xff\xff\xff\x90\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$corpora/windowsize/popup.bin"
# A byte that picks the output format, then a short file of each kind the
# program reads.
for kind in wav mp3 m4a aac ac3 mp2; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=0.05 -ac 1 -ar 32000 \
    -metadata title=T -metadata artist=A "$corpora/media/seed.$kind"
  { printf '\x00'; cat "$corpora/media/seed.$kind"; } > "$corpora/media/$kind.bin"
  rm "$corpora/media/seed.$kind"
done
specs+=(
  "tests/site/web_api_log_line_fuzzer $corpora/logline -max_len=8192"
  "tests/webview/window_size_fuzzer $corpora/windowsize -max_len=64"
  "tests/platform/media_source_fuzzer $corpora/media -max_len=16384"
)
# The sanitize flavour builds the targets the specs name, with the libraries
# its tests link.
if [ -z "$dir" ]; then
  targets=()
  for spec in "${specs[@]}"; do
    target=${spec%% *}
    targets+=("${target##*/}")
  done
  dir=$(bash scripts/build.sh sanitize --target "${targets[@]}" | tail -n 1)
fi

slots=$(nproc)
rounds=$(( (${#specs[@]} + slots - 1) / slots ))
if (( rounds > 2 )); then
  seconds=$(( seconds * 2 / rounds ))
fi
lane() {
  local i status=0
  for ((i = $1; i < ${#specs[@]}; i += slots)); do
    # A spec splits into the target, its corpus and its options.
    fuzz ${specs[i]} || status=1
  done
  return "$status"
}
lanes=()
for ((l = 0; l < slots && l < ${#specs[@]}; l++)); do
  lane "$l" &
  lanes+=($!)
done
failed=0
for pid in "${lanes[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
